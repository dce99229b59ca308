// The base of every Python-to-array converter, its options, and the factory that picks one per value.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arraymodel/ArrayModel.hpp"
#include "quisset/Factories.hpp"

namespace PythonOrvaneDataArray::detail {

using brevant::orvanedata::Array;
using brevant::orvanedata::ArrayType;

// One converter per Python type (or family). Instances in the factory are shared by nested and
// interleaved conversions, so convert keeps no per-call state.
class ConvertToOrvaneDataArray {
public:
    class Options {
    public:
        bool getConvertPyStrToString() const noexcept { return convertPyStrToString; }
        void setConvertPyStrToString(bool value) noexcept { convertPyStrToString = value; }
        bool getIfOriginatedFromTable() const noexcept { return originatedFromTable; }
        void setOriginatedFromTable() noexcept { originatedFromTable = true; }

    private:
        bool convertPyStrToString = false;
        bool originatedFromTable = false;
    };

    ConvertToOrvaneDataArray() = default;
    ConvertToOrvaneDataArray(const ConvertToOrvaneDataArray&) = delete;
    ConvertToOrvaneDataArray& operator=(const ConvertToOrvaneDataArray&) = delete;
    virtual ~ConvertToOrvaneDataArray();

    // Empty result = failure with a Python exception pending. The base converts nothing and sets
    // nothing: it stands for "the factory has already raised".
    virtual std::optional<Array> convert(PyObject* obj, const std::optional<Options>& options);

    brevant::orvanedata::standalone::ArrayFactory& getFactory() noexcept { return factory; }

private:
    brevant::orvanedata::standalone::ArrayFactory factory;
};

using Options = ConvertToOrvaneDataArray::Options;

// The entry "NULL": returned wherever the factory has raised, so callers just convert and fail.
class NullToError : public ConvertToOrvaneDataArray {};

// Raises the "conversion of Python data type '<key>' to ORVANE not supported" TypeError for obj and
// gives the empty result; for converters whose object is not of the type they read.
std::optional<Array> refuseUnsupportedType(PyObject* obj);

// Types that export a buffer whose bytes are not their value (numpy date and time scalars export
// their raw counts as bytes): refused by name rather than sent as a byte row.
class NotConvertedToError : public ConvertToOrvaneDataArray {
public:
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>&) override {
        return refuseUnsupportedType(obj);
    }
};

// Engaged and of a real kind.
inline bool isValidArr(const std::optional<Array>& array) {
    return array.has_value() && array->getType() != ArrayType::UNKNOWN;
}

class ConvertToOrvaneDataArrayFactory {
public:
    using ConverterPtr = std::shared_ptr<ConvertToOrvaneDataArray>;

    // The key of obj's type ("float", "datetime.datetime", "mymodule.MyClass"); raises and gives
    // "NULL" for a type whose module entry is unusable, raises and gives "" for null.
    static std::string getTypeName(PyObject* obj);
    static bool hasConverter(const std::string& key);
    // Never empty: on any failure the "NULL" entry, with the Python exception already set.
    static ConverterPtr getConverter(PyObject* obj);
    // The same converter, borrowed from the table (which lives as long as the module): the path
    // taken once per element of a container, without a share to take and drop.
    static ConvertToOrvaneDataArray& converterFor(PyObject* obj);
    static void initConverterMap();

private:
    static void ensureConverterMap();
    static const ConverterPtr* entry(const std::string& key);
    static const ConverterPtr& fallback(PyObject* obj, const std::string& key);
    static const ConverterPtr& lookup(PyObject* obj);

    static std::map<std::string, ConverterPtr> converterMap;
    static std::once_flag initFlag;
    // Exact built-in types resolved by type object, ahead of the name-based map, so the common
    // values never build their key; filled from converterMap, so both always agree.
    static std::vector<std::pair<PyTypeObject*, ConverterPtr>> exactTypeConverters;
    static ConverterPtr refusedConverter;  // the "NULL" entry
};

// The recursive entry: the factory's converter for obj, with the options passed on unchanged.
std::optional<Array> createODA(PyObject* obj, const std::optional<Options>& options);

}  // namespace PythonOrvaneDataArray::detail
