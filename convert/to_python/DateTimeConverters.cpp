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

using PythonUtil::call;
using PythonUtil::keywords;
using PythonUtil::pyText;

PyObjectWithGuard steal(PyObject* obj) { return PyObjectWithGuard::steal(obj); }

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
    const PyObjectWithGuard order = keywords({{"order", pyText("F").get()}});
    if (!order) return {};
    return call(reshape, {vector, shape.get()}, order.get());
}

// A 1-by-N array stays as numpy made it (a vector of N date-times, the package array's 1-by-N
// for durations); any other shape is given every dimension, in column-major order.
PyObject* shapedLike(PyObjectWithGuard made, const std::vector<size_t>& dims) {
    if (!made) return nullptr;
    if (dims.size() == 2 && dims[0] == 1) return made.release();
    return reshapeColumnMajor(made.get(), dims).release();
}

// A one-dimensional numpy array of `count` int64 values that fill(int64_t* values) writes in
// C++, viewed as `dtype`. Empty when fill fails (returns false, with the exception pending).
template <typename Fill>
PyObjectWithGuard numpyArrayOfCounts(size_t count, const char* dtype, Fill&& fill) {
    const PyObjectWithGuard extent = steal(PyLong_FromSize_t(count));
    const PyObjectWithGuard ints =
        call(Libraries::attribute(Library::Numpy, "empty"), {extent.get(), pyText("int64").get()});
    if (!ints) return {};
    {
        const PythonUtil::BufferView view(ints.get(), PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS);
        if (!view) return {};
        if (static_cast<size_t>(view.size()) != count * sizeof(int64_t)) {
            raiseError(PyExc_TypeError, text::NumpyResultUnexpected, "empty");
            return {};
        }
        if (!fill(static_cast<int64_t*>(view.data()))) return {};
    }
    return PythonUtil::callMethod(ints.get(), "view", {pyText(dtype).get()});
}

// ---- date-times, one value ---------------------------------------------------------------------

// Element 0 of a DOUBLE array of seconds as whole seconds and microseconds (see
// DoubleToPySecondsAndMicroseconds); empty with the exception pending.
std::optional<dm::SecondsAndMicroseconds> secondsAndMicrosecondsOf(const Array& array) {
    if (array.isEmpty()) return raiseError(PyExc_ValueError, ArrayIsEmpty);
    const double value = od::raw::flatElement<double>(array, 0);
    if (std::isnan(value)) return raiseError(PyExc_ValueError, NaTNotSupported);
    const std::optional<dm::SecondsAndMicroseconds> split = dm::splitSeconds(value);
    if (!split) return raiseError(PyExc_OverflowError, text::DateTimeOutOfRange);
    return split;
}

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
    if (tzinfo) result.kwargs = keywords({{"tzinfo", tzinfo.get()}});
    result.ok = static_cast<bool>(result.kwargs);
    return result;
}

TimeZoneKwargs getTimeZoneInfoKwargsFromTimeZoneWithHourOffset(TimeZoneStruct&& zone) {
    PyObject* timedelta = Libraries::attribute(Library::Datetime, "timedelta");
    PyObject* timezone = timedelta != nullptr ? Libraries::attribute(Library::Datetime, "timezone") : nullptr;
    if (timezone == nullptr) return {{}, false};
    const PyObjectWithGuard fields =
        keywords({{"hours", zone.hours.get()}, {"minutes", zone.minutes.get()}, {"seconds", zone.seconds.get()}});
    if (!fields) return {{}, false};
    const PyObjectWithGuard offset = call(timedelta, {}, fields.get());
    if (!offset) return {{}, false};
    // An offset of a day or more is refused by datetime.timezone itself.
    return tzinfoKwargs(call(timezone, {offset.get()}));
}

