// Python, pandas and numpy date-times and time spans to the engine's "datetime" and "duration"
// value objects.
#include "convert/to_array/DateTimeConverters.hpp"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "convert/common/DateTimeArithmetic.hpp"
#include "convert/common/DateTimeText.hpp"
#include "convert/to_array/BufferConverters.hpp"
#include "convert/to_array/ScalarConverters.hpp"
#include "module/support/Libraries.hpp"
#include "module/support/MessageLimits.hpp"
#include "module/support/PythonUtil.hpp"
#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail {

namespace {

namespace od = brevant::orvanedata;
using od::OrvaneClassIdentifier;
using od::OrvanePropertyIdentifier;
using PythonUtil::Libraries;
using PythonUtil::Library;
using PythonUtil::PyObjectGuardGetter;
using PythonUtil::PyObjectWithGuard;
using Strings = std::vector<od::optional<std::u16string>>;

// The class and property identifiers of the two layouts, made once per process.
struct DatetimeLayout {
    OrvaneClassIdentifier datetimeClass{"datetime"};
    OrvanePropertyIdentifier timeZone{"TimeZone"};
    OrvanePropertyIdentifier year{"Year"};
    OrvanePropertyIdentifier month{"Month"};
    OrvanePropertyIdentifier day{"Day"};
    OrvanePropertyIdentifier hour{"Hour"};
    OrvanePropertyIdentifier minute{"Minute"};
    OrvanePropertyIdentifier second{"Second"};
    OrvanePropertyIdentifier dateString{"DateString"};
    std::vector<OrvanePropertyIdentifier> arrayProperties{timeZone};
    std::vector<OrvanePropertyIdentifier> componentProperties{year, month, day, hour, minute, second};
    std::vector<OrvanePropertyIdentifier> stringProperties{dateString};
};

struct DurationLayout {
    OrvaneClassIdentifier durationClass{"duration"};
    OrvanePropertyIdentifier millis{"millis"};
    std::vector<OrvanePropertyIdentifier> properties{millis};
};

const DatetimeLayout& datetimeLayout() {
    static const DatetimeLayout layout;
    return layout;
}

const DurationLayout& durationLayout() {
    static const DurationLayout layout;
    return layout;
}

// Property `id` of the object's only element.
void setElementProperty(ValueObjectArray& object, const OrvanePropertyIdentifier& id, const Array& value) {
    object[size_t{0}][id] = value;
}

// The 1-by-1 "datetime" of the strings form holding `dateStrings`.
Array datetimeOfStrings(ClientArrayFactory& factory, const Array& dateStrings) {
    const DatetimeLayout& layout = datetimeLayout();
    ValueObjectArray object = factory.createValueObjectScalar(layout.datetimeClass, layout.stringProperties);
    setElementProperty(object, layout.dateString, dateStrings);
    return std::move(object);
}

// The 1-by-1 "duration" holding `millis`.
Array durationOf(ClientArrayFactory& factory, const Array& millis) {
    const DurationLayout& layout = durationLayout();
    ValueObjectArray object = factory.createValueObjectScalar(layout.durationClass, layout.properties);
    setElementProperty(object, layout.millis, millis);
    return std::move(object);
}

// obj.name(text): the numpy calls that take a unit or dtype name.
PyObjectWithGuard callWithText(PyObject* obj, const char* name, const char* text) {
    return PythonUtil::callMethod(obj, name, {PythonUtil::pyText(text).get()});
}

// The key of a ZoneInfo zone as UTF-16 text: none when it is missing, None, empty or not text.
struct ZoneKey {
    bool failed = false;  // reading it raised; the exception is pending
    std::optional<std::u16string> text;
};

ZoneKey zoneKeyOf(PyObject* zone) {
    ZoneKey result;
    const PyObjectWithGuard key = PyObjectGuardGetter::getAttrString(zone, "key", false);
    if (!key) {
        result.failed = PyErr_Occurred() != nullptr;
        return result;
    }
    if (!PyUnicode_Check(key.get())) return result;
    result.text = convertPyStrToUstring(key.get());
    if (!result.text) PyErr_Clear();  // a lone surrogate: no text a zone could be looked up by
    if (result.text && result.text->empty()) result.text.reset();
    return result;
}

// The value's own UTC offset as "+hh:mm:ss", through its utcoffset().
std::optional<std::string> utcOffsetOf(PyObject* dateTime) {
    const PyObjectWithGuard offset = PyObjectGuardGetter::callMethodNoArgs(dateTime, "utcoffset");
    if (!offset) return std::nullopt;
    const std::optional<int64_t> milliseconds = PyTimedeltaToDuration::convertToMilliseconds(offset.get());
    if (!milliseconds) return std::nullopt;
    return datetime_math::utcOffsetText(*milliseconds);
}

// The unit of a numpy datetime64 or timedelta64 dtype, as numpy.datetime_data tells it: ("ns", 1),
// ("s", 10), ("generic", 1). No unit for a name numpy may add one day.
struct NumpyUnit {
    std::optional<datetime_math::DateTimeUnit> unit;
    int64_t multiplier = 1;
};

std::optional<NumpyUnit> unitOf(PyObject* dtype) {
    const PyObjectWithGuard unitAndCount =
        PythonUtil::call(Libraries::attribute(Library::Numpy, "datetime_data"), {dtype});
    if (!unitAndCount) return std::nullopt;
    if (!PyTuple_Check(unitAndCount.get()) || PyTuple_Size(unitAndCount.get()) != 2) {
        return raiseError(PyExc_TypeError, text::NumpyResultUnexpected, "datetime_data");
    }
    const std::optional<std::string> name = convertPyStrToString(PyTuple_GetItem(unitAndCount.get(), 0));
    if (!name) return std::nullopt;
    const long long multiplier = PyLong_AsLongLong(PyTuple_GetItem(unitAndCount.get(), 1));
    if (multiplier == -1 && PyErr_Occurred() != nullptr) return std::nullopt;
    return NumpyUnit{datetime_math::dateTimeUnitFromName(*name), static_cast<int64_t>(multiplier)};
}

// Each element's text as numpy's datetime_as_string gives it, for what has no text of its own: a
// generic count other than not-a-time, which numpy refuses in the same words in every version.
// The array is made native first, since that function misreads swapped bytes.
std::optional<Strings> textsFromNumpy(PyObject* ints, PyObject* dtype, size_t count) {
    const PyObjectWithGuard native = callWithText(dtype, "newbyteorder", "=");
    const PyObjectWithGuard values = PythonUtil::callMethod(ints, "view", {native.get()});
    if (!values) return std::nullopt;
    const PyObjectWithGuard texts =
        PythonUtil::call(Libraries::attribute(Library::Numpy, "datetime_as_string"), {values.get()});
    const PyObjectWithGuard list = PythonUtil::callMethod(texts.get(), "tolist", {});
    if (!list) return std::nullopt;
    if (!PyList_Check(list.get()) || static_cast<size_t>(PyList_Size(list.get())) != count) {
        return raiseError(PyExc_TypeError, text::NumpyResultUnexpected, "datetime_as_string");
    }
    Strings out(count);
    for (size_t i = 0; i < count; ++i) {
        std::optional<std::u16string> text = convertPyStrToUstring(PyList_GetItem(list.get(), static_cast<Py_ssize_t>(i)));
        if (!text) return std::nullopt;
        out[i] = std::move(*text);
    }
    return out;
}

// The text of every element of a flattened datetime64 array, in its order.
std::optional<Strings> datetime64Texts(PyObject* flattened, size_t count) {
    const PyObjectWithGuard dtype = PyObjectGuardGetter::getAttrString(flattened, "dtype", true);
    if (!dtype) return std::nullopt;
    const std::optional<NumpyUnit> unit = unitOf(dtype.get());
    if (!unit) return std::nullopt;
    // The counts in native order, not-a-time as the smallest int64, read in place.
    const PyObjectWithGuard ints = callWithText(flattened, "astype", "int64");
    if (!ints) return std::nullopt;
    const PythonUtil::BufferView view(ints.get(), PyBUF_C_CONTIGUOUS | PyBUF_FORMAT);
    if (!view) return std::nullopt;
    if (!view.holdsNativeInt64() || static_cast<size_t>(view.size()) != count * sizeof(int64_t)) {
        return raiseError(PyExc_TypeError, text::NumpyResultUnexpected, "ndarray.astype");
    }
    const auto* counts = static_cast<const int64_t*>(view.data());

    Strings texts(count);
    for (size_t i = 0; i < count; ++i) {
        if (counts[i] == datetime_math::kNotATime) {
            texts[i] = std::u16string(u"NaT");
            continue;
        }
        // Generic counts hold nothing but not-a-time in practice; numpy refuses any other.
        std::u16string text;
        if (!unit->unit || !datetime_math::appendDatetime64Text(counts[i], *unit->unit, unit->multiplier, text)) {
            return textsFromNumpy(ints.get(), dtype.get(), count);
        }
        texts[i] = std::move(text);
    }
    return texts;
}

// The least that one element takes of a parameters message: a date text is a string element of
// three UTF-16 units or more ("NaT", or a year of four digits) inside two field headers, a time
// span one double of milliseconds.
constexpr size_t kLeastDateTextBytes = 2 + 2 + 3 * sizeof(char16_t);
constexpr size_t kLeastTimeSpanBytes = sizeof(double);

// Whether the numpy array's element count, read before numpy copies or converts anything, fits a
// parameters message: a broadcast array describes billions of elements in a few bytes, whose texts
// or milliseconds would be made in full only to be refused. False with the exception pending (the
// message's refusal, or what the array's own "size" raised); a count that cannot be read is left to
// the conversion.
bool fitsParametersMessage(PyObject* obj, size_t leastBytesPerElement) {
    const PyObjectWithGuard size = PyObjectGuardGetter::getAttrString(obj, "size", false);
    if (!size) return PyErr_Occurred() == nullptr;
    const Py_ssize_t count = PyLong_Check(size.get()) ? PyLong_AsSsize_t(size.get()) : -1;
    if (count < 0) {
        PyErr_Clear();
        return true;
    }
    if (static_cast<size_t>(count) <= kMaxMessageBytes / leastBytesPerElement) return true;
    raiseError(PyExc_ValueError, text::ParamsNotSerialized);
    return false;
}

// Whether obj is a scalar of numpy's own datetime64 type (not merely an object under its key).
bool isNumpyDatetime64(PyObject* obj) {
    if (Libraries::module(Library::Numpy, false) == nullptr) return false;
    PyObject* type = Libraries::attribute(Library::Numpy, "datetime64");
    const int is = type != nullptr ? PyObject_IsInstance(obj, type) : -1;
    if (is < 0) PyErr_Clear();
    return is == 1;
}

// Visits the items of a strided buffer in column-major order (first index fastest), the order of
// the engine's arrays, until visit returns false; false then.
template <typename Visit>
bool forEachColumnMajor(const PythonUtil::BufferView& view, Visit&& visit) {
    const int ndim = view.ndim();
    const auto* column = static_cast<const unsigned char*>(view.data());
    if (ndim == 0) return visit(column);
    for (int k = 0; k < ndim; ++k) {
        if (view.shape(k) == 0) return true;
    }
    std::vector<Py_ssize_t> index(static_cast<size_t>(ndim), 0);
    for (;;) {
        const unsigned char* item = column;
        for (Py_ssize_t i = 0; i < view.shape(0); ++i, item += view.stride(0)) {
            if (!visit(item)) return false;
        }
        int k = 1;
        for (; k < ndim; ++k) {
            column += view.stride(k);
            if (++index[static_cast<size_t>(k)] < view.shape(k)) break;
            column -= view.stride(k) * view.shape(k);
            index[static_cast<size_t>(k)] = 0;
        }
        if (k == ndim) return true;
    }
}

// The DOUBLE array of milliseconds (NaN for not-a-time) of timedelta64 data, as numpy's
// astype("timedelta64[ms]") counts them but exact in every numpy version, written in C++ in one
// pass with the dimensions and element order the array package gives a float64 array of that
// shape. Milliseconds beyond what timedelta64[ms] holds raise OverflowError (failed set): numpy
// before 2.6 wraps them, 2.6 refuses them. Empty without an error for an object that only
// imitates numpy, which numpy's own calls then convert.
std::optional<Array> millisecondsWrittenInCpp(PyObject* obj, bool& failed) {
    failed = false;
    PyObject* asarray = Libraries::attribute(Library::Numpy, "asarray");
    if (asarray == nullptr) {
        failed = true;
        return std::nullopt;
    }
    const auto notHere = [] {
        PyErr_Clear();
        return std::nullopt;
    };
    const PyObjectWithGuard arr = PythonUtil::call(asarray, {obj});
    if (!arr || numPyDtypeKindAsChar(arr.get()) != 'm') return notHere();
    const PyObjectWithGuard dtype = PyObjectGuardGetter::getAttrString(arr.get(), "dtype", false);
    const PyObjectWithGuard nativeFlag =
        dtype ? PyObjectGuardGetter::getAttrString(dtype.get(), "isnative", false) : PyObjectWithGuard();
    const int native = nativeFlag ? PyObject_IsTrue(nativeFlag.get()) : -1;
    if (native < 0) return notHere();
    const std::optional<NumpyUnit> unit = unitOf(dtype.get());
    const std::optional<datetime_math::TimedeltaToMilliseconds> toMilliseconds =
        unit && unit->unit ? datetime_math::TimedeltaToMilliseconds::forUnit(*unit->unit, unit->multiplier)
                           : std::nullopt;
    if (!toMilliseconds) return notHere();

    // Same item size, so the view keeps every stride (and the byte order) of the array.
    const PyObjectWithGuard ints = callWithText(arr.get(), "view", "int64");
    if (!ints) return notHere();
    const PythonUtil::BufferView view(ints.get(), PyBUF_RECORDS_RO);
    if (!view.holdsNativeInt64()) return notHere();
    std::vector<size_t> dims;
    for (int k = 0; k < view.ndim(); ++k) dims.push_back(static_cast<size_t>(view.shape(k)));

    ClientArrayFactory factory;
    Array millis = factory.createArrayForFilling<double>(std::move(dims));
    double* out = brevant::orvanedata::raw::mutableFlatData<double>(millis);
    const double notANumber = std::nan("");
    const bool swapped = native == 0;
    const bool written = toMilliseconds->withConverter([&](const auto& convert) {
        return forEachColumnMajor(view, [&](const unsigned char* item) {
            uint64_t bits = 0;
            std::memcpy(&bits, item, sizeof bits);
            const auto count = static_cast<int64_t>(swapped ? __builtin_bswap64(bits) : bits);
            if (count == datetime_math::kNotATime) {
                *out++ = notANumber;
                return true;
            }
            const std::optional<int64_t> ms = convert(count);
            if (!ms) return false;
            *out++ = static_cast<double>(*ms);
            return true;
        });
    });
    if (!written) {
        failed = true;
        return raiseError(PyExc_OverflowError, text::DateTimeOutOfRange);
    }
    return millis;
}

}  // namespace

