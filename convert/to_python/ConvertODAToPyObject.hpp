// The base of every array-to-Python converter and the factory that picks one by kind and size.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <vector>

#include "arraymodel/ArrayModel.hpp"
#include "convert/common/ConverterTable.hpp"
#include "quisset/Factories.hpp"

namespace PythonOrvaneDataArray::detail {

using brevant::orvanedata::Array;
using brevant::orvanedata::ArrayType;

// Converters in the table are shared by nested conversions: convert keeps no per-call state.
class ConvertODAToPyObject {
public:
    ConvertODAToPyObject() = default;
    ConvertODAToPyObject(const ConvertODAToPyObject&) = delete;
    ConvertODAToPyObject& operator=(const ConvertODAToPyObject&) = delete;
    virtual ~ConvertODAToPyObject();

    // A new reference, or null with a Python exception set.
    virtual PyObject* convert(const Array& array) const = 0;

    const brevant::orvanedata::standalone::ClientArrayFactory& getFactory() const noexcept { return factory; }

private:
    brevant::orvanedata::standalone::ClientArrayFactory factory;
};

// Which of a kind's two converters: the one for a single element, or the one for any other count.
enum class ArrayShape { Scalar = 0, Matrix = 1 };

struct ConverterKey {
    ArrayType kind;
    ArrayShape shape;
    bool operator<(const ConverterKey& other) const noexcept {
        return kind != other.kind ? kind < other.kind : shape < other.shape;
    }
};

// The table's converters by shape and kind code; null where the table has no entry.
class ConvertersByKind {
public:
    void build(const std::map<ConverterKey, std::shared_ptr<ConvertODAToPyObject>>& map);
    const ConvertODAToPyObject* find(ArrayType kind, ArrayShape shape) const noexcept;

private:
    const ConvertODAToPyObject* byKind_[2][brevant::orvanedata::kArrayTypeCodes] = {};
};

class ConvertODAToPyObjectFactory {
public:
    using Table = ConverterTable<ConverterKey, ConvertODAToPyObject, ConvertersByKind>;
    // A converter borrowed from the table, which lives as long as the process.
    using ConverterPtr = const ConvertODAToPyObject*;

    // The converter for array: the scalar one for a one-element array (or any array with
    // forceScalar), the matrix one otherwise. Borrowed from the table, which lives as long as the
    // process. Null with TypeError set for a sparse array or a kind without a converter.
    static const ConvertODAToPyObject* getConverter(const Array& array, bool forceScalar);
    // The table itself, for tests and for code that lists it.
    static Table& table();

private:
    static Table::Entries entries();
};

// The product of the dimensions; 1 for none.
size_t getNumElements(const std::vector<size_t>& dims);

}  // namespace PythonOrvaneDataArray::detail
