// Entry point of the array-to-Python direction.
#include "convert/to_python/CreatePyObject.hpp"

#include "convert/to_python/ConvertODAToPyObject.hpp"
#include "module/ErrorMessages.hpp"
#include "module/PythonUtil.hpp"

namespace PythonOrvaneDataArray {

PyObject* createPyObject(const brevant::orvanedata::Array& array) {
    using brevant::orvanedata::ArrayType;
    const ArrayType type = array.getType();
    switch (type) {
        case ArrayType::SPARSE_LOGICAL:
        case ArrayType::SPARSE_DOUBLE:
        case ArrayType::SPARSE_COMPLEX_DOUBLE:
            PythonUtil::setPythonErrorStr(PyExc_TypeError, detail::formatMessage(detail::SparseNotSupported));
            return nullptr;
        case ArrayType::UNKNOWN:
        case ArrayType::ENUM:
            PythonUtil::setPythonErrorStr(PyExc_TypeError,
                                          detail::formatMessage(detail::UnsupportedOrvaneType, static_cast<int>(type)));
            return nullptr;
        default:
            break;
    }
    const detail::ConvertODAToPyObject* converter = detail::ConvertODAToPyObjectFactory::converterFor(array, false);
    if (converter == nullptr) return nullptr;
    return converter->convert(array);
}

}  // namespace PythonOrvaneDataArray
