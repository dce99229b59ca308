// Mappings to "dictionary" value objects, and the visitor that writes one converted value into
// element i of a typed keys, values or column array.
#include "convert/to_array/DictionaryConverters.hpp"

#include <complex>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "module/OrvaneDictionary.hpp"
#include "module/support/PythonUtil.hpp"
#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail {

namespace od = brevant::orvanedata;
using PythonUtil::PyObjectWithGuard;
using Visitor = ConvertKeyOrValueToOrvaneByRefVisitor;
using String = od::optional<std::u16string>;

// ---- the key and value visitor ----------------------------------------------------------------

namespace {

Visitor::RetType refusedTarget() {
    raiseError(PyExc_TypeError, UnexpectedTypePassedToVisitor);
    return {};
}

}  // namespace

std::optional<Array> Visitor::convertedValue() const {
    std::optional<Array> converted = converted_ ? converted_ : createODA(value, options);
    if (!isValidArr(converted)) return std::nullopt;
    return converted;
}

void Visitor::checkIndex(const Array& target) const {
    if (index >= target.getNumberOfElements()) throw od::EArrayIndexOutOfRange();
}

template <typename T>
Visitor::RetType Visitor::operator()(od::TypedArray<T> target) const {
    Array written = std::move(target);
    if constexpr (std::is_same_v<T, Array>) {
        checkIndex(written);
        std::optional<Array> converted = convertedValue();
        if (!converted) return {};
        const size_t count = converted->getNumberOfElements();
        od::raw::mutableCellElements(written)[index] = std::move(*converted);
        return {std::move(written), count};
    } else {
        constexpr bool kForEveryValue = std::is_same_v<T, double> || std::is_same_v<T, String>;
        if constexpr (!kForEveryValue) {
            if (!options || !options->getIfOriginatedFromTable()) return refusedTarget();
        }
        checkIndex(written);
        std::optional<Array> converted = convertedValue();
        if (!converted) return {};
        const size_t count = converted->getNumberOfElements();
        // The readers refuse a converted array of another kind, as a view of it would.
        if constexpr (std::is_same_v<T, String>) {
            const std::vector<String>& strings = od::raw::stringElements(*converted);
            if (strings.empty()) return {};
            od::raw::mutableStringElements(written)[index] = strings.front();
        } else {
            const T* first = od::raw::flatData<T>(*converted);
            if (first == nullptr) return {};
            std::memcpy(static_cast<void*>(od::raw::mutableFlatData<T>(written) + index), first, sizeof(T));
        }
        return {std::move(written), count};
    }
}

namespace {

template <typename T>
Visitor::RetType visitAs(Array&& target, const Visitor& visitor) {
    return visitor(od::TypedArray<T>(std::move(target)));
}

}  // namespace

