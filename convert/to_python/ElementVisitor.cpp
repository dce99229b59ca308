// One element of an array of any kind as the Python value a one-element array of that kind gives.
#include "convert/to_python/ElementVisitor.hpp"

#include <complex>
#include <cstring>

#include "arraymodel/Dispatch.hpp"
#include "convert/to_python/ContainerConverters.hpp"
#include "convert/to_python/ScalarConverters.hpp"
#include "module/ErrorMessages.hpp"
#include "module/PythonUtil.hpp"

namespace PythonOrvaneDataArray::detail {

namespace od = brevant::orvanedata;

namespace {

// Element `index` of a flat kind, read from the column-major storage (complex interleaved, so
// one std::complex<T> per element). An index past the end throws the library's index error.
template <typename E>
E flatElement(const od::TypedArray<E>& array, size_t index) {
    const od::impl::ArrayImpl& body = *array.getImpl();
    body.checkIndex(index);
    E value;
    std::memcpy(&value, body.data() + index * sizeof(E), sizeof(E));
    return value;
}

template <typename T>
PyObject* complexElement(const od::TypedArray<std::complex<T>>& array, size_t index) {
    const std::complex<T> value = flatElement(array, index);
    return PyComplex_FromDoubles(static_cast<double>(value.real()), static_cast<double>(value.imag()));
}

PyObject* notConvertible() {
    PythonUtil::setPythonErrorStr(PyExc_ValueError, formatMessage(UnspecifiedTypeNotConvertibleToORVANEDotDictionary));
    return nullptr;
}

}  // namespace

PyObject* ConvertElementToPythonVisitor::operator()(const od::TypedArray<bool>& array) const {
    return convertNumericElem(flatElement(array, index));
}

PyObject* ConvertElementToPythonVisitor::operator()(const od::CharArray& array) const {
    const char16_t unit = flatElement<char16_t>(array, index);
    // Decoded like a whole char vector: U+FEFF and U+FFFE stay characters, a lone surrogate is a
    // UnicodeDecodeError.
    return utf16ToPyStr(&unit, 1);
}

PyObject* ConvertElementToPythonVisitor::operator()(
    const od::TypedArray<od::optional<std::u16string>>& array) const {
    OvStringToPyStr element;
    element.setIndex(index);
    return element.convert(array);
}

PyObject* ConvertElementToPythonVisitor::operator()(const od::TypedArray<double>& array) const {
    return convertNumericElem(flatElement(array, index));
}
PyObject* ConvertElementToPythonVisitor::operator()(const od::TypedArray<float>& array) const {
    return convertNumericElem(flatElement(array, index));
}
// The integers up to 32 bits signed widen to a long, as the scalar converters do.
PyObject* ConvertElementToPythonVisitor::operator()(const od::TypedArray<int8_t>& array) const {
    return PyLong_FromLong(static_cast<long>(flatElement(array, index)));
}
PyObject* ConvertElementToPythonVisitor::operator()(const od::TypedArray<uint8_t>& array) const {
    return PyLong_FromLong(static_cast<long>(flatElement(array, index)));
}
PyObject* ConvertElementToPythonVisitor::operator()(const od::TypedArray<int16_t>& array) const {
    return PyLong_FromLong(static_cast<long>(flatElement(array, index)));
}
PyObject* ConvertElementToPythonVisitor::operator()(const od::TypedArray<uint16_t>& array) const {
    return PyLong_FromLong(static_cast<long>(flatElement(array, index)));
}
PyObject* ConvertElementToPythonVisitor::operator()(const od::TypedArray<int32_t>& array) const {
    return PyLong_FromLong(static_cast<long>(flatElement(array, index)));
}
PyObject* ConvertElementToPythonVisitor::operator()(const od::TypedArray<uint32_t>& array) const {
    return convertNumericElem(flatElement(array, index));
}
PyObject* ConvertElementToPythonVisitor::operator()(const od::TypedArray<int64_t>& array) const {
    return convertNumericElem(flatElement(array, index));
}
PyObject* ConvertElementToPythonVisitor::operator()(const od::TypedArray<uint64_t>& array) const {
    return convertNumericElem(flatElement(array, index));
}

PyObject* ConvertElementToPythonVisitor::operator()(const od::TypedArray<std::complex<double>>& array) const {
    return complexElement(array, index);
}
PyObject* ConvertElementToPythonVisitor::operator()(const od::TypedArray<std::complex<float>>& array) const {
    return complexElement(array, index);
}
PyObject* ConvertElementToPythonVisitor::operator()(const od::TypedArray<std::complex<int8_t>>& array) const {
    return complexElement(array, index);
}
PyObject* ConvertElementToPythonVisitor::operator()(const od::TypedArray<std::complex<uint8_t>>& array) const {
    return complexElement(array, index);
}
PyObject* ConvertElementToPythonVisitor::operator()(const od::TypedArray<std::complex<int16_t>>& array) const {
    return complexElement(array, index);
}
PyObject* ConvertElementToPythonVisitor::operator()(const od::TypedArray<std::complex<uint16_t>>& array) const {
    return complexElement(array, index);
}
PyObject* ConvertElementToPythonVisitor::operator()(const od::TypedArray<std::complex<int32_t>>& array) const {
    return complexElement(array, index);
}
PyObject* ConvertElementToPythonVisitor::operator()(const od::TypedArray<std::complex<uint32_t>>& array) const {
    return complexElement(array, index);
}
PyObject* ConvertElementToPythonVisitor::operator()(const od::TypedArray<std::complex<int64_t>>& array) const {
    return complexElement(array, index);
}
PyObject* ConvertElementToPythonVisitor::operator()(const od::TypedArray<std::complex<uint64_t>>& array) const {
    return complexElement(array, index);
}

PyObject* ConvertElementToPythonVisitor::operator()(const od::TypedArray<Array>& array) const {
    const std::vector<Array>& elements = array.getImpl()->cells();
    return convertNested(elements.at(index));
}

PyObject* ConvertElementToPythonVisitor::operator()(const od::StructArray&) const { return notConvertible(); }
PyObject* ConvertElementToPythonVisitor::operator()(const od::ValueObjectArray&) const { return notConvertible(); }
PyObject* ConvertElementToPythonVisitor::operator()(const od::TypedArray<od::HandleObjectRef>&) const {
    return notConvertible();
}
PyObject* ConvertElementToPythonVisitor::operator()(const od::EnumArray&) const { return notConvertible(); }

PyObject* applyElementVisitor(const Array& array, const ConvertElementToPythonVisitor& visitor) {
    return od::apply_visitor(array, visitor);
}

}  // namespace PythonOrvaneDataArray::detail
