// Value objects and handle references to Python: by class name, or as the generic orvane.object.
#include "convert/to_python/ObjectConverters.hpp"

#include <string_view>

#include "module/OrvaneObject.hpp"
#include "module/support/PythonUtil.hpp"
#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail {

namespace od = brevant::orvanedata;

OrvaneObjectToPyObject::ClassConversion OrvaneObjectToPyObject::conversionForClass(
    const std::string& className) noexcept {
    struct Row {
        std::string_view className;
        ClassConversion conversion;
    };
    // The one table of classes with a Python form of their own.
    static constexpr Row rows[] = {
        {"datetime", &OrvaneObjectToPyObject::convertDatetime},
        {"duration", &OrvaneObjectToPyObject::convertDuration},
        {"dictionary", &OrvaneObjectToPyObject::convertDictionary},
        {"table", &OrvaneObjectToPyObject::convertTable},
        {"timetable", &OrvaneObjectToPyObject::convertTimeTable},
        {"missing", &OrvaneObjectToPyObject::convertMissing},
    };
    for (const Row& row : rows) {
        if (row.className == className) return row.conversion;
    }
    return nullptr;
}

PyObject* OrvaneObjectToPyObject::convert(const Array& array) const {
    if (array.isSparse()) return raiseError(PyExc_TypeError, SparseNotSupported);
    const ArrayType kind = array.getType();
    if (kind == ArrayType::HANDLE_OBJECT_REF) return convertToGenericOrvaneDotObject(array);
    if (kind != ArrayType::VALUE_OBJECT) return raiseError(PyExc_TypeError, UnsupportedOrvaneType, static_cast<int>(kind));
    // The class of the array as a whole decides; the elements are not looked at.
    const od::ClassInfo classInfo = od::ValueObjectArray(array).getClassInfo();
    const ClassConversion conversion = conversionForClass(classInfo.getClassName());
    return conversion != nullptr ? (this->*conversion)(array) : convertToGenericOrvaneDotObject(array);
}

PyObject* OrvaneObjectToPyObject::convertToGenericOrvaneDotObject(const Array& array) const {
    PythonUtil::PyObjectWithGuard proxy =
        PythonUtil::PyObjectWithGuard::steal(orvaneObject_new_internal(orvaneObjectType.get(), nullptr, nullptr));
    if (!proxy) return nullptr;
    OrvaneObjectData& data = *orvaneObjectPayload(proxy.get());
    data.array = array;
    data.type = array.getType();
    data.dims = array.getDimensions();
    return proxy.release();
}

PyObject* OrvaneObjectToPyObject::convertMissing(const Array&) const { Py_RETURN_NONE; }

}  // namespace PythonOrvaneDataArray::detail
