// The engine's "datetime" and "duration" value objects back to Python date-times, time spans and
// numpy arrays of them.
#include "convert/to_python/DateTimeConverters.hpp"

#include <cmath>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "convert/common/DateTimeArithmetic.hpp"
#include "convert/common/DateTimeText.hpp"
#include "convert/to_python/ObjectConverters.hpp"
#include "convert/to_python/PackageArrayConverters.hpp"
#include "convert/to_python/ScalarConverters.hpp"
#include "module/support/Libraries.hpp"
#include "module/support/PythonUtil.hpp"
#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail {

namespace {

namespace od = brevant::orvanedata;
namespace dm = datetime_math;
using od::ValueObject;
using od::ValueObjectArray;
using PythonUtil::Libraries;
using PythonUtil::Library;
using PythonUtil::PyObjectWithGuard;

constexpr const char* kDatetimeClass = "datetime";
constexpr const char* kDurationClass = "duration";

PyObjectWithGuard steal(PyObject* obj) { return PyObjectWithGuard::steal(obj); }

PyObjectWithGuard call(PyObject* function, PyObject* args, PyObject* kwargs = nullptr) {
    if (function == nullptr || args == nullptr) return {};
    return steal(PyObject_Call(function, args, kwargs));
}

PyObjectWithGuard emptyTuple() { return steal(PyTuple_New(0)); }

// The kind check every entry makes: these conversions read value objects only.
bool isValueObject(const Array& array) {
    if (array.getType() == ArrayType::VALUE_OBJECT) return true;
    raiseError(PyExc_TypeError, UnsupportedOrvaneType, static_cast<int>(array.getType()));
    return false;
}

// Element 0 of the value objects, or none when the array has no element.
std::optional<ValueObject> firstElement(const ValueObjectArray& objects) {
    if (objects.getNumberOfElements() == 0) return std::nullopt;
    return ValueObject(objects[size_t{0}]);
}

// Property `name` of element 0; raises ValueError "unable to find property '<name>' in '<class>'
// object" when the element (or the property) is not there.
std::optional<Array> requiredProperty(const std::optional<ValueObject>& element, const char* name,
                                      const char* className) {
    if (!element || !element->hasProperty(name)) {
        return raiseError(PyExc_ValueError, PropertyNotFoundInObject, name, className);
    }
    return (*element)[name];
}

// numpy.reshape(vector, dims, order="F"): the texts and values are stored column-major.
PyObjectWithGuard reshapeColumnMajor(PyObject* vector, const std::vector<size_t>& dims) {
    PyObject* reshape = Libraries::attribute(Library::Numpy, "reshape");
    if (reshape == nullptr) return {};
    PyObjectWithGuard shape = steal(PyTuple_New(static_cast<Py_ssize_t>(dims.size())));
    if (!shape) return {};
    for (size_t k = 0; k < dims.size(); ++k) {
        PyObject* extent = PyLong_FromSize_t(dims[k]);
        if (extent == nullptr || PyTuple_SetItem(shape.get(), static_cast<Py_ssize_t>(k), extent) != 0) return {};
    }
    const PyObjectWithGuard args = steal(PyTuple_Pack(2, vector, shape.get()));
    const PyObjectWithGuard kwargs = steal(Py_BuildValue("{s:s}", "order", "F"));
    if (!kwargs) return {};
    return call(reshape, args.get(), kwargs.get());
}

// A 1-by-N array stays as numpy made it (a vector of N date-times, the package array's 1-by-N
// for durations); any other shape is given every dimension, in column-major order.
PyObject* shapedLike(PyObjectWithGuard made, const std::vector<size_t>& dims) {
    if (!made) return nullptr;
    if (dims.size() == 2 && dims[0] == 1) return made.release();
    return reshapeColumnMajor(made.get(), dims).release();
}

// A one-dimensional numpy array of `count` int64 values that fill(int64_t* values) writes in
// C++, viewed as `dtype`. Empty without an error when fill declines (returns false): the caller
// then lets numpy convert.
struct NumpyCounts {
    PyObjectWithGuard array;
    bool declined = false;
};

template <typename Fill>
NumpyCounts numpyArrayOfCounts(size_t count, const char* dtype, Fill&& fill) {
    NumpyCounts result;
    PyObject* empty = Libraries::attribute(Library::Numpy, "empty");
    if (empty == nullptr) return result;
    const PyObjectWithGuard args = steal(Py_BuildValue("(ns)", static_cast<Py_ssize_t>(count), "int64"));
    const PyObjectWithGuard ints = call(empty, args.get());
    if (!ints) return result;
    {
        const PythonUtil::BufferView view(ints.get(), PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS);
        if (!view) return result;
        if (static_cast<size_t>(view.size()) != count * sizeof(int64_t)) {
            raiseError(PyExc_TypeError, text::NumpyResultUnexpected, "empty");
            return result;
        }
        if (!fill(static_cast<int64_t*>(view.data()))) {
            result.declined = true;
            return result;
        }
    }
    result.array = steal(PyObject_CallMethod(ints.get(), "view", "s", dtype));
    return result;
}

// ---- date-times, one value ---------------------------------------------------------------------

// The time zone of a one-value "datetime": naive (nothing set), named, or an offset.
struct TimeZoneStruct {
    PyObjectWithGuard timeZoneName;
    PyObjectWithGuard hours;
    PyObjectWithGuard minutes;
    PyObjectWithGuard seconds;
    bool failed = false;
};

TimeZoneStruct failedTimeZone() {
    TimeZoneStruct zone;
    zone.failed = true;
    return zone;
}

// An optional sign and one or two hour digits, then optional minutes and seconds of one or two
// digits, the colons optional: "+05:30", "-0530", "7", "12:34:56", "+5:3:9", "123" (12 and 3).
void setTimeZoneOffsetBasedOnRegex(const std::string& text, TimeZoneStruct& zone) {
    if (text.empty()) return;
    static const std::regex pattern(R"(^([-+]?\d{1,2})[:]?(\d{1,2})?[:]?(\d{1,2})?)", std::regex::ECMAScript);
    std::smatch match;
    if (!std::regex_match(text, match, pattern)) return;  // a zone name, looked up as such
    const auto number = [&](size_t group) {
        long value = 0;
        if (!match[group].matched) return value;
        for (char c : match[group].str()) {
            if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
        }
        return value;
    };
    // The sign in front of the hours applies to the whole offset: -00:30 is minus thirty minutes.
    const long sign = match[1].str()[0] == '-' ? -1 : 1;
    zone.hours = steal(PyLong_FromLong(sign * number(1)));
    zone.minutes = steal(PyLong_FromLong(sign * number(2)));
    zone.seconds = steal(PyLong_FromLong(sign * number(3)));
    zone.timeZoneName.reset();
    if (!zone.hours || !zone.minutes || !zone.seconds) zone.failed = true;
}

TimeZoneStruct getTimeZone(const ValueObjectArray& objects) {
    TimeZoneStruct zone;
    if (!objects.hasArrayProperty("TimeZone")) return zone;
    const Array property = objects["TimeZone"];
    if (property.isEmpty()) return zone;
    std::string text;
    switch (property.getType()) {
        case ArrayType::CHAR: {
            text = od::CharArray(property).toAscii();
            if (text.empty()) return zone;
            static const CharToPyStr chars;
            zone.timeZoneName = steal(chars.convert(property));
            break;
        }
        case ArrayType::ORVANE_STRING: {
            const od::optional<std::u16string>& name = od::raw::stringElements(property)[0];
            if (!name) {
                raiseError(PyExc_ValueError, TimeZoneUnsupportedInPython, "<missing>");
                return failedTimeZone();
            }
            // The ASCII units decide; the name handed to zoneinfo keeps every character.
            text = PythonUtil::ustrToAsciiStr(*name);
            if (text.empty()) return zone;
            static const OvStringToPyStr strings;
            zone.timeZoneName = steal(strings.convert(*name));
            break;
        }
        default:
            raiseError(PyExc_ValueError, UnexpectedTimeZoneTypeAsInt, static_cast<int>(property.getType()));
            return failedTimeZone();
    }
    if (!zone.timeZoneName) return failedTimeZone();
    if (text == "UTC") return zone;
    if (text == "UTCLeapSeconds") {
        raiseError(PyExc_ValueError, TimeZoneUnsupportedInPython, "UTCLeapSeconds");
        return failedTimeZone();
    }
    setTimeZoneOffsetBasedOnRegex(text, zone);
    return zone;
}

// {"tzinfo": zone} for the datetime.datetime call; null without an error for a naive value.
struct TimeZoneKwargs {
    PyObjectWithGuard kwargs;
    bool ok = true;
};

TimeZoneKwargs tzinfoKwargs(PyObjectWithGuard tzinfo) {
    TimeZoneKwargs result;
    if (tzinfo) result.kwargs = steal(Py_BuildValue("{s:O}", "tzinfo", tzinfo.get()));
    result.ok = static_cast<bool>(result.kwargs);
    return result;
}

TimeZoneKwargs getTimeZoneInfoKwargsFromTimeZoneWithHourOffset(TimeZoneStruct&& zone) {
    PyObject* timedelta = Libraries::attribute(Library::Datetime, "timedelta");
    PyObject* timezone = timedelta != nullptr ? Libraries::attribute(Library::Datetime, "timezone") : nullptr;
    if (timezone == nullptr) return {{}, false};
    const PyObjectWithGuard fields = steal(Py_BuildValue("{s:O,s:O,s:O}", "hours", zone.hours.get(), "minutes",
                                                         zone.minutes.get(), "seconds", zone.seconds.get()));
    const PyObjectWithGuard offset = call(timedelta, emptyTuple().get(), fields.get());
    if (!offset) return {{}, false};
    // An offset of a day or more is refused by datetime.timezone itself.
    return tzinfoKwargs(call(timezone, steal(PyTuple_Pack(1, offset.get())).get()));
}

TimeZoneKwargs getTimeZoneInfoKwargsFromTimeZoneWithName(TimeZoneStruct&& zone) {
    PyObject* zoneInfo = Libraries::attribute(Library::Zoneinfo, "ZoneInfo");
    if (zoneInfo == nullptr) return {{}, false};
    // A key the time-zone database does not know fails with zoneinfo's own exception.
    return tzinfoKwargs(call(zoneInfo, steal(PyTuple_Pack(1, zone.timeZoneName.get())).get()));
}

TimeZoneKwargs getTimeZoneInfoKwargs(TimeZoneStruct&& zone) {
    if (zone.hours) return getTimeZoneInfoKwargsFromTimeZoneWithHourOffset(std::move(zone));
    if (zone.timeZoneName) return getTimeZoneInfoKwargsFromTimeZoneWithName(std::move(zone));
    return {};
}

// A component as a Python int: INT64 exactly, any other kind through DoubleToPyLong.
PyObject* componentToPyLong(const Array& component) {
    static const Int64ToPyLong exact;
    static const DoubleToPyLong rounded;
    if (component.getType() == ArrayType::INT64) return exact.convert(component);
    return rounded.convert(component);
}

PyObject* createDatetimeScalarFromORVANEDatetimeComponents(const ValueObjectArray& objects, TimeZoneStruct&& zone) {
    PyObject* datetimeType = Libraries::attribute(Library::Datetime, "datetime");
    if (datetimeType == nullptr) return nullptr;
    // Year to Minute, then second and microsecond: the positional arguments of datetime.datetime.
    PyObjectWithGuard args = steal(PyTuple_New(7));
    if (!args) return nullptr;
    const char* const components[] = {"Year", "Month", "Day", "Hour", "Minute"};
    const std::optional<ValueObject> element = firstElement(objects);
    for (Py_ssize_t k = 0; k < 5; ++k) {
        const std::optional<Array> property = requiredProperty(element, components[k], kDatetimeClass);
        if (!property) return nullptr;
        PyObject* value = componentToPyLong(*property);
        if (value == nullptr || PyTuple_SetItem(args.get(), k, value) != 0) return nullptr;  // stolen
    }
    long long second = 0;
    long long microsecond = 0;
    bool carryIntoNextSecond = false;
    if (element->hasProperty("Second")) {
        const Array stored = (*element)["Second"];
        static const DoubleToPySecondsAndMicroseconds split;
        const PyObjectWithGuard pair = steal(split.convert(stored));
        if (!pair || !PyArg_ParseTuple(pair.get(), "LL", &second, &microsecond)) return nullptr;
        // A Second just short of 60 that rounds up to it is the next minute, not a range error;
        // a stored 60 or more stays datetime's to refuse.
        carryIntoNextSecond = second == 60 && microsecond == 0 && od::raw::flatElement<double>(stored, 0) < 60.0;
        if (carryIntoNextSecond) second = 59;
    }
    const long long tail[] = {second, microsecond};
    for (Py_ssize_t k = 5; k < 7; ++k) {
        PyObject* value = PyLong_FromLongLong(tail[k - 5]);
        if (value == nullptr || PyTuple_SetItem(args.get(), k, value) != 0) return nullptr;
    }
    const TimeZoneKwargs tz = getTimeZoneInfoKwargs(std::move(zone));
    if (!tz.ok) return nullptr;
    PyObjectWithGuard value = call(datetimeType, args.get(), tz.kwargs.get());
    if (!value || !carryIntoNextSecond) return value.release();
    PyObject* timedelta = Libraries::attribute(Library::Datetime, "timedelta");
    if (timedelta == nullptr) return nullptr;
    const PyObjectWithGuard oneSecond = call(timedelta, steal(Py_BuildValue("(ii)", 0, 1)).get());
    if (!oneSecond) return nullptr;
    return PyNumber_Add(value.get(), oneSecond.get());
}

// ---- date-times, arrays ------------------------------------------------------------------------

// numpy.array(texts, dtype="datetime64[ns]"): numpy's own parser, for texts of any form.
PyObjectWithGuard datetimesParsedByNumpy(const std::vector<od::optional<std::u16string>>& strings) {
    PyObject* array = Libraries::attribute(Library::Numpy, "array");
    if (array == nullptr) return {};
    PyObjectWithGuard texts = steal(PyTuple_New(static_cast<Py_ssize_t>(strings.size())));
    if (!texts) return {};
    static const OvStringToPyStr decode;
    for (size_t i = 0; i < strings.size(); ++i) {
        PyObject* text = strings[i] ? decode.convert(*strings[i]) : PyUnicode_FromString("NaT");
        if (text == nullptr || PyTuple_SetItem(texts.get(), static_cast<Py_ssize_t>(i), text) != 0) return {};
    }
    const PyObjectWithGuard args = steal(PyTuple_Pack(1, texts.get()));
    const PyObjectWithGuard kwargs = steal(Py_BuildValue("{s:s}", "dtype", "datetime64[ns]"));
    if (!kwargs) return {};
    return call(array, args.get(), kwargs.get());
}

// The same array, parsed in C++ when every text has one of the plain forms (as the engine writes
// them); numpy parses the others, so that every text means what numpy makes of it.
PyObjectWithGuard datetimeVector(const std::vector<od::optional<std::u16string>>& strings) {
    NumpyCounts parsed = numpyArrayOfCounts(strings.size(), "datetime64[ns]", [&](int64_t* nanoseconds) {
        for (size_t i = 0; i < strings.size(); ++i) {
            const std::optional<int64_t> value =
                strings[i] ? dm::parseDatetime64Nanoseconds(*strings[i]) : std::optional<int64_t>(dm::kNotATime);
            if (!value) return false;
            nanoseconds[i] = *value;
        }
        return true;
    });
    if (parsed.declined) return datetimesParsedByNumpy(strings);
    return std::move(parsed.array);
}

PyObject* createDatetime64ArrayFromORVANEDatetimeComponents(const OrvaneObjectToPyObject& dispatch,
                                                           const ValueObjectArray& objects,
                                                           std::vector<size_t>&& dims) {
    if (Libraries::module(Library::Numpy, false) == nullptr) return dispatch.convertToGenericOrvaneDotObject(objects);
    const size_t count = getNumElements(dims);
    if (count == 0) return shapedLike(datetimesParsedByNumpy({}), dims);
    const std::optional<Array> property = requiredProperty(firstElement(objects), "DateString", kDatetimeClass);
    if (!property) return nullptr;
    const auto& strings = od::raw::stringElements(*property);
    // Fewer texts would leave holes, more would have no place: neither may reach numpy.
    if (strings.size() != count) return raiseError(PyExc_ValueError, text::DateStringCountMismatch, strings.size(), count);
    return shapedLike(datetimeVector(strings), dims);
}

// ---- durations ---------------------------------------------------------------------------------

PyObject* createTimedeltaObject(PyObject* milliseconds) {
    PyObject* timedelta = Libraries::attribute(Library::Datetime, "timedelta");
    if (timedelta == nullptr) return nullptr;
    const PyObjectWithGuard kwargs = steal(Py_BuildValue("{s:O}", "milliseconds", milliseconds));
    if (!kwargs) return nullptr;
    // NaN and values beyond timedelta's range fail with timedelta's own exceptions.
    return call(timedelta, emptyTuple().get(), kwargs.get()).release();
}

PyObject* createTimedeltaScalarFromORVANEDuration(const Array& millis) {
    static const DoubleToPyFloat value;
    const PyObjectWithGuard milliseconds = steal(value.convert(millis));
    if (!milliseconds) return nullptr;
    return createTimedeltaObject(milliseconds.get());
}

// The whole milliseconds numpy's float-to-timedelta64 cast gives, truncated toward zero with NaN as
// not-a-time, written in C++; false when a value lies beyond 64 bits (numpy decides those).
bool truncateMilliseconds(const double* values, size_t count, int64_t* out) noexcept {
    for (size_t i = 0; i < count; ++i) {
        const double x = values[i];
        if (x >= -9223372036854775808.0 && x < 9223372036854775808.0) {
            out[i] = static_cast<int64_t>(x);
        } else if (std::isnan(x)) {
            out[i] = dm::kNotATime;
        } else {
            return false;
        }
    }
    return true;
}

PyObject* createTimedelta64ArrayFromORVANEDatetimeComponents(const OrvaneObjectToPyObject& dispatch,
                                                            const ValueObjectArray& objects, const Array& millis) {
    if (Libraries::module(Library::Numpy, false) == nullptr) return dispatch.convertToGenericOrvaneDotObject(objects);
    if (millis.getType() == ArrayType::DOUBLE) {
        const double* values = od::raw::flatData<double>(millis);
        const size_t count = millis.getNumberOfElements();
        NumpyCounts written = numpyArrayOfCounts(count, "timedelta64[ms]", [&](int64_t* milliseconds) {
            return truncateMilliseconds(values, count, milliseconds);
        });
        // Column-major, as numpy reads the package array, and shaped like "millis" (1-by-N too).
        if (written.array) return reshapeColumnMajor(written.array.get(), od::raw::dimensionsOf(millis)).release();
        if (!written.declined) return nullptr;
    }
    PyObject* array = Libraries::attribute(Library::Numpy, "array");
    if (array == nullptr) return nullptr;
    static const ConvertODAToOxPyArray packageArray;
    const PyObjectWithGuard values = steal(packageArray.convert(millis));
    if (!values) return nullptr;
    const PyObjectWithGuard args = steal(PyTuple_Pack(1, values.get()));
    const PyObjectWithGuard kwargs = steal(Py_BuildValue("{s:s}", "dtype", "timedelta64[ms]"));
    if (!kwargs) return nullptr;
    // How the millisecond doubles become timedelta64[ms] (NaN as not-a-time) is numpy's own; the
    // package array shows numpy the true shape of "millis".
    return shapedLike(call(array, args.get(), kwargs.get()), od::raw::dimensionsOf(millis));
}

}  // namespace

