// One element of an array of any kind as the Python value a one-element array of that kind gives.
#pragma once

#include <complex>
#include <cstdint>
#include <string>
#include <type_traits>

#include "convert/to_python/ConvertODAToPyObject.hpp"
#include "convert/to_python/ScalarConverters.hpp"
#include "module/support/PythonUtil.hpp"

namespace PythonOrvaneDataArray::detail {

// Made per element: converts element `index` (column-major) of the typed view it is applied to.
// Each case returns a new reference, or null with a Python exception set.
class ConvertElementToPythonVisitor {
public:
    using ConverterPtr = ConvertODAToPyObjectFactory::ConverterPtr;

    // The converter the caller chose for the whole array is kept by reference and must outlive
    // the visitor; no case needs it.
    ConvertElementToPythonVisitor(size_t index, const ConverterPtr& converter) noexcept
        : index(index), converter(converter) {}

    // Every kind with a view: flat kinds give their number, bool or one-character str; strings a
    // str or None; a cell element goes through the maps as it is (an empty one is not turned into
    // []); structs and objects have no one-element Python value here (ValueError).
    template <typename T>
    PyObject* operator()(const brevant::orvanedata::TypedArray<T>& array) const {
        if constexpr (std::is_same_v<T, Array>) {
            return cellElement(array);
        } else if constexpr (std::is_same_v<T, brevant::orvanedata::optional<std::u16string>>) {
            return stringElement(array);
        } else if constexpr (brevant::orvanedata::detail::HasElementKind<T>::value) {
            return flatElement(brevant::orvanedata::raw::flatElement<T>(array, index));
        } else {
            return notConvertible();
        }
    }

    size_t index;
    const ConverterPtr& converter;

private:
    // One flat value as its Python value, converted as the scalar converters convert it.
    template <typename E>
    static PyObject* flatElement(const E& value) {
        if constexpr (std::is_same_v<E, char16_t>) {
            // Decoded like a whole char vector: U+FEFF and U+FFFE stay characters, a lone
            // surrogate is a UnicodeDecodeError.
            return utf16ToPyStr(&value, 1);
        } else if constexpr (IsComplexValue<E>::value) {
            return PyComplex_FromDoubles(static_cast<double>(value.real()), static_cast<double>(value.imag()));
        } else {
            return convertNumericElem(value);
        }
    }

    PyObject* cellElement(const Array& array) const;
    PyObject* stringElement(const Array& array) const;
    static PyObject* notConvertible();
};

// The visitor's case for the array's kind. Sparse kinds throw EArrayUnknownDataType with their
// name, kinds without a typed view (0, 26, unnamed numbers) with an empty one.
PyObject* applyElementVisitor(const Array& array, const ConvertElementToPythonVisitor& visitor);

// Every element of array in column-major order, each converted as applyElementVisitor converts it,
// through one typed view for the whole walk. each(index, element) takes every result, held, and
// returns false to stop; the walk gives false when an element failed (its exception set) or each
// stopped it. Throws where applyElementVisitor throws.
template <typename Each>
bool applyElementVisitorToEach(const Array& array, const ConvertElementToPythonVisitor::ConverterPtr& converter,
                               Each&& each) {
    const size_t count = array.getNumberOfElements();
    return brevant::orvanedata::apply_visitor(array, [&](const auto& view) -> bool {
        for (size_t i = 0; i < count; ++i) {
            PythonUtil::PyObjectWithGuard element =
                PythonUtil::PyObjectWithGuard::steal(ConvertElementToPythonVisitor(i, converter)(view));
            if (!element || !each(i, std::move(element))) return false;
        }
        return true;
    });
}

}  // namespace PythonOrvaneDataArray::detail
