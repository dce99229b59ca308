// Non-scalar numeric and logical arrays to the array package's own array objects.
#include "convert/to_python/PackageArrayConverters.hpp"

#include "module/support/ErrorMessages.hpp"
#include "module/support/OxPyCapsule.hpp"
#include "module/support/PythonUtil.hpp"
#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail {

PyObject* ConvertODAToOxPyArray::convert(const Array& array) const { return toOxPyArray(array); }

PyObject* ConvertODAToOxPyArray::toOxPyArray(const Array& array) const {
    const PythonOxPyArray::OxPyCapsuleTable* capsule = PythonOxPyArray::oxpyCapsule;
    if (capsule == nullptr || capsule->createPyArrayFromImpl == nullptr) {
        return raiseError(PyExc_ValueError, CapsuleIsNull);
    }
    // The package takes this reference over, whether it succeeds or not; the caller keeps its own.
    OxPyArrayBody* body = brevant::orvanedata::raw::sharedBody(array);
    if (body == nullptr) {  // a default array has no body to share
        raiseError(PyExc_TypeError, UnsupportedOrvaneType, static_cast<int>(array.getType()));
        return nullptr;
    }
    return capsule->createPyArrayFromImpl(body);
}

}  // namespace PythonOrvaneDataArray::detail