std::optional<int64_t> getIntegerValueFromPythonObjectProperty(PyObject* obj, const char* name) {
    if (obj == nullptr || name == nullptr || *name == '\0') return std::nullopt;
    const PyObjectWithGuard attribute = PyObjectGuardGetter::getAttrString(obj, name, false);
    if (!attribute) {
        // An error raised by the attribute's own code is the failure to report as it is.
        if (PyErr_Occurred() != nullptr) return std::nullopt;
        return raiseError(PyExc_IndexError, AttributeNotRetrieved, name);
    }
    const long long value = PyLong_AsLongLong(attribute.get());
    if (value == -1 && PyErr_Occurred() != nullptr) return std::nullopt;
    return static_cast<int64_t>(value);
}

bool setOneToOneIntegerProperty(ClientArrayFactory& factory, PyObject* obj, ValueObjectArray& object,
                                const char* propertyName, const char* attributeName) {
    const std::optional<int64_t> value = getIntegerValueFromPythonObjectProperty(obj, attributeName);
    if (!value) return false;
    setElementProperty(object, OrvanePropertyIdentifier(propertyName), factory.createScalar(*value));
    return true;
}

bool PyDatetimeToDatetime::setTimeZoneProperty(ClientArrayFactory& factory, PyObject* dateTime,
                                               ValueObjectArray& object) {
    const OrvanePropertyIdentifier& timeZone = datetimeLayout().timeZone;
    const PyObjectWithGuard zone = PyObjectGuardGetter::getAttrString(dateTime, "tzinfo", true);
    if (!zone) return false;
    const std::optional<std::string> key = PythonUtil::getTypeKey(zone.get());
    if (!key) return false;

    if (*key == "NoneType") {
        object[timeZone] = factory.createScalar(std::u16string());
        return true;
    }
    if (*key == "zoneinfo.ZoneInfo") {
        const ZoneKey zoneKey = zoneKeyOf(zone.get());
        if (zoneKey.failed) return false;
        if (zoneKey.text) {
            object[timeZone] = factory.createScalar(*zoneKey.text);
            return true;
        }
        // A zone made from a file without a key has no name the engine could look up: its offset
        // at this instant keeps the instant.
    } else if (*key != "datetime.timezone") {
        raiseError(PyExc_TypeError, UnexpectedTimeZoneTypeAsStr, *key);
        return false;
    }
    const std::optional<std::string> offset = utcOffsetOf(dateTime);
    if (!offset) return false;
    object[timeZone] = factory.createScalar(*offset);
    return true;
}