Visitor::RetType applyKeyOrValueVisitor(Array target, const Visitor& visitor) {
    using K = ArrayType;
    switch (target.getType()) {
        case K::LOGICAL: return visitAs<bool>(std::move(target), visitor);
        case K::ORVANE_STRING: return visitAs<String>(std::move(target), visitor);
        case K::DOUBLE: return visitAs<double>(std::move(target), visitor);
        case K::SINGLE: return visitAs<float>(std::move(target), visitor);
        case K::INT8: return visitAs<int8_t>(std::move(target), visitor);
        case K::UINT8: return visitAs<uint8_t>(std::move(target), visitor);
        case K::INT16: return visitAs<int16_t>(std::move(target), visitor);
        case K::UINT16: return visitAs<uint16_t>(std::move(target), visitor);
        case K::INT32: return visitAs<int32_t>(std::move(target), visitor);
        case K::UINT32: return visitAs<uint32_t>(std::move(target), visitor);
        case K::INT64: return visitAs<int64_t>(std::move(target), visitor);
        case K::UINT64: return visitAs<uint64_t>(std::move(target), visitor);
        case K::COMPLEX_DOUBLE: return visitAs<std::complex<double>>(std::move(target), visitor);
        case K::COMPLEX_SINGLE: return visitAs<std::complex<float>>(std::move(target), visitor);
        case K::COMPLEX_INT8: return visitAs<std::complex<int8_t>>(std::move(target), visitor);
        case K::COMPLEX_UINT8: return visitAs<std::complex<uint8_t>>(std::move(target), visitor);
        case K::COMPLEX_INT16: return visitAs<std::complex<int16_t>>(std::move(target), visitor);
        case K::COMPLEX_UINT16: return visitAs<std::complex<uint16_t>>(std::move(target), visitor);
        case K::COMPLEX_INT32: return visitAs<std::complex<int32_t>>(std::move(target), visitor);
        case K::COMPLEX_UINT32: return visitAs<std::complex<uint32_t>>(std::move(target), visitor);
        case K::COMPLEX_INT64: return visitAs<std::complex<int64_t>>(std::move(target), visitor);
        case K::COMPLEX_UINT64: return visitAs<std::complex<uint64_t>>(std::move(target), visitor);
        case K::CELL: return visitAs<Array>(std::move(target), visitor);
        case K::CHAR:
        case K::STRUCT:
        case K::VALUE_OBJECT:
        case K::HANDLE_OBJECT_REF:
        case K::ENUM: return refusedTarget();
        default: throw od::EArrayUnknownDataType(od::sparseTypeName(target.getType()));
    }
}

// ---- the storage rules ------------------------------------------------------------------------

bool isWithinRangeInclusive(ArrayType kind, ArrayType lower, ArrayType upper) noexcept {
    return static_cast<int32_t>(lower) <= static_cast<int32_t>(kind) &&
           static_cast<int32_t>(kind) <= static_cast<int32_t>(upper);
}

bool isArithmeticType(ArrayType kind) noexcept {
    return isWithinRangeInclusive(kind, ArrayType::DOUBLE, ArrayType::COMPLEX_UINT64);
}

bool shouldBeStoredAsCell(const Array& array) noexcept {
    const ArrayType kind = array.getType();
    if (kind == ArrayType::ORVANE_STRING || kind == ArrayType::DOUBLE) return false;
    if (isArithmeticType(kind)) return !array.isEmpty();
    return true;
}

bool shouldBeMarkedCombined(const Array& array) noexcept {
    const ArrayType kind = array.getType();
    if (kind == ArrayType::ORVANE_STRING || kind == ArrayType::DOUBLE || kind == ArrayType::CELL) return true;
    if (isArithmeticType(kind)) return array.isEmpty();
    return false;
}

// ---- the mapping converter --------------------------------------------------------------------

namespace {

constexpr const char* kWhere = " while converting a dictionary to ORVANE";

// Keys and values become string scalars for a str, never char rows.
const std::optional<Options>& optionsWithinDict() {
    static const std::optional<Options> options = [] {
        Options within;
        within.setConvertPyStrToString(true);
        return within;
    }();
    return options;
}

// A converted key or value, valid, or empty with its converter's error set.
std::optional<Array> convertPart(PyObject* obj) {
    std::optional<Array> converted =
        ConvertToOrvaneDataArrayFactory::getConverter(obj).convert(obj, optionsWithinDict());
    if (!isValidArr(converted)) return std::nullopt;
    return converted;
}

// A key of one element takes only a value of one element; any other key takes any value.
bool arrayDimsAreCompatible(size_t keyElements, size_t valueElements) {
    if (keyElements == 1 && valueElements != 1) {
        raiseError(PyExc_ValueError, KeyValueDimsMustMatch);
        return false;
    }
    return true;
}

// Whether a side of one pair is stored as the converted array itself: only an array of exactly one
// element of the kinds that the storage rules keep out of a cell.
bool storedBare(const Array& first) noexcept {
    return !shouldBeStoredAsCell(first) && first.getNumberOfElements() == 1;
}

// The name of an object's type in a message: its key where it has a usable one, else tp_name.
std::string typeNameOf(PyObject* obj) {
    const std::optional<std::string> key = PythonUtil::getTypeKey(obj);
    return key ? *key : getUnqualifiedName(obj);
}

// The n-by-1 "Key" or "Value" of two pairs or more, written element by element through the visitor.
// A homogeneous side whose first element the rules keep out of a cell starts as a typed DOUBLE or
// string array; it becomes a cell of the whole arrays (combined) as soon as an element has other
// than exactly one element. Any other side is a cell from the start, flagged by the rules.
class PairSide {
public:
    PairSide(od::ArrayFactory& factory, size_t count) noexcept : factory_(factory), count_(count) {}

