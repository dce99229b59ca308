// The base of every Python-to-array converter, its options, and the factory that picks one per value.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arraymodel/ArrayModel.hpp"
#include "convert/common/ConverterTable.hpp"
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

// Engaged and of a real kind.
inline bool isValidArr(const std::optional<Array>& array) {
    return array.has_value() && array->getType() != ArrayType::UNKNOWN;
}

// The converters of the built-in types, by exact type object: the common values never build their
// key. Derived from the map (through the built-in types' bare names), so both always agree.
class ConvertersByExactType {
public:
    void build(const std::map<std::string, std::shared_ptr<ConvertToOrvaneDataArray>>& map);
    ConvertToOrvaneDataArray* find(PyObject* obj) const noexcept;

private:
    std::vector<std::pair<PyTypeObject*, ConvertToOrvaneDataArray*>> byType_;
};

class ConvertToOrvaneDataArrayFactory {
public:
    using Table = ConverterTable<std::string, ConvertToOrvaneDataArray, ConvertersByExactType>;

    // The key of obj's type ("float", "datetime.datetime", "mymodule.MyClass"); raises and gives
    // "NULL" for a type whose module entry is unusable, raises and gives "" for null.
    static std::string getTypeName(PyObject* obj);
    static bool hasConverter(const std::string& key);
    // The converter for obj, borrowed from the table (which lives as long as the process). Never
    // fails to give one: on any failure it is the "NULL" entry, with the Python exception set.
    static ConvertToOrvaneDataArray& getConverter(PyObject* obj);
    static Table& table();

private:
    static Table::Entries entries();
    static ConvertToOrvaneDataArray& fallback(PyObject* obj, const std::string& key);
    static ConvertToOrvaneDataArray& refused();
};

// The recursive entry: the factory's converter for obj, with the options passed on unchanged.
std::optional<Array> createODA(PyObject* obj, const std::optional<Options>& options);

}  // namespace PythonOrvaneDataArray::detail
