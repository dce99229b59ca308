// Field, property and class identifiers, and the class information of value objects.
#pragma once

#include "teldra/ArrayImpl.hpp"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace brevant::orvanedata {

class OrvaneFieldIdentifier {
public:
    explicit OrvaneFieldIdentifier(std::string name) : name_(std::make_shared<const std::string>(std::move(name))) {}
    const std::string& getName() const noexcept { return *name_; }
    explicit operator std::string() const { return *name_; }
    bool operator==(const OrvaneFieldIdentifier& o) const noexcept { return *name_ == *o.name_; }
    bool operator!=(const OrvaneFieldIdentifier& o) const noexcept { return !(*this == o); }
    bool operator<(const OrvaneFieldIdentifier& o) const noexcept { return *name_ < *o.name_; }

private:
    std::shared_ptr<const std::string> name_;
};

class OrvanePropertyIdentifier {
public:
    // From a bare property name the class name is empty.
    explicit OrvanePropertyIdentifier(std::string propertyName)
        : body_(std::make_shared<const Body>(Body{std::string(), std::move(propertyName)})) {}
    OrvanePropertyIdentifier(std::string className, std::string propertyName)
        : body_(std::make_shared<const Body>(Body{std::move(className), std::move(propertyName)})) {}
    const std::string& getClassName() const noexcept { return body_->className; }
    const std::string& getPropertyName() const noexcept { return body_->propertyName; }
    bool operator==(const OrvanePropertyIdentifier& o) const noexcept {
        return getClassName() == o.getClassName() && getPropertyName() == o.getPropertyName();
    }
    bool operator!=(const OrvanePropertyIdentifier& o) const noexcept { return !(*this == o); }
    bool operator<(const OrvanePropertyIdentifier& o) const noexcept {
        return getClassName() != o.getClassName() ? getClassName() < o.getClassName()
                                                  : getPropertyName() < o.getPropertyName();
    }

private:
    struct Body {
        std::string className;
        std::string propertyName;
    };
    std::shared_ptr<const Body> body_;
};

class OrvaneClassIdentifier {
public:
    explicit OrvaneClassIdentifier(std::string name) : name_(std::make_shared<const std::string>(std::move(name))) {}
    const std::string& getName() const noexcept { return *name_; }
    explicit operator std::string() const { return *name_; }
    bool operator==(const OrvaneClassIdentifier& o) const noexcept { return *name_ == *o.name_; }
    bool operator!=(const OrvaneClassIdentifier& o) const noexcept { return !(*this == o); }
    bool operator<(const OrvaneClassIdentifier& o) const noexcept { return *name_ < *o.name_; }

private:
    std::shared_ptr<const std::string> name_;
};

// The class of a value object: a shared class body of the library.
class ClassInfo {
public:
    // Adopts the one reference handed in; the body must be a class body.
    explicit ClassInfo(detail::RefCounted* body) {
        auto* cls = dynamic_cast<impl::ClassInfoImpl*>(body);
        if (cls == nullptr) {
            if (body != nullptr) body->release();
            throw std::invalid_argument("ClassInfo needs a class body.");
        }
        body_ = detail::IntrusivePtr<impl::ClassInfoImpl>::adopt(cls);
    }
    explicit ClassInfo(detail::IntrusivePtr<impl::ClassInfoImpl> body) : body_(std::move(body)) {
        if (!body_) throw std::invalid_argument("ClassInfo needs a class body.");
    }
    OrvaneClassIdentifier getClassIdentifier() const { return OrvaneClassIdentifier(body_->className()); }
    const std::string& getClassName() const noexcept { return body_->className(); }
    const detail::IntrusivePtr<impl::ClassInfoImpl>& getImpl() const noexcept { return body_; }

private:
    detail::IntrusivePtr<impl::ClassInfoImpl> body_;
};

}  // namespace brevant::orvanedata
