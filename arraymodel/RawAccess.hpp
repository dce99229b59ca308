// Reading an array's storage in place, kind-checked, without a view: for the loops that visit one
// small array per element of a large one, where a view's share of the body would cost two atomic
// updates each time.
#pragma once

#include "arraymodel/ArrayType.hpp"
#include "arraymodel/TypedArray.hpp"
#include "teldra/ArrayImpl.hpp"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace brevant::orvanedata::raw {

// The dimensions, as getDimensions gives them, without a copy; {0, 0} for a default array.
inline const std::vector<size_t>& dimensionsOf(const Array& array) {
    static const std::vector<size_t> none{0, 0};
    return array.getImpl() != nullptr ? array.getImpl()->dims() : none;
}

// The elements of an array of E's flat kind (numeric, logical as bool, char as char16_t, complex
// as std::complex), column-major; null for an array without elements. Another kind throws what a
// TypedArray<E> view of it would throw.
template <typename E>
const E* flatData(const Array& array) {
    detail::checkViewKind(array, GetArrayType<E>::type);
    if (array.getNumberOfElements() == 0) return nullptr;
    return reinterpret_cast<const E*>(array.getImpl()->data());
}

// Element index of such an array, bounds-checked with the library's index error.
template <typename E>
E flatElement(const Array& array, size_t index) {
    detail::checkViewKind(array, GetArrayType<E>::type);
    const impl::ArrayImpl& body = *array.getImpl();
    body.checkIndex(index);
    E value;
    std::memcpy(&value, body.data() + index * sizeof(E), sizeof(E));
    return value;
}

inline const std::vector<optional<std::u16string>>& stringElements(const Array& array) {
    detail::checkViewKind(array, ArrayType::ORVANE_STRING);
    return array.getImpl()->strings();
}

inline const std::vector<Array>& cellElements(const Array& array) {
    detail::checkViewKind(array, ArrayType::CELL);
    return array.getImpl()->cells();
}

inline const std::vector<std::string>& structFieldNames(const Array& array) {
    detail::checkViewKind(array, ArrayType::STRUCT);
    return array.getImpl()->fieldNames();
}

// Field f of element e is at e * fieldCount + f.
inline const std::vector<Array>& structFieldValues(const Array& array) {
    detail::checkViewKind(array, ArrayType::STRUCT);
    return array.getImpl()->fieldValues();
}

// Writable storage of the same kinds, for a fill that holds the array through this one handle: the
// body is unshared first, as every write does, so that such a fill never copies it. Null for an
// array without elements; another kind throws what a view of it would throw.
template <typename E>
E* mutableFlatData(Array& array) {
    detail::checkViewKind(array, GetArrayType<E>::type);
    if (array.getNumberOfElements() == 0) return nullptr;
    return reinterpret_cast<E*>(array.mutableImpl()->data());
}

inline std::vector<optional<std::u16string>>& mutableStringElements(Array& array) {
    detail::checkViewKind(array, ArrayType::ORVANE_STRING);
    return array.mutableImpl()->strings();
}

inline std::vector<Array>& mutableCellElements(Array& array) {
    detail::checkViewKind(array, ArrayType::CELL);
    return array.mutableImpl()->cells();
}

// The number of objects an object array (value objects or handle references) stores: an index
// below it reaches an element, whatever the array's external dimensions describe.
inline size_t storedObjectCount(const Array& array) {
    if (array.getType() == ArrayType::HANDLE_OBJECT_REF) return array.getImpl()->handleIds().size();
    detail::checkViewKind(array, ArrayType::VALUE_OBJECT);
    return array.getImpl()->objects().size();
}

// The body with one added reference, for the array package's capsule, which takes it over; null
// for a default array.
inline impl::ArrayImpl* sharedBody(const Array& array) noexcept {
    impl::ArrayImpl* body = array.getImpl();
    if (body != nullptr) body->addRef();
    return body;
}

}  // namespace brevant::orvanedata::raw
