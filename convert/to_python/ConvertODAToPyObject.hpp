// The base of every array-to-Python converter and the factory that picks one by kind and size.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "arraymodel/ArrayModel.hpp"
#include "quisset/Factories.hpp"

namespace PythonOrvaneDataArray::detail {

using brevant::orvanedata::Array;
using brevant::orvanedata::ArrayType;

// Converters in the maps are shared by nested conversions: convert keeps no per-call state.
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

class ConvertODAToPyObjectFactory {
public:
    using ConverterPtr = std::shared_ptr<ConvertODAToPyObject>;

    // The scalar map's converter for a one-element array (or any array with forceScalar), the
    // matrix map's otherwise; empty with TypeError set for sparse arrays and unknown kinds.
    static ConverterPtr getConverter(const Array& array, bool forceScalar);
    // The same converter, borrowed from the tables (filled once, kept for the process): the path
    // taken once per element of a cell, without a map search or a share to take and drop.
    static const ConvertODAToPyObject* converterFor(const Array& array, bool forceScalar);
    static ConverterPtr getScalarConverter(ArrayType type);
    static ConverterPtr getMatrixConverter(ArrayType type);
    static void initConverterMap();

private:
    static ConverterPtr lookup(const std::map<ArrayType, ConverterPtr>& map, ArrayType type);
    static void ensureTables();

    static std::map<ArrayType, ConverterPtr> scalarConverterMap;
    static std::map<ArrayType, ConverterPtr> matrixConverterMap;
    // The maps' converters indexed by kind code; null where a map has no entry.
    static constexpr size_t kKindCodes = 38;
    static const ConvertODAToPyObject* scalarByKind[kKindCodes];
    static const ConvertODAToPyObject* matrixByKind[kKindCodes];
    static std::once_flag initFlag;
};

// The product of the dimensions; 1 for none.
size_t getNumElements(const std::vector<size_t>& dims);

}  // namespace PythonOrvaneDataArray::detail
