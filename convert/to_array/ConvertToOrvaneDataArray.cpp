// The converter base, the factory's table of converters by type key, and the entry points.
#include "convert/to_array/ConvertToOrvaneDataArray.hpp"

#include "convert/table/FrameToTable.hpp"
#include "convert/to_array/BufferConverters.hpp"
#include "convert/to_array/ContainerConverters.hpp"
#include "convert/to_array/DateTimeConverters.hpp"
#include "convert/to_array/DictionaryConverters.hpp"
#include "convert/to_array/ObjectConverters.hpp"
#include "convert/to_array/ScalarConverters.hpp"
#include "module/support/OxPyCapsule.hpp"
#include "module/support/PythonUtil.hpp"
#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail {

ConvertToOrvaneDataArray::~ConvertToOrvaneDataArray() = default;

// Returns empty without setting a Python exception, so a converter that leaves this body in place
// gives its caller an empty result and no error to report.
std::optional<Array> ConvertToOrvaneDataArray::convert(PyObject*, const std::optional<Options>&) {
    return std::nullopt;
}

// For converters handed an object of the wrong type: PyListToCell given an int gets the key "int"
// and raises TypeError naming it. Both the empty key and "NULL" are tested because getTypeName
// returns the first for a null object and the second when no key could be made.
std::optional<Array> refuseUnsupportedType(PyObject* obj) {
    const std::string key = ConvertToOrvaneDataArrayFactory::getTypeName(obj);
    // An unusable key has raised already.
    if (key.empty() || key == "NULL") return raisedAlready();
    return raiseError(PyExc_TypeError, UnsupportedPythonData, key);
}

namespace {

// "NULL" and "<buffer>" are entries, not type names: a type merely called so must not reach them.
constexpr const char* kNullKey = "NULL";
// Both this and the mapping key must match their entries() literals exactly, since fallback looks
// them up by text.
constexpr const char* kBufferKey = "<buffer>";
// Unlike the two keys above, this is also an ordinary type key, so getConverter may reach the
// entry directly by name as well as through fallback.
constexpr const char* kMappingKey = "orvane.dictionary";

// Each call makes a separate object, so two keys with the same converter class, such as
// "datetime.datetime" and "pandas.Timestamp", do not share an instance.
template <typename Converter>
std::shared_ptr<ConvertToOrvaneDataArray> make() {
    return std::make_shared<Converter>();
}

}  // namespace

// Keys must be spelled as PythonUtil::getTypeKey yields them. The pandas types appear under both
// their public name and their defining module's name, and the two entries have to stay paired. A
// converter here is reused for every object of its key, so state kept in one would carry over
// between conversions.
ConvertToOrvaneDataArrayFactory::Table::Entries ConvertToOrvaneDataArrayFactory::entries() {
    return {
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
        {"memoryview", make<BufferProtocolObjectToBuffer>()},
        {"NULL", make<NullToError>()},
        {"datetime.datetime", make<PyDatetimeToDatetime>()},
        {"numpy.datetime64", make<PyNumpyDatetime64ScalarToDatetime>()},
        {"datetime.timedelta", make<PyTimedeltaToDuration>()},
        {"numpy.timedelta64", make<PyNumpyTimedelta64ToDuration>()},
        {"pandas.Timestamp", make<PyDatetimeToDatetime>()},
        {"pandas._libs.tslibs.timestamps.Timestamp", make<PyDatetimeToDatetime>()},
        {"pandas.Timedelta", make<PyTimedeltaToDuration>()},
        {"pandas._libs.tslibs.timedeltas.Timedelta", make<PyTimedeltaToDuration>()},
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
        {"orvane.object", make<PyObjectToObject>()},
        {"orvane.dictionary", make<PyDictionaryToDictionary>()},
        {"pandas.DataFrame", make<PyDataFrameToTable>()},
        {"pandas.core.frame.DataFrame", make<PyDataFrameToTable>()},
        {"<buffer>", make<BufferProtocolObjectToBuffer>()},
        {"numpy.ndarray", make<NumpyNDArrayObjectToBuffer>()},
    };
}

