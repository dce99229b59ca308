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

PyObjectWithGuard callFunction(PyObject* function, PyObject* args, PyObject* kwargs = nullptr) {
    if (function == nullptr || args == nullptr) return {};
    return PyObjectWithGuard::steal(PyObject_Call(function, args, kwargs));
}

PyObjectWithGuard callMethod(PyObject* obj, const char* name, const char* text) {
    return PyObjectWithGuard::steal(PyObject_CallMethod(obj, name, "s", text));
}

PyObjectWithGuard tupleOf(PyObject* a) { return PyObjectWithGuard::steal(PyTuple_Pack(1, a)); }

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

// The numbers of a 1-D native int64 numpy array, read in place.
bool readInt64s(PyObject* ints, size_t count, std::vector<int64_t>& out) {
    const PythonUtil::BufferView view(ints, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT);
    if (!view) return false;
    const std::string format = view.format();
    if (view.itemSize() != 8 || (format != "q" && format != "l" && format != "<q" && format != "<l" &&
                                 format != "=q" && format != "=l" && format != "@q" && format != "@l") ||
        static_cast<size_t>(view.size()) != count * 8) {
        raiseError(PyExc_TypeError, text::NumpyResultUnexpected, "ndarray.astype");
        return false;
    }
    out.resize(count);
    if (count != 0) std::memcpy(out.data(), view.data(), count * 8);
    return true;
}

// Each element's text as numpy's datetime_as_string gives it: for the values the C++ writer does
// not cover. The array is made native first, since that function misreads swapped bytes.
std::optional<Strings> textsFromNumpy(PyObject* ints, PyObject* dtype, size_t count) {
    PyObject* asString = Libraries::attribute(Library::Numpy, "datetime_as_string");
    if (asString == nullptr) return std::nullopt;
    const PyObjectWithGuard native = callMethod(dtype, "newbyteorder", "=");
    if (!native) return std::nullopt;
    const PyObjectWithGuard values = PyObjectWithGuard::steal(PyObject_CallMethod(ints, "view", "O", native.get()));
    if (!values) return std::nullopt;
    const PyObjectWithGuard texts = callFunction(asString, tupleOf(values.get()).get());
    if (!texts) return std::nullopt;
    const PyObjectWithGuard list = PyObjectWithGuard::steal(PyObject_CallMethod(texts.get(), "tolist", nullptr));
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
    PyObject* datetimeData = Libraries::attribute(Library::Numpy, "datetime_data");
    if (datetimeData == nullptr) return std::nullopt;
    const PyObjectWithGuard dtype = PyObjectGuardGetter::getAttrString(flattened, "dtype", true);
    if (!dtype) return std::nullopt;
    const PyObjectWithGuard unitAndCount = callFunction(datetimeData, tupleOf(dtype.get()).get());
    if (!unitAndCount) return std::nullopt;
    const char* unitName = nullptr;
    long long multiplier = 0;
    if (!PyArg_ParseTuple(unitAndCount.get(), "sL", &unitName, &multiplier)) return std::nullopt;
    const std::optional<datetime_math::DateTimeUnit> unit = datetime_math::dateTimeUnitFromName(unitName);

    // The counts in native order, not-a-time as the smallest int64.
    const PyObjectWithGuard ints = callMethod(flattened, "astype", "int64");
    if (!ints) return std::nullopt;
    std::vector<int64_t> counts;
    if (!readInt64s(ints.get(), count, counts)) return std::nullopt;

    Strings texts(count);
    for (size_t i = 0; i < count; ++i) {
        if (counts[i] == datetime_math::kNotATime) {
            texts[i] = std::u16string(u"NaT");
            continue;
        }
        // A unit without a C++ writer ("generic") holds nothing but not-a-time in practice.
        std::u16string text;
        if (!unit || !datetime_math::appendDatetime64Text(counts[i], *unit, multiplier, text)) {
            return textsFromNumpy(ints.get(), dtype.get(), count);
        }
        texts[i] = std::move(text);
    }
    return texts;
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
    const PyObjectWithGuard text = PyObjectGuardGetter::callMethodNoArgs(obj, "__str__");
    if (!text) return std::nullopt;
    const std::optional<std::u16string> units = convertPyStrToUstring(text.get());
    if (!units) return std::nullopt;
    ClientArrayFactory factory;
    return datetimeOfStrings(factory, factory.createScalar(*units));
}

std::optional<Array> PyNumpyDatetime64ArrayToDatetime::convert(PyObject* obj, const std::optional<Options>&) {
    if (obj == nullptr) return std::nullopt;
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
    PyObject* asarray = Libraries::attribute(Library::Numpy, "asarray");
    PyObject* isnat = asarray != nullptr ? Libraries::attribute(Library::Numpy, "isnat") : nullptr;
    PyObject* copyto = isnat != nullptr ? Libraries::attribute(Library::Numpy, "copyto") : nullptr;
    if (copyto == nullptr) return std::nullopt;
    // How numpy counts milliseconds (floor of finer units, 365.2425 days a year) is numpy's own.
    const PyObjectWithGuard milliseconds = callMethod(obj, "astype", "timedelta64[ms]");
    if (!milliseconds) return std::nullopt;
    const PyObjectWithGuard counts = callFunction(asarray, tupleOf(milliseconds.get()).get());
    if (!counts) return std::nullopt;
    const PyObjectWithGuard floats = callMethod(counts.get(), "astype", "float64");
    if (!floats) return std::nullopt;
    // Not-a-time would otherwise arrive as the smallest int64 in floating point.
    const PyObjectWithGuard missing = callFunction(isnat, tupleOf(counts.get()).get());
    if (!missing) return std::nullopt;
    const PyObjectWithGuard nan = PyObjectWithGuard::steal(PyFloat_FromDouble(std::nan("")));
    if (!nan) return std::nullopt;
    const PyObjectWithGuard args = PyObjectWithGuard::steal(PyTuple_Pack(2, floats.get(), nan.get()));
    const PyObjectWithGuard kwargs = PyObjectWithGuard::steal(Py_BuildValue("{s:O}", "where", missing.get()));
    if (!args || !kwargs) return std::nullopt;
    if (!callFunction(copyto, args.get(), kwargs.get())) return std::nullopt;
    return convertBufferToODA(floats.get(), std::nullopt);
}

std::optional<Array> PyNumpyTimedelta64ToDuration::convert(PyObject* obj, const std::optional<Options>&) {
    if (obj == nullptr) return std::nullopt;
    std::optional<Array> millis = convertTimedelta64ToFloat(obj);
    if (!millis) return std::nullopt;
    ClientArrayFactory factory;
    return durationOf(factory, *millis);
}

}  // namespace PythonOrvaneDataArray::detail