    // False with IndexError (record `unexpected`) for a homogeneous side of an empty SINGLE …
    // COMPLEX_UINT64 first element, which has no typed form here.
    template <size_t N>
    bool start(bool homogeneous, const Array& first, const char* const (&unexpected)[N]) {
        combined_ = !homogeneous || shouldBeMarkedCombined(first);
        const ArrayType kind = first.getType();
        if (!homogeneous || shouldBeStoredAsCell(first)) {
            target_ = factory_.createArray(ArrayType::CELL, {count_, 1});
        } else if (kind == ArrayType::DOUBLE || kind == ArrayType::ORVANE_STRING) {
            target_ = factory_.createArray(kind, {count_, 1});
            typed_ = true;
        } else {
            raiseError(PyExc_IndexError, unexpected);
            return false;
        }
        return true;
    }

    bool put(size_t index, Array converted) {
        if (typed_ && converted.getNumberOfElements() != 1) becomeCell(index);
        Visitor::RetType written =
            applyKeyOrValueVisitor(std::move(target_), Visitor(index, std::move(converted), optionsWithinDict()));
        if (!written.array) return false;
        target_ = std::move(*written.array);
        return true;
    }

    bool combined() const noexcept { return combined_; }
    Array take() noexcept { return std::move(target_); }

private:
    // Elements 0 … written-1 had one element each, of the typed array's kind: each is exactly the
    // 1-by-1 array of the value stored.
    void becomeCell(size_t written) {
        Array cell = factory_.createArray(ArrayType::CELL, {count_, 1});
        std::vector<Array>& cells = od::raw::mutableCellElements(cell);
        if (target_.getType() == ArrayType::DOUBLE) {
            const double* values = od::raw::flatData<double>(target_);
            for (size_t i = 0; i < written; ++i) cells[i] = factory_.createFlatScalar(values[i]);
        } else {
            const std::vector<String>& strings = od::raw::stringElements(target_);
            for (size_t i = 0; i < written; ++i) {
                cells[i] = strings[i] ? Array(factory_.createStringScalar(*strings[i]))
                                      : factory_.createArray(ArrayType::ORVANE_STRING, {1, 1});
            }
        }
        target_ = std::move(cell);
        typed_ = false;
        combined_ = true;
    }

    od::ArrayFactory& factory_;
    size_t count_;
    Array target_;
    bool typed_ = false;
    bool combined_ = false;
};

// The state of one conversion: the registered converter makes one per call, so nested and
// interleaved conversions never share it, and nothing stays held once the call returns.
class MappingConversion {
public:
    std::optional<Array> run(PyObject* obj);

private:
    bool setSource(PyObject* obj);
    bool mergeChainMap(PyObject* chainMap);
    bool setNumItems();
    bool takePairs();
    using Side = PyObjectWithGuard DictPairs::value_type::*;
    bool homogeneous(Side side) const;
    Array onePair(Array key, Array value);
    Array configured(bool keyCombined, bool valueCombined, Array keys, Array values);
    Array unconfigured();
    Array flag(bool value) { return factory_.createFlatScalar(value); }
    Array version() { return factory_.createFlatScalar(static_cast<uint64_t>(1)); }

