// The converter base, the factory's table of converters by type key, and the entry points.
#include "convert/to_array/ConvertToOrvaneDataArray.hpp"

#include <atomic>

#include "convert/to_array/BufferConverters.hpp"
#include "convert/to_array/ContainerConverters.hpp"
#include "convert/to_array/ScalarConverters.hpp"
#include "module/ErrorMessages.hpp"
#include "module/OxPyCapsule.hpp"
#include "module/PythonUtil.hpp"

namespace PythonOrvaneDataArray::detail {

ConvertToOrvaneDataArray::~ConvertToOrvaneDataArray() = default;

std::optional<Array> ConvertToOrvaneDataArray::convert(PyObject*, const std::optional<Options>&) {
    return std::nullopt;
}

std::optional<Array> refuseUnsupportedType(PyObject* obj) {
    const std::string key = ConvertToOrvaneDataArrayFactory::getTypeName(obj);
    // An unusable key has raised already.
    if (!key.empty() && key != "NULL") {
        PythonUtil::setPythonErrorStr(PyExc_TypeError, formatMessage(UnsupportedPythonData, key));
    }
    return std::nullopt;
}

std::map<std::string, ConvertToOrvaneDataArrayFactory::ConverterPtr> ConvertToOrvaneDataArrayFactory::converterMap;
std::once_flag ConvertToOrvaneDataArrayFactory::initFlag;
std::vector<std::pair<PyTypeObject*, ConvertToOrvaneDataArrayFactory::ConverterPtr>>
    ConvertToOrvaneDataArrayFactory::exactTypeConverters;
ConvertToOrvaneDataArrayFactory::ConverterPtr ConvertToOrvaneDataArrayFactory::refusedConverter;

namespace {

// "NULL" and "<buffer>" are entries, not type names: a type merely called so must not reach them.
constexpr const char* kNullKey = "NULL";
constexpr const char* kBufferKey = "<buffer>";
constexpr const char* kMappingKey = "orvane.dictionary";

template <typename Converter>
ConvertToOrvaneDataArrayFactory::ConverterPtr make() {
    return std::make_shared<Converter>();
}

}  // namespace

void ConvertToOrvaneDataArrayFactory::initConverterMap() {
    const std::pair<const char*, ConverterPtr> table[] = {
        {"float", make<PyFloatToDouble>()},
        {"complex", make<PyComplexToDouble>()},
        {"int", make<PyIntToInt64>()},
        {"bool", make<PyBoolToLogical>()},
        {"str", make<PyStrToCharOrString>()},
        {"bytes", make<PyBytesToUint8>()},
        {"bytearray", make<PyByteArrayToUint8>()},
        {"dict", make<PyDictToStruct>()},
        {"list", make<PyListToCell>()},
        {"tuple", make<PyTupleToCell>()},
        {"set", make<PySetToCell>()},
        {"NoneType", make<PyNoneToError>()},
        {"NULL", make<NullToError>()},
        {"numpy.datetime64", make<NotConvertedToError>()},
        {"numpy.timedelta64", make<NotConvertedToError>()},
        {"memoryview", make<BufferProtocolObjectToBuffer>()},
        {"orvane.double", make<OxPyDoubleToDouble>()},
        {"orvane.single", make<OxPySingleToSingle>()},
        {"orvane.int8", make<OxPyInt8ToInt8>()},
        {"orvane.int16", make<OxPyInt16ToInt16>()},
        {"orvane.int32", make<OxPyInt32ToInt32>()},
        {"orvane.int64", make<OxPyInt64ToInt64>()},
        {"orvane.uint8", make<OxPyUint8ToUint8>()},
        {"orvane.uint16", make<OxPyUint16ToUint16>()},
        {"orvane.uint32", make<OxPyUint32ToUint32>()},
        {"orvane.uint64", make<OxPyUint64ToUint64>()},
        {"orvane.logical", make<OxPyLogicalToLogical>()},
        {"<buffer>", make<BufferProtocolObjectToBuffer>()},
        {"numpy.ndarray", make<NumpyNDArrayObjectToBuffer>()},
    };
    for (const auto& [key, converter] : table) converterMap[key] = converter;
    refusedConverter = converterMap.at(kNullKey);

    // Built-in types are never subclassed under their own name and carry no "__module__" entry,
    // so their exact type objects map to the converters of their bare names.
    const std::pair<PyTypeObject*, const char*> builtins[] = {
        {&PyTuple_Type, "tuple"},       {&PyFloat_Type, "float"},   {&PyLong_Type, "int"},
        {&PyUnicode_Type, "str"},       {&PyBool_Type, "bool"},     {&PyComplex_Type, "complex"},
        {&PyBytes_Type, "bytes"},       {&PyByteArray_Type, "bytearray"},
        {&PyList_Type, "list"},         {&PyDict_Type, "dict"},     {&PySet_Type, "set"},
        {Py_TYPE(Py_None), "NoneType"}, {&PyMemoryView_Type, "memoryview"},
    };
    exactTypeConverters.clear();
    for (const auto& [type, key] : builtins) {
        const auto found = converterMap.find(key);
        if (found != converterMap.end()) exactTypeConverters.emplace_back(type, found->second);
    }
}

void ConvertToOrvaneDataArrayFactory::ensureConverterMap() {
    // Checked once per element: the flag spares the call_once machinery after the first time.
    static std::atomic<bool> ready{false};
    if (ready.load(std::memory_order_acquire)) return;
    std::call_once(initFlag, &ConvertToOrvaneDataArrayFactory::initConverterMap);
    ready.store(true, std::memory_order_release);
}

std::string ConvertToOrvaneDataArrayFactory::getTypeName(PyObject* obj) {
    if (obj == nullptr) {
        PythonUtil::setPythonErrorStr(PyExc_TypeError, formatMessage(NullNotSupported));
        return {};
    }
    ensureConverterMap();
    return PythonUtil::getTypeKey(obj).value_or(kNullKey);
}

bool ConvertToOrvaneDataArrayFactory::hasConverter(const std::string& key) {
    ensureConverterMap();
    return converterMap.find(key) != converterMap.end();
}

const ConvertToOrvaneDataArrayFactory::ConverterPtr* ConvertToOrvaneDataArrayFactory::entry(const std::string& key) {
    const auto found = converterMap.find(key);
    return found != converterMap.end() && found->second ? &found->second : nullptr;
}

ConvertToOrvaneDataArrayFactory::ConverterPtr ConvertToOrvaneDataArrayFactory::getConverter(PyObject* obj) {
    return lookup(obj);
}

ConvertToOrvaneDataArray& ConvertToOrvaneDataArrayFactory::converterFor(PyObject* obj) {
    return *lookup(obj);
}

// The tables are filled once and never changed afterwards, so a reference into them stays valid.
const ConvertToOrvaneDataArrayFactory::ConverterPtr& ConvertToOrvaneDataArrayFactory::lookup(PyObject* obj) {
    ensureConverterMap();
    if (obj == nullptr) return refusedConverter;
    for (const auto& [exactType, converter] : exactTypeConverters) {
        if (PythonUtil::isExactType(obj, exactType)) return converter;
    }
    const std::optional<std::string> key = PythonUtil::getTypeKey(obj);
    if (!key) return refusedConverter;  // the key rule has raised
    // A type merely named like one of the fallback entries is no type of ours: it goes through the
    // fallback order like any other unregistered name.
    if (*key != kNullKey && *key != kBufferKey) {
        if (const ConverterPtr* converter = entry(*key)) return *converter;
    }
    return fallback(obj, *key);
}

const ConvertToOrvaneDataArrayFactory::ConverterPtr& ConvertToOrvaneDataArrayFactory::fallback(
    PyObject* obj, const std::string& key) {
    const PythonOxPyArray::OxPyCapsuleTable* capsule = PythonOxPyArray::oxpyCapsule;
    if (capsule == nullptr) {
        PythonUtil::setPythonErrorStr(PyExc_TypeError, formatMessage(CapsuleIsNull));
        return refusedConverter;
    }
    if (capsule->isBufferConvertible != nullptr && capsule->isBufferConvertible(obj)) {
        if (const ConverterPtr* converter = entry(kBufferKey)) return *converter;
    } else if (PyMapping_Check(obj)) {
        if (const ConverterPtr* converter = entry(kMappingKey)) return *converter;
    }
    PythonUtil::setPythonErrorStr(PyExc_TypeError, formatMessage(UnsupportedPythonData, key));
    return refusedConverter;
}

}  // namespace PythonOrvaneDataArray::detail