TimeZoneKwargs getTimeZoneInfoKwargsFromTimeZoneWithName(TimeZoneStruct&& zone) {
    PyObject* zoneInfo = Libraries::attribute(Library::Zoneinfo, "ZoneInfo");
    if (zoneInfo == nullptr) return {{}, false};
    // A key the time-zone database does not know fails with zoneinfo's own exception.
    return tzinfoKwargs(call(zoneInfo, {zone.timeZoneName.get()}));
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
    dm::SecondsAndMicroseconds tail{0, 0};
    bool carryIntoNextSecond = false;
    if (element->hasProperty("Second")) {
        const Array stored = (*element)["Second"];
        const std::optional<dm::SecondsAndMicroseconds> split = secondsAndMicrosecondsOf(stored);
        if (!split) return nullptr;
        tail = *split;
        // A Second just short of 60 that rounds up to it is the next minute, not a range error;
        // a stored 60 or more stays datetime's to refuse.
        carryIntoNextSecond =
            tail.seconds == 60 && tail.microseconds == 0 && od::raw::flatElement<double>(stored, 0) < 60.0;
        if (carryIntoNextSecond) tail.seconds = 59;
    }
    const int64_t fields[] = {tail.seconds, tail.microseconds};
    for (Py_ssize_t k = 5; k < 7; ++k) {
        PyObject* value = PyLong_FromLongLong(fields[k - 5]);
        if (value == nullptr || PyTuple_SetItem(args.get(), k, value) != 0) return nullptr;
    }
    const TimeZoneKwargs tz = getTimeZoneInfoKwargs(std::move(zone));
    if (!tz.ok) return nullptr;
    PyObjectWithGuard value = steal(PyObject_Call(datetimeType, args.get(), tz.kwargs.get()));
    if (!value || !carryIntoNextSecond) return value.release();
    const PyObjectWithGuard one = steal(PyLong_FromLong(1));
    const PyObjectWithGuard seconds = keywords({{"seconds", one.get()}});
    if (!seconds) return nullptr;
    const PyObjectWithGuard oneSecond = call(Libraries::attribute(Library::Datetime, "timedelta"), {}, seconds.get());
    if (!oneSecond) return nullptr;
    return PyNumber_Add(value.get(), oneSecond.get());
}

// ---- date-times, arrays ------------------------------------------------------------------------

using DateStrings = std::vector<od::optional<std::u16string>>;

// The int64 counts of a numpy array made by numpy.array(texts, dtype=dtype).
PyObjectWithGuard countsParsedByNumpy(PyObject* texts, const char* dtype) {
    const PyObjectWithGuard unit = keywords({{"dtype", pyText(dtype).get()}});
    if (!unit) return {};
    const PyObjectWithGuard parsed = call(Libraries::attribute(Library::Numpy, "array"), {texts}, unit.get());
    return PythonUtil::callMethod(parsed.get(), "view", {pyText("int64").get()});
}

// The texts at `positions`, which the C++ reader leaves to numpy's parser, as datetime64[ns]
// counts written to nanoseconds[position]. That parser reads an instant beyond what the unit
// holds wrapped around, in every numpy version; the year it reads as datetime64[Y], which holds
// any year a text can give, tells those apart, and they raise OverflowError. A text numpy cannot
// read fails with numpy's own error.
bool parseWithNumpy(const DateStrings& strings, const std::vector<size_t>& positions, int64_t* nanoseconds) {
    PyObjectWithGuard texts = steal(PyTuple_New(static_cast<Py_ssize_t>(positions.size())));
    if (!texts) return false;
    static const OvStringToPyStr decode;
    for (size_t k = 0; k < positions.size(); ++k) {
        PyObject* text = decode.convert(*strings[positions[k]]);
        if (text == nullptr || PyTuple_SetItem(texts.get(), static_cast<Py_ssize_t>(k), text) != 0) return false;
    }
    const PyObjectWithGuard instants = countsParsedByNumpy(texts.get(), "datetime64[ns]");
    const PyObjectWithGuard years = instants ? countsParsedByNumpy(texts.get(), "datetime64[Y]") : PyObjectWithGuard();
    if (!years) return false;
    const PythonUtil::BufferView instantView(instants.get(), PyBUF_C_CONTIGUOUS | PyBUF_FORMAT);
    const PythonUtil::BufferView yearView(years.get(), PyBUF_C_CONTIGUOUS | PyBUF_FORMAT);
    if (!instantView || !yearView) return false;
    const size_t bytes = positions.size() * sizeof(int64_t);
    if (!instantView.holdsNativeInt64() || !yearView.holdsNativeInt64() ||
        static_cast<size_t>(instantView.size()) != bytes || static_cast<size_t>(yearView.size()) != bytes) {
        raiseError(PyExc_TypeError, text::NumpyResultUnexpected, "array");
        return false;
    }
    const auto* instant = static_cast<const int64_t*>(instantView.data());
    const auto* year = static_cast<const int64_t*>(yearView.data());
    for (size_t k = 0; k < positions.size(); ++k) {
        // Not-a-time only for a text that names none; otherwise the year the instant falls in.
        const bool held = instant[k] == dm::kNotATime
                              ? year[k] == dm::kNotATime
                              : year[k] != dm::kNotATime && dm::yearOfNanoseconds(instant[k]) - 1970 == year[k];
        if (!held) {
            raiseError(PyExc_OverflowError, text::DateTimeOutOfRange);
            return false;
        }
        nanoseconds[positions[k]] = instant[k];
    }
    return true;
}