bool PyDatetimeToDatetime::setSeconds(ClientArrayFactory& factory, PyObject* dateTime, ValueObjectArray& object) {
    const std::optional<int64_t> second = getIntegerValueFromPythonObjectProperty(dateTime, "second");
    if (!second) return false;
    const std::optional<int64_t> microsecond = getIntegerValueFromPythonObjectProperty(dateTime, "microsecond");
    if (!microsecond) return false;
    const double seconds = static_cast<double>(*microsecond) / 1000000.0 + static_cast<double>(*second);
    setElementProperty(object, datetimeLayout().second, factory.createScalar(seconds));
    return true;
}

std::optional<Array> PyDatetimeToDatetime::convert(PyObject* obj, const std::optional<Options>&) {
    if (obj == nullptr) return std::nullopt;
    const DatetimeLayout& layout = datetimeLayout();
    ClientArrayFactory factory;
    ValueObjectArray object = factory.createValueObjectScalar(
        factory.createClassInfo(layout.datetimeClass, layout.arrayProperties, layout.componentProperties));
    // The time zone first, so that its failure is the one reported.
    if (!setTimeZoneProperty(factory, obj, object)) return std::nullopt;
    const std::pair<const char*, const char*> components[] = {
        {"Year", "year"}, {"Month", "month"}, {"Day", "day"}, {"Hour", "hour"}, {"Minute", "minute"}};
    for (const auto& [property, attribute] : components) {
        if (!setOneToOneIntegerProperty(factory, obj, object, property, attribute)) return std::nullopt;
    }
    if (!setSeconds(factory, obj, object)) return std::nullopt;
    return Array(std::move(object));
}