    od::standalone::ClientArrayFactory factory_;
    PyObjectWithGuard source_;  // the dict whose pairs are converted (or, refused, what stands for one)
    Py_ssize_t numItems_ = 0;
    DictPairs pairs_;           // held for the whole conversion, whatever the values' code does
};

std::optional<Array> MappingConversion::run(PyObject* obj) {
    // A dictionary holding itself, directly or through others, ends in RecursionError.
    PythonUtil::RecursionGuard depth(kWhere);
    if (!depth.entered()) return std::nullopt;
    if (!setSource(obj) || !setNumItems()) return std::nullopt;

    od::ValueObjectArray object =
        factory_.createValueObjectScalar(factory_.createClassInfo(od::OrvaneClassIdentifier("dictionary")));
    auto withData = [&object](Array data) -> std::optional<Array> {
        object[static_cast<size_t>(0)]["data"] = std::move(data);
        return Array(std::move(object));
    };
    if (numItems_ == 0) return withData(unconfigured());
    if (!takePairs()) return std::nullopt;

    std::optional<Array> firstKey = convertPart(pairs_[0].first.get());
    if (!firstKey) return std::nullopt;
    std::optional<Array> firstValue = convertPart(pairs_[0].second.get());
    if (!firstValue) return std::nullopt;
    if (!arrayDimsAreCompatible(firstKey->getNumberOfElements(), firstValue->getNumberOfElements()))
        return std::nullopt;
    const size_t count = pairs_.size();
    if (count == 1) return withData(onePair(std::move(*firstKey), std::move(*firstValue)));

    PairSide keys(factory_, count);
    PairSide values(factory_, count);
    if (!keys.start(homogeneous(&DictPairs::value_type::first), *firstKey, UnexpectedKey) ||
        !values.start(homogeneous(&DictPairs::value_type::second), *firstValue, UnexpectedValue))
        return std::nullopt;
    if (!keys.put(0, std::move(*firstKey)) || !values.put(0, std::move(*firstValue))) return std::nullopt;
    for (size_t i = 1; i < count; ++i) {
        std::optional<Array> key = convertPart(pairs_[i].first.get());
        if (!key) return std::nullopt;
        std::optional<Array> value = convertPart(pairs_[i].second.get());
        if (!value) return std::nullopt;
        if (!arrayDimsAreCompatible(key->getNumberOfElements(), value->getNumberOfElements())) return std::nullopt;
        if (!keys.put(i, std::move(*key)) || !values.put(i, std::move(*value))) return std::nullopt;
    }
    const bool keyCombined = keys.combined();
    const bool valueCombined = values.combined();
    return withData(configured(keyCombined, valueCombined, keys.take(), values.take()));
}

bool MappingConversion::setSource(PyObject* obj) {
    if (obj == nullptr) return false;
    if (getUnqualifiedName(obj) == "ChainMap") return mergeChainMap(obj);
    DictSource from = getDictPtr(obj);
    if (!from.dict) {
        // Also in place of what getDictPtr raised.
        raiseError(PyExc_IndexError, NullNotSupported);
        return false;
    }
    source_ = from.dict.owned ? std::move(from.dict) : PythonUtil::newReference(from.dict.get());
    return true;
}

// The maps merged first to last, an earlier map's value winning: the first map's keys in its
// order, then the keys each later map adds.
bool MappingConversion::mergeChainMap(PyObject* chainMap) {
    PyObjectWithGuard maps = PythonUtil::PyObjectGuardGetter::getAttrString(chainMap, "maps", true);
    if (!maps) {
        // A missing attribute is reported as such; what the attribute's own code raised stands.
        if (PyErr_ExceptionMatches(PyExc_AttributeError)) raiseError(PyExc_IndexError, AttributeNotRetrieved, "maps");
        return false;
    }
    const Py_ssize_t length = PyList_Check(maps.get()) ? PyList_Size(maps.get()) : -1;
    if (length < 1) {
        raiseError(PyExc_IndexError, ChainMapLengthUnexpected, static_cast<int64_t>(length));
        return false;
    }
    PyObjectWithGuard merged = PyObjectWithGuard::steal(PyDict_New());
    if (!merged) return false;
    for (Py_ssize_t i = 0; i < length; ++i) {
        // A map's own keys() may change the list: each is held, and a shortened list ends the merge.
        PyObjectWithGuard map = PythonUtil::newReference(PyList_GetItem(maps.get(), i));
        if (!map || PyDict_Merge(merged.get(), map.get(), 0) != 0) return false;
    }
    source_ = std::move(merged);
    return true;
}

bool MappingConversion::setNumItems() {
    PyObject* held = source_.get();
    Py_ssize_t count = 0;
    if (PyDict_Check(held)) {
        count = PyDict_Size(held);
    } else if (PyList_Check(held) || PyTuple_Check(held)) {
        count = PySequence_Size(held);
    } else if (PyMapping_Check(held)) {
        count = PyMapping_Size(held);
    } else {
        // Only a UserDict's "data" can be of no such kind.
        raiseError(PyExc_IndexError, TypeNotConvertibleToORVANEDictionary, getUnqualifiedName(held));
        return false;
    }
    if (count < 0) {
        raiseError(PyExc_IndexError, InvalidNumberOfElements, static_cast<int64_t>(count));
        return false;
    }
    numItems_ = count;
    return true;
}

bool MappingConversion::takePairs() {
    PyObject* held = source_.get();
    // Only dicts are walked: another mapping or a sequence with items ends here.
    if (!PyDict_Check(held)) {
        raiseError(PyExc_IndexError, CannotIterateOverType, typeNameOf(held));
        return false;
    }
    pairs_ = snapshotPairs(held);
    if (pairs_.empty()) {
        raiseError(PyExc_IndexError, CannotIterateOverDictionary);
        return false;
    }
    return true;
}

// Whether every key (or value) is of the first one's Python type or a subtype; kinds are not compared.
bool MappingConversion::homogeneous(Side side) const {
    PyTypeObject* firstType = Py_TYPE((pairs_.front().*side).get());
    for (size_t i = 1; i < pairs_.size(); ++i) {
        if (!PyObject_TypeCheck((pairs_[i].*side).get(), firstType)) return false;
    }
    return true;
}

Array MappingConversion::onePair(Array key, Array value) {
    const bool keyCombined = shouldBeMarkedCombined(key);
    const bool valueCombined = shouldBeMarkedCombined(value);
    // A side kept out of a cell by the rules but of other than one element is a cell all the same;
    // the rules mark every such kind combined.
    auto stored = [this](Array part) {
        return storedBare(part) ? part : Array(factory_.createCellArray({1, 1}, part));
    };
    return configured(keyCombined, valueCombined, stored(std::move(key)), stored(std::move(value)));
}

Array MappingConversion::configured(bool keyCombined, bool valueCombined, Array keys, Array values) {
    std::vector<Array> fields;
    fields.reserve(5);
    fields.push_back(version());
    fields.push_back(flag(keyCombined));
    fields.push_back(flag(valueCombined));
    fields.push_back(std::move(keys));
    fields.push_back(std::move(values));
    return factory_.createStructFromValues({1, 1}, {"Version", "IsKeyCombined", "IsValueCombined", "Key", "Value"},
                                           std::move(fields));
}

Array MappingConversion::unconfigured() {
    std::vector<Array> fields;
    fields.reserve(2);
    fields.push_back(version());
    fields.push_back(flag(true));
    return factory_.createStructFromValues({1, 1}, {"Version", "Unconfigured"}, std::move(fields));
}

}  // namespace

std::optional<Array> PyDictionaryToDictionary::convert(PyObject* obj, const std::optional<Options>&) {
    return MappingConversion().run(obj);
}

}  // namespace PythonOrvaneDataArray::detail
