// Object element values (value objects, handle references, enumerations), properties and iteration.
#pragma once

#include "arraymodel/Identifiers.hpp"
#include "teldra/ArrayImpl.hpp"
#include "teldra/Reference.hpp"

#include <cstddef>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace brevant::orvanedata {

// Iterates a snapshot of identifiers or properties; copies share the snapshot.
template <typename T>
class ForwardIterator {
public:
    using value_type = std::remove_const_t<T>;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;
    using iterator_category = std::forward_iterator_tag;

    ForwardIterator(std::shared_ptr<const std::vector<value_type>> items, size_t position)
        : items_(std::move(items)), position_(position) {}

    T& operator*() const { return items_->at(position_); }
    T* operator->() const { return &items_->at(position_); }
    ForwardIterator& operator++() { ++position_; return *this; }
    ForwardIterator operator++(int) { ForwardIterator old = *this; ++position_; return old; }
    bool operator==(const ForwardIterator& o) const noexcept { return position_ == o.position_; }
    bool operator!=(const ForwardIterator& o) const noexcept { return !(*this == o); }

private:
    std::shared_ptr<const std::vector<value_type>> items_;
    size_t position_;
};

// A begin/end pair usable in range-for.
template <typename It>
class Range {
public:
    Range(It first, It last) : first_(std::move(first)), last_(std::move(last)) {}
    It begin() const { return first_; }
    It end() const { return last_; }

private:
    It first_;
    It last_;
};

// One property of an object: its name and its value.
class Property {
public:
    Property(std::string name, Array value) : name_(std::move(name)), value_(std::move(value)) {}
    OrvanePropertyIdentifier getIdentifier() const { return OrvanePropertyIdentifier(name_); }
    const std::string& getName() const noexcept { return name_; }
    Array castToArray() const { return value_; }

private:
    std::string name_;
    Array value_;
};

// Shared ownership of one object body; the last owner frees it with object_destroy_impl_x.
class Object {
public:
    Object() = default;
    explicit Object(impl::ObjectImpl* adopted) : impl_(adopted, &object_destroy_impl_x) {}
    impl::ObjectImpl* getImpl() const noexcept { return impl_.get(); }
    bool isEmpty() const noexcept { return impl_ == nullptr; }

protected:
    impl::ObjectImpl& body() const {
        if (!impl_) throw std::logic_error("The object handle is empty.");
        return *impl_;
    }

private:
    std::shared_ptr<impl::ObjectImpl> impl_;
};

class ValueObject : public Object {
public:
    ValueObject() = default;
    explicit ValueObject(impl::ObjectImpl* adopted) : Object(adopted) {
        if (adopted != nullptr && adopted->isHandle()) throw std::invalid_argument("The object is a handle reference.");
    }
    ClassInfo getClassInfo() const { return ClassInfo(body().classInfo()); }
    bool hasProperty(const std::string& name) const { return detail::findProperty(body().properties(), name) != nullptr; }
    bool hasProperty(const OrvanePropertyIdentifier& id) const { return hasProperty(id.getPropertyName()); }
    Array operator[](const std::string& name) const {
        const Array* found = detail::findProperty(body().properties(), name);
        if (found == nullptr) throw std::invalid_argument("No property named '" + name + "'.");
        return *found;
    }
    Array operator[](const OrvanePropertyIdentifier& id) const { return (*this)[id.getPropertyName()]; }
};

class HandleObjectRef : public Object {
public:
    HandleObjectRef() = default;
    explicit HandleObjectRef(impl::ObjectImpl* adopted) : Object(adopted) {
        if (adopted != nullptr && !adopted->isHandle()) throw std::invalid_argument("The object is not a handle reference.");
    }
    const std::string& getClassName() const { return body().className(); }
    uint64_t getId() const { return body().handleId(); }
};

class Enumeration {
public:
    Enumeration(std::string className, std::string name) : className_(std::move(className)), name_(std::move(name)) {}
    const std::string& getClassName() const noexcept { return className_; }
    const std::string& getName() const noexcept { return name_; }
    explicit operator std::string() const { return name_; }

private:
    std::string className_;
    std::string name_;
};

// The element type of struct arrays: elements are reached only through references.
class StructElement {
public:
    StructElement() = delete;
};

namespace detail {

inline ForwardIterator<const Property> propertyIterator(impl::ObjectImpl* adopted, size_t position) {
    auto held = IntrusivePtr<impl::ObjectImpl>::adopt(adopted);
    auto items = std::make_shared<std::vector<Property>>();
    for (const auto& entry : held->properties().entries()) items->emplace_back(entry.first, entry.second);
    return ForwardIterator<const Property>(std::move(items), position);
}

inline Range<ForwardIterator<const OrvaneFieldIdentifier>> fieldIdentifiers(const impl::ArrayImpl& body) {
    auto items = std::make_shared<std::vector<OrvaneFieldIdentifier>>();
    for (const auto& name : body.fieldNames()) items->emplace_back(name);
    const size_t n = items->size();
    return {ForwardIterator<const OrvaneFieldIdentifier>(items, 0), ForwardIterator<const OrvaneFieldIdentifier>(items, n)};
}

}  // namespace detail
}  // namespace brevant::orvanedata