std::optional<Array> PyNumpyDatetime64ScalarToDatetime::convert(PyObject* obj, const std::optional<Options>&) {
    if (obj == nullptr) return std::nullopt;
    if (isNumpyDatetime64(obj)) {
        // Written like an array element: numpy's own __str__ wraps far values around before 2.6
        // and refuses them from 2.6 on.
        const PyObjectWithGuard element = PythonUtil::call(Libraries::attribute(Library::Numpy, "asarray"), {obj});
        if (!element) return std::nullopt;
        std::optional<Strings> texts = datetime64Texts(element.get(), 1);
        if (!texts) return std::nullopt;
        ClientArrayFactory factory;
        return datetimeOfStrings(factory, factory.createScalar(*(*texts)[0]));
    }
    // Anything else under the key: its own text.
    const PyObjectWithGuard text = PyObjectGuardGetter::callMethodNoArgs(obj, "__str__");
    if (!text) return std::nullopt;
    const std::optional<std::u16string> units = convertPyStrToUstring(text.get());
    if (!units) return std::nullopt;
    ClientArrayFactory factory;
    return datetimeOfStrings(factory, factory.createScalar(*units));
}

std::optional<Array> PyNumpyDatetime64ArrayToDatetime::convert(PyObject* obj, const std::optional<Options>&) {
    if (obj == nullptr) return std::nullopt;
    if (!fitsParametersMessage(obj, kLeastDateTextBytes)) return std::nullopt;
    FlattenedNumPyArrayInfo info = getFlattenedNumPyArrayInfo(obj);
    const PyObjectWithGuard flattened = PyObjectWithGuard::steal(info.flattened);
    if (!flattened) return raisedAlready();
    std::optional<Strings> texts = datetime64Texts(flattened.get(), info.numberOfElements);
    if (!texts) return std::nullopt;
    ClientArrayFactory factory;
    return datetimeOfStrings(factory, factory.createStringArrayFromElements(std::move(info.dims), std::move(*texts)));
}

