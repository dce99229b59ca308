// The array factory: the library's creation operations and the module's typed, scalar, cell and text ones.
#pragma once

#include "arraymodel/ArrayType.hpp"
#include "arraymodel/Exception.hpp"
#include "arraymodel/Identifiers.hpp"
#include "arraymodel/TypedArray.hpp"
#include "teldra/ArrayImpl.hpp"
#include "teldra/Reference.hpp"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace brevant::orvanedata {

// The element kind of a scalar made from a value of type T: texts become string elements.
template <typename T> struct ScalarElement { using type = T; };
template <> struct ScalarElement<std::string> { using type = optional<std::u16string>; };
template <> struct ScalarElement<std::u16string> { using type = optional<std::u16string>; };

class ArrayFactory {
public:
    ArrayFactory() = default;
    ArrayFactory(const ArrayFactory&) = default;
    ArrayFactory& operator=(const ArrayFactory&) = default;
    virtual ~ArrayFactory() = default;

    // --- The library's operations ---

    Array createArray(ArrayType kind, std::vector<size_t> dims) {
        return Array(impl::ArrayImpl::create(kind, std::move(dims)));
    }

    // Numeric, logical and char kinds: `size` bytes in the storage layout, copied once.
    Array createArrayWithData(ArrayType kind, std::vector<size_t> dims, const void* data, size_t size) {
        Array array(impl::ArrayImpl::createUninitialized(kind, std::move(dims)));
        impl::ArrayImpl* body = array.getImpl();
        if (size != body->dataSize())
            throw std::invalid_argument("createArrayWithData: " + std::to_string(size) + " bytes given for " +
                                        std::to_string(body->dataSize()) + " bytes of elements.");
        if (size != 0) {
            if (data == nullptr) throw std::invalid_argument("createArrayWithData: no data given.");
            std::memcpy(body->data(), data, size);
        }
        return array;
    }

    // An array of E's flat kind whose elements are left unwritten, for a caller that writes every
    // one of them next (raw::mutableFlatData): a long array is not cleared only to be overwritten.
    template <typename E>
    Array createArrayForFilling(std::vector<size_t> dims) {
        return Array(impl::ArrayImpl::createUninitialized(GetArrayType<E>::type, std::move(dims)));
    }

    CharArray createCharArray(std::u16string text) {
        Array array(impl::ArrayImpl::createUninitialized(ArrayType::CHAR, {1, text.size()}));
        if (!text.empty()) std::memcpy(array.getImpl()->data(), text.data(), text.size() * sizeof(char16_t));
        return CharArray(std::move(array));
    }

    StructArray createStructArray(std::vector<size_t> dims, std::vector<std::string> fieldNames) {
        return StructArray(Array(impl::ArrayImpl::createStruct(std::move(dims), std::move(fieldNames))));
    }

    // The flag is accepted for the callers' sake and changes nothing here.
    ValueObjectArray createValueObjectArray(std::vector<size_t> dims, const ClassInfo& classInfo, bool /*flag*/) {
        return ValueObjectArray(Array(impl::ArrayImpl::createValueObject(std::move(dims), classInfo.getImpl())));
    }

    ValueObjectArray createValueObjectScalar(const ClassInfo& classInfo) {
        return createValueObjectArray({1, 1}, classInfo, false);
    }

    ValueObjectArray createValueObjectScalar(const OrvaneClassIdentifier& classId,
                                             const std::vector<OrvanePropertyIdentifier>& propertyIds) {
        std::vector<std::string> names;
        names.reserve(propertyIds.size());
        for (const auto& id : propertyIds) names.push_back(id.getPropertyName());
        auto cls = detail::IntrusivePtr<impl::ClassInfoImpl>::adopt(
            new impl::ClassInfoImpl(classId.getName(), {}, std::move(names)));
        return createValueObjectScalar(ClassInfo(std::move(cls)));
    }

    // Handle references of className, one id per element (column-major). The library's
    // createArray has no form for this kind, and a handle of another class cannot be written into
    // an existing array, so the array is made from the class and the ids.
    TypedArray<HandleObjectRef> createHandleArray(std::vector<size_t> dims, std::string className,
                                                  std::vector<uint64_t> ids) {
        return TypedArray<HandleObjectRef>(
            Array(impl::ArrayImpl::createHandleRefs(std::move(dims), std::move(className), std::move(ids))));
    }

    ClassInfo createClassInfo(const OrvaneClassIdentifier& classId) {
        return ClassInfo(detail::IntrusivePtr<impl::ClassInfoImpl>::adopt(new impl::ClassInfoImpl(classId.getName(), {}, {})));
    }

    // --- The module's creation operations ---

    template <typename T>
    TypedArray<T> createArray(std::vector<size_t> dims) {
        return TypedArray<T>(createArray(GetArrayType<T>::type, std::move(dims)));
    }

