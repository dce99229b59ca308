// One element of an array of any kind as the Python value a one-element array of that kind gives.
#include "convert/to_python/ElementVisitor.hpp"

#include "arraymodel/Dispatch.hpp"
#include "convert/to_python/ContainerConverters.hpp"
#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail {

namespace od = brevant::orvanedata;

PyObject* ConvertElementToPythonVisitor::cellElement(const Array& array) const {
    return convertNested(od::raw::cellElements(array).at(index));
}

PyObject* ConvertElementToPythonVisitor::stringElement(const Array& array) const {
    OvStringToPyStr element;
    element.setIndex(index);
    return element.convert(array);
}

PyObject* ConvertElementToPythonVisitor::notConvertible() {
    return raiseError(PyExc_ValueError, UnspecifiedTypeNotConvertibleToORVANEDotDictionary);
}

PyObject* applyElementVisitor(const Array& array, const ConvertElementToPythonVisitor& visitor) {
    return od::apply_visitor(array, visitor);
}

}  // namespace PythonOrvaneDataArray::detail