PyObject* DoubleToPyLong::convert(const Array& array) const {
    if (array.isEmpty()) return raiseError(PyExc_ValueError, ArrayIsEmpty);
    const double value = od::raw::flatElement<double>(array, 0);
    if (std::isnan(value)) return raiseError(PyExc_ValueError, NaTNotSupported);
    const std::optional<int64_t> rounded = dm::roundHalfAwayFromZero(value);
    if (!rounded) return raiseError(PyExc_OverflowError, text::DateTimeOutOfRange);
    return PyLong_FromLongLong(*rounded);
}

PyObject* DoubleToPySecondsAndMicroseconds::convert(const Array& array) const {
    if (array.isEmpty()) return raiseError(PyExc_ValueError, ArrayIsEmpty);
    const double value = od::raw::flatElement<double>(array, 0);
    if (std::isnan(value)) return raiseError(PyExc_ValueError, NaTNotSupported);
    const std::optional<dm::SecondsAndMicroseconds> split = dm::splitSeconds(value);
    if (!split) return raiseError(PyExc_OverflowError, text::DateTimeOutOfRange);
    return Py_BuildValue("(LL)", static_cast<long long>(split->seconds), static_cast<long long>(split->microseconds));
}

bool datetimeIsScalarNaT(const Array& array) {
    if (array.getType() != ArrayType::VALUE_OBJECT) return false;
    const ValueObjectArray objects(array);
    if (getNumElements(objects.getExternalDimensions()) != 1) return false;
    const std::optional<ValueObject> element = firstElement(objects);
    if (!element || !element->hasProperty("Year")) return false;
    const Array year = (*element)["Year"];
    return year.getType() == ArrayType::DOUBLE && !year.isEmpty() && std::isnan(od::raw::flatElement<double>(year, 0));
}

PyObject* OrvaneObjectToPyObject::convertDatetime(const Array& array) const {
    if (!isValueObject(array)) return nullptr;
    const ValueObjectArray objects(array);
    std::vector<size_t> dims = objects.getExternalDimensions();
    if (getNumElements(dims) != 1) {
        return createDatetime64ArrayFromORVANEDatetimeComponents(*this, objects, std::move(dims));
    }
    TimeZoneStruct zone = getTimeZone(objects);
    if (zone.failed) return nullptr;
    return createDatetimeScalarFromORVANEDatetimeComponents(objects, std::move(zone));
}

PyObject* OrvaneObjectToPyObject::convertDuration(const Array& array) const {
    if (!isValueObject(array)) return nullptr;
    const ValueObjectArray objects(array);
    const std::optional<Array> millis = requiredProperty(firstElement(objects), "millis", kDurationClass);
    if (!millis) return nullptr;
    if (getNumElements(od::raw::dimensionsOf(*millis)) == 1) return createTimedeltaScalarFromORVANEDuration(*millis);
    return createTimedelta64ArrayFromORVANEDatetimeComponents(*this, objects, *millis);
}

}  // namespace PythonOrvaneDataArray::detail