    // A string array of dims filled from a range: present values are written in order, missing ones
    // are skipped (the element stays missing); whichever of the two runs out first ends the fill.
    template <typename It>
    TypedArray<optional<std::u16string>> createArray(std::vector<size_t> dims, It first, It last) {
        TypedArray<optional<std::u16string>> array = createArray<optional<std::u16string>>(std::move(dims));
        auto& strings = array.mutableImpl()->strings();
        for (size_t i = 0; i < strings.size() && first != last; ++i, ++first) {
            const optional<std::u16string>& value = *first;
            if (value) strings[i] = value;
        }
        return array;
    }

    // Narrow text (std::string) follows the ASCII rule; UTF-16 text (std::u16string) is always a
    // present string, also when empty.
    // Values are taken by const reference: moving a disengaged string element trips a false
    // maybe-uninitialized warning of g++ 12 under the sanitizers.
    template <typename T>
    TypedArray<typename ScalarElement<T>::type> createScalar(const T& value) {
        if constexpr (std::is_same_v<T, std::string>) {
            return createScalarInternal<optional<std::u16string>>(optional<std::u16string>(widenAscii(value)));
        } else if constexpr (std::is_same_v<T, std::u16string>) {
            return createScalarInternal<optional<std::u16string>>(optional<std::u16string>(value));
        } else {
            return createScalarInternal<T>(value);
        }
    }

    template <typename T>
    TypedArray<T> createScalarInternal(const T& value) {
        TypedArray<T> array = createArray<T>({1, 1});
        detail::setElement<T>(*array[0].getImpl(), value);
        return array;
    }

    CharArray createCharArray(const std::string& text) { return createCharArray(widenAscii(text)); }

    // A 1-by-1 string array whose element takes the text over: no copy and no element reference,
    // for the scalars made once per key, value or table cell.
    TypedArray<optional<std::u16string>> createStringScalar(std::u16string text) {
        Array array(impl::ArrayImpl::create(ArrayType::ORVANE_STRING, {1, 1}));
        array.getImpl()->strings().front().emplace(std::move(text));
        return TypedArray<optional<std::u16string>>(std::move(array));
    }

    template <typename... Elements>
    TypedArray<Array> createCellArray(std::vector<size_t> dims, const Elements&... elements) {
        TypedArray<Array> cell = createArray<Array>(std::move(dims));
        auto& cells = cell.mutableImpl()->cells();
        size_t i = 0;
        ((i < cells.size() ? void(cells[i++] = Array(elements)) : void()), ...);
        return cell;
    }

    // A cell that takes the elements over, one per element of dims in column-major order: no
    // element starts as a share of a placeholder and none is copied.
    TypedArray<Array> createCellFromElements(std::vector<size_t> dims, std::vector<Array>&& elements) {
        return TypedArray<Array>(Array(impl::ArrayImpl::createCell(std::move(dims), std::move(elements))));
    }

    // A string array that takes the elements over, one per element of dims in column-major order:
    // a long array of texts is moved in, not copied text by text.
    TypedArray<optional<std::u16string>> createStringArrayFromElements(std::vector<size_t> dims,
                                                                       std::vector<optional<std::u16string>>&& elements) {
        TypedArray<optional<std::u16string>> array = createArray<optional<std::u16string>>(std::move(dims));
        auto& strings = array.mutableImpl()->strings();
        if (elements.size() != strings.size())
            throw std::invalid_argument("createStringArrayFromElements: " + std::to_string(elements.size()) +
                                        " strings given for " + std::to_string(strings.size()) + " elements.");
        strings = std::move(elements);
        return array;
    }

    // A struct that takes the field values over: value f of element e at e * names + f.
    StructArray createStructFromValues(std::vector<size_t> dims, std::vector<std::string> fieldNames,
                                       std::vector<Array>&& values) {
        StructArray result = createStructArray(std::move(dims), std::move(fieldNames));
        std::vector<Array>& fields = result.mutableImpl()->fieldValues();
        if (values.size() != fields.size())
            throw std::invalid_argument("createStructFromValues: " + std::to_string(values.size()) +
                                        " values given for " + std::to_string(fields.size()) + " fields.");
        fields = std::move(values);
        return result;
    }

    // A 1-by-1 array of T's flat kind (numeric, logical, complex) holding value, made in one
    // allocation without a dimensions vector: the scalar is the element of every long list.
    template <typename T>
    Array createFlatScalar(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>, "flat elements are plain values");
        Array array(impl::ArrayImpl::createUninitialized(GetArrayType<T>::type, 1, 1));
        std::memcpy(array.getImpl()->data(), &value, sizeof(T));
        return array;
    }

    TypedArray<Array> createCellArray(std::vector<size_t> dims, const std::vector<Array>& elements) {
        TypedArray<Array> cell = createArray<Array>(std::move(dims));
        auto& cells = cell.mutableImpl()->cells();
        for (size_t i = 0; i < cells.size() && i < elements.size(); ++i) cells[i] = elements[i];
        return cell;
    }

private:
    // Every byte must be ASCII; checked before anything is made. Bytes widen to units of equal value.
    static std::u16string widenAscii(const std::string& text) {
        for (unsigned char byte : text)
            if (byte >= 0x80) throw NonAsciiCharInInputDataException();
        return std::u16string(text.begin(), text.end());
    }
};

}  // namespace brevant::orvanedata

namespace orvane {
namespace data = brevant::orvanedata;
}
