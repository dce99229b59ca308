// The converter base and the factory's two tables of converters by kind.
#include "convert/to_python/ConvertODAToPyObject.hpp"

#include <atomic>

#include "convert/to_python/ContainerConverters.hpp"
#include "convert/to_python/PackageArrayConverters.hpp"
#include "convert/to_python/ScalarConverters.hpp"
#include "module/ErrorMessages.hpp"
#include "module/PythonUtil.hpp"

namespace PythonOrvaneDataArray::detail {

ConvertODAToPyObject::~ConvertODAToPyObject() = default;

std::map<ArrayType, ConvertODAToPyObjectFactory::ConverterPtr> ConvertODAToPyObjectFactory::scalarConverterMap;
std::map<ArrayType, ConvertODAToPyObjectFactory::ConverterPtr> ConvertODAToPyObjectFactory::matrixConverterMap;
std::once_flag ConvertODAToPyObjectFactory::initFlag;
const ConvertODAToPyObject* ConvertODAToPyObjectFactory::scalarByKind[kKindCodes] = {};
const ConvertODAToPyObject* ConvertODAToPyObjectFactory::matrixByKind[kKindCodes] = {};

namespace {

template <typename Converter>
ConvertODAToPyObjectFactory::ConverterPtr make() {
    return std::make_shared<Converter>();
}

// Checked once per element: the flag spares the call_once machinery after the first time.
std::atomic<bool> tablesReady{false};

}  // namespace

void ConvertODAToPyObjectFactory::ensureTables() {
    if (tablesReady.load(std::memory_order_acquire)) return;
    std::call_once(initFlag, &ConvertODAToPyObjectFactory::initConverterMap);
    tablesReady.store(true, std::memory_order_release);
}

void ConvertODAToPyObjectFactory::initConverterMap() {
    using T = ArrayType;
    // Kinds without an entry in a column are refused by that map; every entry is its own instance.
    struct Entry {
        ArrayType type;
        ConverterPtr scalar;
        ConverterPtr matrix;
    };
    const Entry table[] = {
        {T::LOGICAL, make<LogicalToPyBool>(), make<ConvertODAToOxPyArray>()},
        {T::CHAR, make<CharToPyStr>(), make<CharToPyStr>()},
        {T::ORVANE_STRING, make<OvStringToPyStr>(), make<OvStringToPyList>()},
        {T::DOUBLE, make<DoubleToPyFloat>(), make<ConvertODAToOxPyArray>()},
        {T::SINGLE, make<SingleToPyFloat>(), make<ConvertODAToOxPyArray>()},
        {T::INT8, make<Int8ToPyLong>(), make<ConvertODAToOxPyArray>()},
        {T::UINT8, make<Uint8ToPyLong>(), make<ConvertODAToOxPyArray>()},
        {T::INT16, make<Int16ToPyLong>(), make<ConvertODAToOxPyArray>()},
        {T::UINT16, make<Uint16ToPyLong>(), make<ConvertODAToOxPyArray>()},
        {T::INT32, make<Int32ToPyLong>(), make<ConvertODAToOxPyArray>()},
        {T::UINT32, make<Uint32ToPyLong>(), make<ConvertODAToOxPyArray>()},
        {T::INT64, make<Int64ToPyLong>(), make<ConvertODAToOxPyArray>()},
        {T::UINT64, make<Uint64ToPyLong>(), make<ConvertODAToOxPyArray>()},
        {T::COMPLEX_DOUBLE, make<DoubleToPyFloat>(), make<ConvertODAToOxPyArray>()},
        {T::COMPLEX_SINGLE, make<SingleToPyFloat>(), make<ConvertODAToOxPyArray>()},
        {T::COMPLEX_INT8, make<Int8ToPyLong>(), make<ConvertODAToOxPyArray>()},
        {T::COMPLEX_UINT8, make<Uint8ToPyLong>(), make<ConvertODAToOxPyArray>()},
        {T::COMPLEX_INT16, make<Int16ToPyLong>(), make<ConvertODAToOxPyArray>()},
        {T::COMPLEX_UINT16, make<Uint16ToPyLong>(), make<ConvertODAToOxPyArray>()},
        {T::COMPLEX_INT32, make<Int32ToPyLong>(), make<ConvertODAToOxPyArray>()},
        {T::COMPLEX_UINT32, make<Uint32ToPyLong>(), make<ConvertODAToOxPyArray>()},
        {T::COMPLEX_INT64, make<Int64ToPyLong>(), make<ConvertODAToOxPyArray>()},
        {T::COMPLEX_UINT64, make<Uint64ToPyLong>(), make<ConvertODAToOxPyArray>()},
        {T::CELL, make<CellToPyList>(), make<CellToPyList>()},
        {T::STRUCT, make<StructToPyDict>(), make<StructToPyDict>()},
    };
    for (const Entry& entry : table) {
        if (entry.scalar) scalarConverterMap[entry.type] = entry.scalar;
        if (entry.matrix) matrixConverterMap[entry.type] = entry.matrix;
    }
    for (const auto& [type, converter] : scalarConverterMap) {
        const auto code = static_cast<size_t>(type);
        if (code < kKindCodes) scalarByKind[code] = converter.get();
    }
    for (const auto& [type, converter] : matrixConverterMap) {
        const auto code = static_cast<size_t>(type);
        if (code < kKindCodes) matrixByKind[code] = converter.get();
    }
}

ConvertODAToPyObjectFactory::ConverterPtr ConvertODAToPyObjectFactory::lookup(
    const std::map<ArrayType, ConverterPtr>& map, ArrayType type) {
    ensureTables();
    const auto found = map.find(type);
    if (found != map.end()) return found->second;
    PythonUtil::setPythonErrorStr(PyExc_TypeError, formatMessage(UnsupportedOrvaneType, static_cast<int>(type)));
    return nullptr;
}

ConvertODAToPyObjectFactory::ConverterPtr ConvertODAToPyObjectFactory::getScalarConverter(ArrayType type) {
    return lookup(scalarConverterMap, type);
}

ConvertODAToPyObjectFactory::ConverterPtr ConvertODAToPyObjectFactory::getMatrixConverter(ArrayType type) {
    return lookup(matrixConverterMap, type);
}

ConvertODAToPyObjectFactory::ConverterPtr ConvertODAToPyObjectFactory::getConverter(const Array& array,
                                                                                   bool forceScalar) {
    if (array.isSparse()) {
        PythonUtil::setPythonErrorStr(PyExc_TypeError, formatMessage(SparseNotSupported));
        return nullptr;
    }
    const ArrayType type = array.getType();
    if (forceScalar || array.getNumberOfElements() == 1) return getScalarConverter(type);
    return getMatrixConverter(type);
}

const ConvertODAToPyObject* ConvertODAToPyObjectFactory::converterFor(const Array& array, bool forceScalar) {
    if (array.isSparse()) {
        PythonUtil::setPythonErrorStr(PyExc_TypeError, formatMessage(SparseNotSupported));
        return nullptr;
    }
    ensureTables();
    const ArrayType type = array.getType();
    const auto code = static_cast<size_t>(static_cast<int32_t>(type));
    const bool scalar = forceScalar || array.getNumberOfElements() == 1;
    const ConvertODAToPyObject* converter =
        code < kKindCodes ? (scalar ? scalarByKind : matrixByKind)[code] : nullptr;
    if (converter == nullptr)
        PythonUtil::setPythonErrorStr(PyExc_TypeError, formatMessage(UnsupportedOrvaneType, static_cast<int>(type)));
    return converter;
}

size_t getNumElements(const std::vector<size_t>& dims) {
    size_t count = 1;
    for (size_t extent : dims) count *= extent;
    return count;
}

}  // namespace PythonOrvaneDataArray::detail
