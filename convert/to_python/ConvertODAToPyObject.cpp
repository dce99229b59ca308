// The converter base and the factory's table of converters by kind and shape.
#include "convert/to_python/ConvertODAToPyObject.hpp"

#include <memory>

#include "convert/to_python/ContainerConverters.hpp"
#include "convert/to_python/ObjectConverters.hpp"
#include "convert/to_python/PackageArrayConverters.hpp"
#include "convert/to_python/ScalarConverters.hpp"
#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail {

ConvertODAToPyObject::~ConvertODAToPyObject() = default;

namespace {

// Returns the base pointer type, so that converters of different classes fit the same Row columns.
template <typename Converter>
std::shared_ptr<ConvertODAToPyObject> make() {
    return std::make_shared<Converter>();
}

}  // namespace

// Builds the list that table() hands to ConverterTable. A new kind needs a row here, or
// getConverter refuses it with TypeError.
ConvertODAToPyObjectFactory::Table::Entries ConvertODAToPyObjectFactory::entries() {
    using T = ArrayType;
    // Kinds without an entry in a column are refused for that shape; every entry is its own instance.
    struct Row {
        ArrayType kind;
        // Used for one element, or for any count when getConverter is called with forceScalar.
        std::shared_ptr<ConvertODAToPyObject> scalar;
        // Used for every other count, zero included.
        std::shared_ptr<ConvertODAToPyObject> matrix;
    };
    // CHAR, CELL, STRUCT and the object kinds name the same class in both columns, so these
    // converters must handle every element count themselves. A struct of 3 elements, for example,
    // reaches StructToPyDict and is refused there with ValueError, not here. Each complex kind
    // uses the same converter classes as its real counterpart.
    const Row rows[] = {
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
        {T::VALUE_OBJECT, make<OrvaneObjectToPyObject>(), make<OrvaneObjectToPyObject>()},
        {T::HANDLE_OBJECT_REF, make<OrvaneObjectToPyObject>(), make<OrvaneObjectToPyObject>()},
    };
    Table::Entries entries;
    for (const Row& row : rows) {
        // A row may leave a column null; no entry is made for it, and find later returns null for
        // that shape.
        if (row.scalar) entries.push_back({{row.kind, ArrayShape::Scalar}, row.scalar});
        if (row.matrix) entries.push_back({{row.kind, ArrayShape::Matrix}, row.matrix});
    }
    return entries;
}

// Stores bare pointers taken from the map's shared_ptrs, so the map must keep its converters alive
// as long as this index is used.
void ConvertersByKind::build(const std::map<ConverterKey, std::shared_ptr<ConvertODAToPyObject>>& map) {
    for (const auto& [key, converter] : map) {
        const auto code = static_cast<size_t>(key.kind);
        // A code past the array's end is skipped here, and find gives null for it.
        if (code < brevant::orvanedata::kArrayTypeCodes) byKind_[static_cast<int>(key.shape)][code] = converter.get();
    }
}

// Null means either a code outside the array or a kind without a converter for this shape;
// getConverter turns both into the same TypeError.
const ConvertODAToPyObject* ConvertersByKind::find(ArrayType kind, ArrayShape shape) const noexcept {
    // Through uint32_t a negative code turns into a large positive one: -1 becomes 4294967295, so
    // a single upper bound check covers both ends.
    const auto code = static_cast<size_t>(static_cast<uint32_t>(kind));
    return code < brevant::orvanedata::kArrayTypeCodes ? byKind_[static_cast<int>(shape)][code] : nullptr;
}

// The local static is constructed on the first call, once even when threads race for it, and later
// calls return the same table.
ConvertODAToPyObjectFactory::Table& ConvertODAToPyObjectFactory::table() {
    static Table converters(&ConvertODAToPyObjectFactory::entries);
    return converters;
}

const ConvertODAToPyObject* ConvertODAToPyObjectFactory::getConverter(const Array& array, bool forceScalar) {
    // Every route to a converter passes here, so sparse arrays are refused in this one place.
    if (array.isSparse()) return raiseError(PyExc_TypeError, SparseNotSupported);
    const ArrayType kind = array.getType();
    // The condition reads as (forceScalar || count == 1). A 1-by-1 array is Scalar, while 0 or 5
    // elements give Matrix; with forceScalar even an empty array gets the scalar converter, which
    // must then deal with having no element.
    const ArrayShape shape = forceScalar || array.getNumberOfElements() == 1 ? ArrayShape::Scalar : ArrayShape::Matrix;
    const ConvertODAToPyObject* converter = table().index().find(kind, shape);
    // The message carries the numeric kind code, and the null returned leaves the exception
    // pending for the caller to pass on.
    if (converter == nullptr) return raiseError(PyExc_TypeError, UnsupportedOrvaneType, static_cast<int>(kind));
    return converter;
}

// Dimensions {2, 3, 4} give 24, and a single zero extent makes the result 0. The date-time
// converters compare the result with 1 to choose between one Python value and a numpy array.
size_t getNumElements(const std::vector<size_t>& dims) {
    size_t count = 1;
    for (size_t extent : dims) count *= extent;
    return count;
}

}  // namespace PythonOrvaneDataArray::detail
