// Writes ORVANE_Params from the Python arguments: canonical values read in place, others through arrays.
#include "module/PyTupleToParams.hpp"

#include <cstring>
#include <utility>

#include "convert/to_array/ContainerConverters.hpp"
#include "module/CanonicalArrays.hpp"
#include "module/support/ErrorBoundary.hpp"
#include "module/support/MessageLimits.hpp"
#include "module/support/PythonUtil.hpp"

namespace ovs::client::orvanedata::protobuf {

namespace {

namespace od = brevant::orvanedata;
using namespace canonical;

// Deeper values are left to the general route, whose nesting limits then hold unchanged.
constexpr unsigned kMaxNesting = 16;
constexpr const char* kWhere = " while converting to ORVANE";

// A 1-by-1 array of a flat kind: type, dims {1, 1}, and data of this many bytes.
constexpr size_t scalarBytes(size_t data) noexcept { return flatArrayBytes(1, 1, data); }

uint8_t* putScalar(ArrayType kind, const void* data, size_t bytes, uint8_t* out) noexcept {
    out = putKindAndShape(kind, 1, 1, out);
    *out++ = kDataTag;
    *out++ = static_cast<uint8_t>(bytes);
    std::memcpy(out, data, bytes);
    return out + bytes;
}

// An exact int within 64 bits (reading one cannot fail otherwise); a larger one is left to the
// general route's own error.
bool smallInt(PyObject* obj, long long& value) noexcept {
    int overflow = 0;
    value = PyLong_AsLongLongAndOverflow(obj, &overflow);
    return overflow == 0;
}

// The message bytes of a float, int, bool or complex by its exact type, as createFlatScalar makes
// them; 0 for any other type. An int must also fit 64 bits (numberBytes).
size_t fixedBytes(PyTypeObject* type) noexcept {
    if (type == &PyFloat_Type || type == &PyLong_Type) return scalarBytes(8);
    if (type == &PyBool_Type) return scalarBytes(1);
    if (type == &PyComplex_Type) return scalarBytes(16);
    return 0;
}

size_t numberBytes(PyObject* obj) noexcept {
    const size_t bytes = fixedBytes(Py_TYPE(obj));
    long long value = 0;
    if (bytes != 0 && Py_TYPE(obj) == &PyLong_Type && !smallInt(obj, value)) return 0;
    return bytes;
}

uint8_t* putDouble(PyObject* obj, uint8_t* out) noexcept {
    // As stored: NaN payloads and -0.0 included.
    const double value = PyFloat_AsDouble(obj);
    return putScalar(ArrayType::DOUBLE, &value, sizeof value, out);
}

// Writes a value numberBytes has measured.
uint8_t* putNumber(PyObject* obj, uint8_t* out) noexcept {
    PyTypeObject* type = Py_TYPE(obj);
    if (type == &PyFloat_Type) return putDouble(obj, out);
    if (type == &PyBool_Type) {
        const uint8_t value = PyObject_IsTrue(obj) == 1 ? 1 : 0;
        return putScalar(ArrayType::LOGICAL, &value, 1, out);
    }
    if (type == &PyComplex_Type) {
        const double parts[2] = {PyComplex_RealAsDouble(obj), PyComplex_ImagAsDouble(obj)};
        return putScalar(ArrayType::COMPLEX_DOUBLE, parts, sizeof parts, out);
    }
    long long value = 0;
    (void)smallInt(obj, value);
    const int64_t wide = value;
    return putScalar(ArrayType::INT64, &wide, sizeof wide, out);
}

// The UTF-16 units of code points, as PyUnicode_AsUTF16String writes them; empty where it refuses
// them (a lone surrogate).
template <typename Unit>
std::optional<size_t> utf16Length(const Unit* points, size_t length) noexcept {
    size_t units = length;
    for (size_t i = 0; i < length; ++i) {
        const uint32_t c = points[i];
        if (c >= 0xD800 && c <= 0xDFFF) return std::nullopt;
        if (sizeof(Unit) == 4 && c > 0xFFFF) ++units;
    }
    return units;
}

std::optional<size_t> utf16Length(const PythonUtil::compat::CodePoints& text) noexcept {
    switch (text.width) {
        case 1: return text.length;
        case 2: return utf16Length(static_cast<const uint16_t*>(text.data), text.length);
        case 4: return utf16Length(static_cast<const uint32_t*>(text.data), text.length);
        default: return std::nullopt;
    }
}

inline uint8_t* putUnit(uint32_t unit, uint8_t* out) noexcept {
    out[0] = static_cast<uint8_t>(unit);
    out[1] = static_cast<uint8_t>(unit >> 8);
    return out + 2;
}

template <typename Unit>
uint8_t* putUtf16(const Unit* points, size_t length, uint8_t* out) noexcept {
    for (size_t i = 0; i < length; ++i) {
        const uint32_t c = points[i];
        if (sizeof(Unit) == 4 && c > 0xFFFF) {
            out = putUnit(0xD800 + ((c - 0x10000) >> 10), out);
            out = putUnit(0xDC00 + ((c - 0x10000) & 0x3FF), out);
        } else {
            out = putUnit(c, out);
        }
    }
    return out;
}

uint8_t* putUtf16(const PythonUtil::compat::CodePoints& text, uint8_t* out) noexcept {
    switch (text.width) {
        case 1: return putUtf16(static_cast<const uint8_t*>(text.data), text.length, out);
        case 2: return putUtf16(static_cast<const uint16_t*>(text.data), text.length, out);
        default: return putUtf16(static_cast<const uint32_t*>(text.data), text.length, out);
    }
}

size_t textBytes(size_t units) noexcept { return flatArrayBytes(1, units, 2 * units); }

}  // namespace

PyTupleToParamsBytes::PyTupleToParamsBytes(long nargout) : layout_(nargout) {}

PyTupleToParamsBytes::~PyTupleToParamsBytes() = default;

bool PyTupleToParamsBytes::convert(PyObject* tuple) {
    // The tuple's own level of nesting, as its conversion to a cell enters it.
    PythonUtil::RecursionGuard nesting(kWhere);
    if (!nesting.entered()) return false;
    const Py_ssize_t count = PyTuple_Size(tuple);
    if (count < 0) return false;
    arguments_.reserve(static_cast<size_t>(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* value = PyTuple_GetItem(tuple, i);  // borrowed: a tuple's items never change
        if (value == nullptr) return false;
        Argument argument{value, Form::Direct, false, 0, notes_.size(), 0};
        // An exception left pending by an earlier conversion is the general route's to report,
        // and nothing here may clear it.
        const bool clean = PyErr_Occurred() == nullptr;
        if (const std::optional<size_t> size = clean ? measure(value, 1, argument.changeable) : std::nullopt) {
            argument.size = *size;
            arguments_.push_back(argument);
            continue;
        }
        notes_.resize(argument.notes);
        // The general route may run Python code: whatever could change is written out first.
        freezeChangeable();
        std::optional<od::Array> array = PythonOrvaneDataArray::detail::convertElement(value);
        if (!array) return false;
        argument.form = Form::General;
        argument.at = arrays_.size();
        arrays_.push_back(std::move(*array));
        arguments_.push_back(argument);
    }
    return true;
}

PyObject* PyTupleToParamsBytes::bytes() {
    try {
        // The arrays are measured once all are converted, as the general route measures its cell.
        writers_.reserve(arrays_.size());
        for (const od::Array& array : arrays_) writers_.emplace_back(array, od::protobuf::SerializationContext::kMaxDepth);
        size_t size = layout_.headerSize();
        for (Argument& argument : arguments_) {
            if (argument.form == Form::General) argument.size = writers_[argument.at].size();
            size += ParamsLayout::argumentSize(argument.size);
        }
        if (size > PythonOrvaneDataArray::detail::kMaxMessageBytes) refuseSerialization();
        uint8_t* first = nullptr;
        PythonUtil::PyObjectWithGuard made = newMessageBytes(size, first);
        if (first == nullptr) return nullptr;
        uint8_t* out = layout_.putHeader(first);
        for (const Argument& argument : arguments_) {
            out = ParamsLayout::putArgumentPrefix(argument.size, out);
            out = writeArgument(argument, out);
        }
        if (out != first + size) refuseSerialization();
        return made.release();
    } catch (...) {
        PythonUtil::raiseCurrentException();
    }
    return nullptr;
}

uint8_t* PyTupleToParamsBytes::writeArgument(const Argument& argument, uint8_t* out) {
    switch (argument.form) {
        case Form::Frozen:
            std::memcpy(out, frozen_.data() + argument.at, argument.size);
            return out + argument.size;
        case Form::General:
            return writers_[argument.at].write(out);
        case Form::Direct:
            break;
    }
    size_t at = argument.notes;
    uint8_t* const written = write(argument.value, out, out + argument.size, at);
    if (written != out + argument.size) refuseSerialization();
    return written;
}

void PyTupleToParamsBytes::freezeChangeable() {
    for (Argument& argument : arguments_) {
        if (argument.form != Form::Direct || !argument.changeable) continue;
        const size_t at = frozen_.size();
        frozen_.resize(at + argument.size);
        writeArgument(argument, reinterpret_cast<uint8_t*>(&frozen_[at]));
        argument.form = Form::Frozen;
        argument.at = at;
    }
}

std::optional<size_t> PyTupleToParamsBytes::measure(PyObject* obj, unsigned depth, bool& changeable) {
    if (const size_t bytes = numberBytes(obj)) return bytes;
    PyTypeObject* type = Py_TYPE(obj);
    if (type == &PyUnicode_Type) return measureText(obj);
    if (depth > kMaxNesting) return std::nullopt;
    if (type == &PyList_Type) {
        changeable = true;
        return measureContainer(obj, true, depth, changeable);
    }
    if (type == &PyTuple_Type) return measureContainer(obj, false, depth, changeable);
    return std::nullopt;
}

std::optional<size_t> PyTupleToParamsBytes::measureContainer(PyObject* obj, bool isList, unsigned depth,
                                                             bool& changeable) {
    PythonUtil::RecursionGuard nesting(kWhere);
    if (!nesting.entered()) {
        // The general route meets the same limit at the same place and raises it there.
        PyErr_Clear();
        return std::nullopt;
    }
    const Py_ssize_t count = isList ? PyList_Size(obj) : PyTuple_Size(obj);
    const size_t slot = notes_.size();
    notes_.push_back(0);
    notes_.push_back(static_cast<size_t>(count));
    size_t size = kTypeFieldBytes + dimsFieldBytes(1, static_cast<uint64_t>(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* item = isList ? PyList_GetItem(obj, i) : PyTuple_GetItem(obj, i);  // borrowed
        // A list holding itself is refused by the general route.
        if (item == obj) return std::nullopt;
        size_t bytes = numberBytes(item);
        if (bytes == 0) {
            const std::optional<size_t> measured = measure(item, depth + 1, changeable);
            if (!measured) return std::nullopt;
            bytes = *measured;
        }
        size += elementFieldBytes(bytes);
    }
    notes_[slot] = size;
    return size;
}

std::optional<size_t> PyTupleToParamsBytes::measureText(PyObject* obj) {
    PythonUtil::compat::CodePoints text;
    if (!PythonUtil::compat::codePoints(obj, text, codePointScratch_)) return std::nullopt;
    const std::optional<size_t> units = utf16Length(text);
    if (!units || *units > PythonOrvaneDataArray::detail::kMaxMessageBytes / 2) return std::nullopt;
    notes_.push_back(*units);
    return textBytes(*units);
}

// Nothing can have run since the measuring, so every value is as measured. The writing checks it
// all the same, and never writes past the bytes measured: a value found changed fails the call.
size_t PyTupleToParamsBytes::note(size_t at) const {
    if (at >= notes_.size()) refuseSerialization();
    return notes_[at];
}

size_t PyTupleToParamsBytes::messageBytes(PyObject* obj, size_t at) const {
    PyTypeObject* type = Py_TYPE(obj);
    if (const size_t bytes = fixedBytes(type)) return bytes;
    if (type == &PyUnicode_Type) return textBytes(note(at));
    return note(at);  // a list or a tuple
}

uint8_t* PyTupleToParamsBytes::write(PyObject* obj, uint8_t* out, const uint8_t* end, size_t& at) {
    PyTypeObject* type = Py_TYPE(obj);
    if (const size_t bytes = numberBytes(obj)) {
        if (bytes > static_cast<size_t>(end - out)) refuseSerialization();
        return putNumber(obj, out);
    }
    if (type == &PyUnicode_Type) return writeText(obj, out, end, at);
    if (type != &PyList_Type && type != &PyTuple_Type) refuseSerialization();
    return writeContainer(obj, type == &PyList_Type, out, end, at);
}

uint8_t* PyTupleToParamsBytes::writeContainer(PyObject* obj, bool isList, uint8_t* out, const uint8_t* end,
                                              size_t& at) {
    const size_t size = note(at);
    const size_t count = note(at + 1);
    at += 2;
    if (size > static_cast<size_t>(end - out) ||
        (isList ? PyList_Size(obj) : PyTuple_Size(obj)) != static_cast<Py_ssize_t>(count)) {
        refuseSerialization();
    }
    end = out + size;
    out = putKindAndShape(ArrayType::CELL, 1, count, out);
    constexpr size_t kFloatElement = elementFieldBytes(scalarBytes(sizeof(double)));
    for (size_t i = 0; i < count; ++i) {
        const auto index = static_cast<Py_ssize_t>(i);
        PyObject* item = isList ? PyList_GetItem(obj, index) : PyTuple_GetItem(obj, index);  // borrowed
        if (Py_TYPE(item) == &PyFloat_Type && static_cast<size_t>(end - out) >= kFloatElement) {
            // The common case first: a constant-size element.
            *out++ = kElementsTag;
            *out++ = static_cast<uint8_t>(scalarBytes(sizeof(double)));
            out = putDouble(item, out);
            continue;
        }
        const size_t bytes = messageBytes(item, at);
        if (elementFieldBytes(bytes) > static_cast<size_t>(end - out)) refuseSerialization();
        *out++ = kElementsTag;
        out = wire::putVarint(bytes, out);
        uint8_t* const written = write(item, out, out + bytes, at);
        if (written != out + bytes) refuseSerialization();
        out = written;
    }
    return out;
}

uint8_t* PyTupleToParamsBytes::writeText(PyObject* obj, uint8_t* out, const uint8_t* end, size_t& at) {
    const size_t units = note(at++);
    PythonUtil::compat::CodePoints text;
    if (!PythonUtil::compat::codePoints(obj, text, codePointScratch_) || textBytes(units) > static_cast<size_t>(end - out) ||
        (text.width == 1 ? text.length != units : utf16Length(text) != units)) {
        refuseSerialization();
    }
    out = putKindAndShape(ArrayType::CHAR, 1, units, out);
    if (units == 0) return out;
    *out++ = kDataTag;
    out = wire::putVarint(2 * units, out);
    return putUtf16(text, out);
}

}  // namespace ovs::client::orvanedata::protobuf