// Stores raw pointers to converters the map owns, so the map's entries must outlive this index. A
// built-in whose name is missing from the map is skipped, which leaves it to the lookup by key.
void ConvertersByExactType::build(const std::map<std::string, std::shared_ptr<ConvertToOrvaneDataArray>>& map) {
    // Built-in types are never subclassed under their own name and carry no "__module__" entry,
    // so their exact type objects map to the converters of their bare names.
    const std::pair<PyTypeObject*, const char*> builtins[] = {
        {&PyTuple_Type, "tuple"},       {&PyFloat_Type, "float"},   {&PyLong_Type, "int"},
        {&PyUnicode_Type, "str"},       {&PyBool_Type, "bool"},     {&PyComplex_Type, "complex"},
        {&PyBytes_Type, "bytes"},       {&PyByteArray_Type, "bytearray"},
        {&PyList_Type, "list"},         {&PyDict_Type, "dict"},     {&PySet_Type, "set"},
        {Py_TYPE(Py_None), "NoneType"}, {&PyMemoryView_Type, "memoryview"},
    };
    // Emptied first so that a second build leaves no pointers from an earlier map.
    byType_.clear();
    for (const auto& [type, key] : builtins) {
        const auto found = map.find(key);
        if (found != map.end()) byType_.emplace_back(type, found->second.get());
    }
}

// A linear scan in the order build() lists the types. Null raises nothing and only means that the
// slower lookup by key must decide. The match is on the exact type, so True finds the bool
// converter although bool derives from int.
ConvertToOrvaneDataArray* ConvertersByExactType::find(PyObject* obj) const noexcept {
    for (const auto& [type, converter] : byType_) {
        if (PythonUtil::isExactType(obj, type)) return converter;
    }
    return nullptr;
}

// The static is constructed at the first call, once even if threads race there. It receives the
// entries function, not a finished map.
ConvertToOrvaneDataArrayFactory::Table& ConvertToOrvaneDataArrayFactory::table() {
    static Table converters(&ConvertToOrvaneDataArrayFactory::entries);
    return converters;
}

// Dereferenced without a test, so entries() must keep its "NULL" entry.
ConvertToOrvaneDataArray& ConvertToOrvaneDataArrayFactory::refused() {
    return *table().find(kNullKey);
}

std::string ConvertToOrvaneDataArrayFactory::getTypeName(PyObject* obj) {
    if (obj == nullptr) {
        raiseError(PyExc_TypeError, NullNotSupported);
        return {};
    }
    table().ensureFilled();
    return PythonUtil::getTypeKey(obj).value_or(kNullKey);
}

// Answers for the name alone: "<buffer>" and "NULL" count as present, and a false result does not
// mean refusal, since fallback may still accept the object as a buffer or mapping.
bool ConvertToOrvaneDataArrayFactory::hasConverter(const std::string& key) {
    return table().find(key) != nullptr;
}

// Tries the exact built-in type, then the type key, then fallback. A refusal is a converter too,
// so callers such as convertElement can call convert on the result without a null test.
ConvertToOrvaneDataArray& ConvertToOrvaneDataArrayFactory::getConverter(PyObject* obj) {
    Table& converters = table();
    if (obj == nullptr) return refused();
    if (ConvertToOrvaneDataArray* exact = converters.index().find(obj)) return *exact;
    const std::optional<std::string> key = PythonUtil::getTypeKey(obj);
    if (!key) return refused();  // the key rule has raised
    // A type merely named like one of the fallback entries is no type of ours: it goes through the
    // fallback order like any other unregistered name.
    if (*key != kNullKey && *key != kBufferKey) {
        if (ConvertToOrvaneDataArray* converter = converters.find(*key)) return *converter;
    }
    return fallback(obj, *key);
}

// The key serves only the error message. The capsule is required before either test, so without it
// even a plain mapping is refused.
ConvertToOrvaneDataArray& ConvertToOrvaneDataArrayFactory::fallback(PyObject* obj, const std::string& key) {
    const PythonOxPyArray::OxPyCapsuleTable* capsule = PythonOxPyArray::oxpyCapsule;
    if (capsule == nullptr) {
        raiseError(PyExc_TypeError, CapsuleIsNull);
        return refused();
    }
    // Buffers are tested first, so an object that is both a buffer and a mapping converts as a
    // buffer. A table lacking this slot still lets mappings through. PyMapping_Check is broad: it
    // also holds for classes that merely define __getitem__.
    if (capsule->isBufferConvertible != nullptr && capsule->isBufferConvertible(obj)) {
        if (ConvertToOrvaneDataArray* converter = table().find(kBufferKey)) return *converter;
    } else if (PyMapping_Check(obj)) {
        if (ConvertToOrvaneDataArray* converter = table().find(kMappingKey)) return *converter;
    }
    // Reached when neither test holds, or when the chosen entry is absent from the table.
    raiseError(PyExc_TypeError, UnsupportedPythonData, key);
    return refused();
}

}  // namespace PythonOrvaneDataArray::detail
