// Non-scalar numeric and logical arrays to the array package's own array objects.
#include "convert/to_python/PackageArrayConverters.hpp"

#include "module/ErrorMessages.hpp"
#include "module/OxPyCapsule.hpp"
#include "module/PythonUtil.hpp"

namespace PythonOrvaneDataArray::detail {

PyObject* ConvertODAToOxPyArray::convert(const Array& array) const { return toOxPyArray(array); }

PyObject* ConvertODAToOxPyArray::toOxPyArray(const Array& array) const {
    const PythonOxPyArray::OxPyCapsuleTable* capsule = PythonOxPyArray::oxpyCapsule;
    if (capsule == nullptr || capsule->createPyArrayFromImpl == nullptr) {
        PythonUtil::setPythonErrorStr(PyExc_ValueError, formatMessage(CapsuleIsNull));
        return nullptr;
    }
    OxPyArrayBody* body = array.getImpl();
    if (body == nullptr) {  // a default array has no body to share
        PythonUtil::setPythonErrorStr(PyExc_TypeError,
                                      formatMessage(UnsupportedOrvaneType, static_cast<int>(array.getType())));
        return nullptr;
    }
    // The package takes this reference over, whether it succeeds or not; the caller keeps its own.
    body->addRef();
    return capsule->createPyArrayFromImpl(body);
}

}  // namespace PythonOrvaneDataArray::detail