// The numpy "datetime64[ns]" vector of the texts, a missing one being not-a-time. The plain forms
// (as the engine writes them) are read in C++; numpy reads the others, so that every text means
// what numpy makes of it. A date and time that datetime64[ns] cannot hold raises OverflowError.
PyObjectWithGuard datetimeVector(const DateStrings& strings) {
    return numpyArrayOfCounts(strings.size(), "datetime64[ns]", [&](int64_t* nanoseconds) {
        std::vector<size_t> others;
        for (size_t i = 0; i < strings.size(); ++i) {
            nanoseconds[i] = dm::kNotATime;
            if (!strings[i]) continue;
            switch (dm::parseDatetime64Nanoseconds(*strings[i], nanoseconds[i])) {
                case dm::DateTextReading::Nanoseconds: break;
                case dm::DateTextReading::OutOfRange:
                    raiseError(PyExc_OverflowError, text::DateTimeOutOfRange);
                    return false;
                case dm::DateTextReading::NotPlain: others.push_back(i); break;
            }
        }
        return others.empty() || parseWithNumpy(strings, others, nanoseconds);
    });
}

PyObject* createDatetime64ArrayFromORVANEDatetimeComponents(const OrvaneObjectToPyObject& dispatch,
                                                           const ValueObjectArray& objects,
                                                           std::vector<size_t>&& dims) {
    if (Libraries::module(Library::Numpy, false) == nullptr) return dispatch.convertToGenericOrvaneDotObject(objects);
    const size_t count = getNumElements(dims);
    if (count == 0) return shapedLike(datetimeVector({}), dims);
    const std::optional<Array> property = requiredProperty(firstElement(objects), "DateString", kDatetimeClass);
    if (!property) return nullptr;
    const auto& strings = od::raw::stringElements(*property);
    // Fewer texts would leave holes, more would have no place: neither may reach numpy.
    if (strings.size() != count) return raiseError(PyExc_ValueError, text::DateStringCountMismatch, strings.size(), count);
    return shapedLike(datetimeVector(strings), dims);
}

// ---- durations ---------------------------------------------------------------------------------

PyObject* createTimedeltaObject(PyObject* milliseconds) {
    const PyObjectWithGuard kwargs = keywords({{"milliseconds", milliseconds}});
    if (!kwargs) return nullptr;
    // NaN and values beyond timedelta's range fail with timedelta's own exceptions.
    return call(Libraries::attribute(Library::Datetime, "timedelta"), {}, kwargs.get()).release();
}

PyObject* createTimedeltaScalarFromORVANEDuration(const Array& millis) {
    static const DoubleToPyFloat value;
    const PyObjectWithGuard milliseconds = steal(value.convert(millis));
    if (!milliseconds) return nullptr;
    return createTimedeltaObject(milliseconds.get());
}

// The whole milliseconds of numpy's float-to-timedelta64 cast, truncated toward zero, written in
// C++. NaN and the infinities (a span without end has no count) are not-a-time, as numpy's cast
// gives them here; a finite value beyond what timedelta64[ms] holds raises OverflowError, where
// numpy's cast would give not-a-time on some machines and a clipped count on others.
bool truncateMilliseconds(const double* values, size_t count, int64_t* out) noexcept {
    for (size_t i = 0; i < count; ++i) {
        const double x = values[i];
        // -2^63 itself is not-a-time's count, so it is no duration either.
        if (x > -9223372036854775808.0 && x < 9223372036854775808.0) {
            out[i] = static_cast<int64_t>(x);
        } else if (std::isnan(x) || std::isinf(x)) {
            out[i] = dm::kNotATime;
        } else {
            raiseError(PyExc_OverflowError, text::DateTimeOutOfRange);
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
        const PyObjectWithGuard written = numpyArrayOfCounts(count, "timedelta64[ms]", [&](int64_t* milliseconds) {
            return truncateMilliseconds(values, count, milliseconds);
        });
        // Column-major, as numpy reads the package array, and shaped like "millis" (1-by-N too).
        if (!written) return nullptr;
        return reshapeColumnMajor(written.get(), od::raw::dimensionsOf(millis)).release();
    }
    static const ConvertODAToOxPyArray packageArray;
    const PyObjectWithGuard values = steal(packageArray.convert(millis));
    const PyObjectWithGuard unit = keywords({{"dtype", pyText("timedelta64[ms]").get()}});
    if (!values || !unit) return nullptr;
    // Millis of another kind than DOUBLE become timedelta64[ms] as numpy converts them; the
    // package array shows numpy the true shape of "millis".
    return shapedLike(call(Libraries::attribute(Library::Numpy, "array"), {values.get()}, unit.get()),
                      od::raw::dimensionsOf(millis));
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
    const std::optional<dm::SecondsAndMicroseconds> split = secondsAndMicrosecondsOf(array);
    if (!split) return nullptr;
    const PyObjectWithGuard seconds = steal(PyLong_FromLongLong(split->seconds));
    const PyObjectWithGuard microseconds = steal(PyLong_FromLongLong(split->microseconds));
    return PythonUtil::tupleOf({seconds.get(), microseconds.get()}).release();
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