std::optional<int64_t> PyTimedeltaToDuration::convertToMilliseconds(PyObject* timeSpan) {
    if (timeSpan == nullptr) return std::nullopt;
    const std::optional<int64_t> days = getIntegerValueFromPythonObjectProperty(timeSpan, "days");
    if (!days) return std::nullopt;
    const std::optional<int64_t> seconds = getIntegerValueFromPythonObjectProperty(timeSpan, "seconds");
    if (!seconds) return std::nullopt;
    const std::optional<int64_t> microseconds = getIntegerValueFromPythonObjectProperty(timeSpan, "microseconds");
    if (!microseconds) return std::nullopt;
    const std::optional<int64_t> milliseconds = datetime_math::timeSpanMilliseconds(*days, *seconds, *microseconds);
    if (!milliseconds) return raiseError(PyExc_OverflowError, text::DateTimeOutOfRange);
    return milliseconds;
}

std::optional<Array> PyTimedeltaToDuration::convert(PyObject* obj, const std::optional<Options>&) {
    if (obj == nullptr) return std::nullopt;
    const std::optional<int64_t> milliseconds = convertToMilliseconds(obj);
    if (!milliseconds) return std::nullopt;
    ClientArrayFactory factory;
    return durationOf(factory, factory.createScalar(static_cast<double>(*milliseconds)));
}

