// Element references into array bodies: a shared array plus a path of indices, read and written in place.
#pragma once

#include "teldra/ArrayImpl.hpp"

#include <complex>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace brevant::orvanedata {

class StructElement;

namespace detail {

// One step of a reference path: a linear (column-major) element index or a field/property name.
struct PathIndex {
    bool isName = false;
    size_t linear = 0;
    std::string name;
};

// The body every element reference shares. A writable reference holds a share of a body that its
// maker unshared first, and writes go straight into that body; nested arrays met on the way are
// unshared one by one, so that a fill through one owner costs O(n).
struct ReferenceImpl {
    ReferenceImpl(Array rootArray, bool isReadOnly, std::vector<PathIndex> steps = {})
        : root(std::move(rootArray)), path(std::move(steps)), readOnly(isReadOnly) {}

    Array root;
    std::vector<PathIndex> path;
    bool readOnly;
};

void addIndex(ReferenceImpl& ref, size_t index);
void addIndex(ReferenceImpl& ref, std::string name);

// Where a path ends when it names one element of an array body.
struct ElementLocation {
    impl::ArrayImpl* body;
    size_t index;
};

// Resolves a path that ends at an element; bounds- and kind-checked. forWrite unshares what it passes.
ElementLocation locateElement(const ReferenceImpl& ref, bool forWrite);
// The array at the end of a path: the root, a cell element, a struct field or a property.
Array getArray(const ReferenceImpl& ref);
// Stores an array there; a property that is not yet set is created.
void setArray(const ReferenceImpl& ref, Array value);
// Throws unless the element is of `kind`.
void checkElementKind(const impl::ArrayImpl& body, ArrayType kind);
void checkWritable(const ReferenceImpl& ref);
// The UTF-8 text of a string element; throws for a missing one.
std::string castToString(const ReferenceImpl& ref);
inline std::string castToString(const std::shared_ptr<ReferenceImpl>& ref) { return castToString(*ref); }

// Kinds of the element types held in flat storage, in string storage or as cells.
template <typename T> struct ElementKindOf;
#define TELDRA_ELEMENT_KIND(T, K) \
    template <> struct ElementKindOf<T> { static constexpr ArrayType value = ArrayType::K; };
TELDRA_ELEMENT_KIND(bool, LOGICAL)
TELDRA_ELEMENT_KIND(char16_t, CHAR)
TELDRA_ELEMENT_KIND(optional<std::u16string>, ORVANE_STRING)
TELDRA_ELEMENT_KIND(double, DOUBLE)
TELDRA_ELEMENT_KIND(float, SINGLE)
TELDRA_ELEMENT_KIND(int8_t, INT8)
TELDRA_ELEMENT_KIND(uint8_t, UINT8)
TELDRA_ELEMENT_KIND(int16_t, INT16)
TELDRA_ELEMENT_KIND(uint16_t, UINT16)
TELDRA_ELEMENT_KIND(int32_t, INT32)
TELDRA_ELEMENT_KIND(uint32_t, UINT32)
TELDRA_ELEMENT_KIND(int64_t, INT64)
TELDRA_ELEMENT_KIND(uint64_t, UINT64)
TELDRA_ELEMENT_KIND(std::complex<double>, COMPLEX_DOUBLE)
TELDRA_ELEMENT_KIND(std::complex<float>, COMPLEX_SINGLE)
TELDRA_ELEMENT_KIND(std::complex<int8_t>, COMPLEX_INT8)
TELDRA_ELEMENT_KIND(std::complex<uint8_t>, COMPLEX_UINT8)
TELDRA_ELEMENT_KIND(std::complex<int16_t>, COMPLEX_INT16)
TELDRA_ELEMENT_KIND(std::complex<uint16_t>, COMPLEX_UINT16)
TELDRA_ELEMENT_KIND(std::complex<int32_t>, COMPLEX_INT32)
TELDRA_ELEMENT_KIND(std::complex<uint32_t>, COMPLEX_UINT32)
TELDRA_ELEMENT_KIND(std::complex<int64_t>, COMPLEX_INT64)
TELDRA_ELEMENT_KIND(std::complex<uint64_t>, COMPLEX_UINT64)
TELDRA_ELEMENT_KIND(Array, CELL)
#undef TELDRA_ELEMENT_KIND

template <typename T, typename = void> struct HasElementKind : std::false_type {};
template <typename T>
struct HasElementKind<T, std::void_t<decltype(ElementKindOf<T>::value)>> : std::true_type {};

template <typename T>
T getValue(const ReferenceImpl& ref) {
    using U = std::remove_const_t<T>;
    if constexpr (std::is_same_v<U, Array>) {
        return getArray(ref);
    } else {
        const ElementLocation loc = locateElement(ref, false);
        checkElementKind(*loc.body, ElementKindOf<U>::value);
        if constexpr (std::is_same_v<U, optional<std::u16string>>) {
            return static_cast<const impl::ArrayImpl*>(loc.body)->strings()[loc.index];
        } else if constexpr (std::is_same_v<U, bool>) {
            return static_cast<const impl::ArrayImpl*>(loc.body)->data()[loc.index] != 0;
        } else {
            U value;
            std::memcpy(static_cast<void*>(&value),
                        static_cast<const impl::ArrayImpl*>(loc.body)->data() + loc.index * sizeof(U),
                        sizeof(U));
            return value;
        }
    }
}
template <typename T>
T getValue(const std::shared_ptr<ReferenceImpl>& ref) { return getValue<T>(*ref); }

template <typename T>
void setElement(const ReferenceImpl& ref, const T& value) {
    using U = std::remove_const_t<T>;
    if constexpr (std::is_same_v<U, Array>) {
        setArray(ref, value);
    } else {
        checkWritable(ref);
        const ElementLocation loc = locateElement(ref, true);
        checkElementKind(*loc.body, ElementKindOf<U>::value);
        if constexpr (std::is_same_v<U, optional<std::u16string>>) {
            loc.body->strings()[loc.index] = value;
        } else if constexpr (std::is_same_v<U, bool>) {
            loc.body->data()[loc.index] = value ? 1 : 0;
        } else {
            std::memcpy(loc.body->data() + loc.index * sizeof(U), static_cast<const void*>(&value),
                        sizeof(U));
        }
    }
}
template <typename T>
void setElement(const std::shared_ptr<ReferenceImpl>& ref, const T& value) {
    setElement<T>(*ref, value);
}

// Reads an element or array value, or wraps the body into a reference type of the array layer.
template <typename T, bool ReadOnly>
T castTo(std::shared_ptr<ReferenceImpl> ref) {
    using U = std::remove_const_t<T>;
    if constexpr (HasElementKind<U>::value) {
        return getValue<U>(*ref);
    } else {
        if (!ReadOnly) checkWritable(*ref);
        return T(std::move(ref));
    }
}

// Checks that the path ends at an element of T's kind; with throwOnFailure false it only answers.
template <typename T>
bool validateReference(const std::shared_ptr<ReferenceImpl>& ref, bool throwOnFailure);
template <>
bool validateReference<StructElement>(const std::shared_ptr<ReferenceImpl>& ref, bool throwOnFailure);

// A property of an object or value-object array by index text: the name itself, or for a text of the
// form class "." property, the part after the last dot.
const Array* findProperty(const impl::PropertyList& list, const std::string& indexText) noexcept;
std::string propertyKey(const std::string& indexText);

}  // namespace detail

// The object functions through which element handles reach object bodies. Every returned object or
// class body carries one reference that the caller takes over.
extern "C" {
void object_destroy_impl_x(impl::ObjectImpl* object) noexcept;
impl::ObjectImpl* object_reference_shared_copy_x(const detail::ReferenceImpl* ref);
void object_set_value_x(const detail::ReferenceImpl* ref, impl::ObjectImpl* object);
impl::ClassInfoImpl* object_array_get_class_info_x(const impl::ArrayImpl* body);
impl::ClassInfoImpl* object_reference_get_class_info_x(const detail::ReferenceImpl* ref);
// The object of the referenced element, with the position of its first / one past its last property.
impl::ObjectImpl* object_reference_begin_x(const detail::ReferenceImpl* ref, size_t* position);
impl::ObjectImpl* object_reference_end_x(const detail::ReferenceImpl* ref, size_t* position);
impl::ObjectImpl* handle_object_ref_reference_shared_copy_x(const detail::ReferenceImpl* ref);
void handle_ref_set_value_x(const detail::ReferenceImpl* ref, const impl::ObjectImpl* handle);
}

}  // namespace brevant::orvanedata