std::optional<Array> convertTimedelta64ToFloat(PyObject* obj) {
    if (obj == nullptr) return std::nullopt;
    bool failed = false;
    std::optional<Array> written = millisecondsWrittenInCpp(obj, failed);
    if (written || failed) return written;
    PyObject* asarray = Libraries::attribute(Library::Numpy, "asarray");
    PyObject* isnat = asarray != nullptr ? Libraries::attribute(Library::Numpy, "isnat") : nullptr;
    PyObject* copyto = isnat != nullptr ? Libraries::attribute(Library::Numpy, "copyto") : nullptr;
    if (copyto == nullptr) return std::nullopt;
    // What an object that only imitates numpy makes of these calls is its own.
    const PyObjectWithGuard milliseconds = callWithText(obj, "astype", "timedelta64[ms]");
    if (!milliseconds) return std::nullopt;
    const PyObjectWithGuard counts = PythonUtil::call(asarray, {milliseconds.get()});
    if (!counts) return std::nullopt;
    const PyObjectWithGuard floats = callWithText(counts.get(), "astype", "float64");
    if (!floats) return std::nullopt;
    // Not-a-time would otherwise arrive as the smallest int64 in floating point.
    const PyObjectWithGuard missing = PythonUtil::call(isnat, {counts.get()});
    const PyObjectWithGuard nan = PyObjectWithGuard::steal(missing ? PyFloat_FromDouble(std::nan("")) : nullptr);
    const PyObjectWithGuard where = PythonUtil::keywords({{"where", missing.get()}});
    if (!nan || !where) return std::nullopt;
    if (!PythonUtil::call(copyto, {floats.get(), nan.get()}, where.get())) return std::nullopt;
    return convertBufferToODA(floats.get(), std::nullopt);
}

std::optional<Array> PyNumpyTimedelta64ToDuration::convert(PyObject* obj, const std::optional<Options>&) {
    if (obj == nullptr) return std::nullopt;
    if (!fitsParametersMessage(obj, kLeastTimeSpanBytes)) return std::nullopt;
    std::optional<Array> millis = convertTimedelta64ToFloat(obj);
    if (!millis) return std::nullopt;
    ClientArrayFactory factory;
    return durationOf(factory, *millis);
}

}  // namespace PythonOrvaneDataArray::detail
