// Reads canonical ORVANE_Result bytes straight into Python numbers, texts and lists.
#include "module/ResultToPyList.hpp"

#include <cstdint>
#include <cstring>
#include <limits>

#include "ORVANEResult.pb.h"
#include "convert/to_python/ScalarConverters.hpp"
#include "module/CanonicalArrays.hpp"
#include "module/support/PythonUtil.hpp"

namespace ovs::client::orvanedata::protobuf {

namespace {

namespace od = brevant::orvanedata;
using namespace canonical;
using PythonOrvaneDataArray::detail::convertNumericElem;
using PythonUtil::PyObjectWithGuard;

constexpr uint8_t kOutputTag = tagOf(brevant::protobuf::common::ORVANE_Result::kLhsFieldNumber, wire::kDelimited);
// Deeper cells are left to the general route, whose nesting limits then hold unchanged.
constexpr unsigned kMaxNesting = 16;
// The general route's cells enter the interpreter's recursion guard under this name.
constexpr const char* kWhere = " while converting from ORVANE";

template <typename T>
T load(const uint8_t* data) noexcept {
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// The Python value of one element, as the scalar converters make it.
template <typename T>
PyObject* numberOf(const uint8_t* data, bool complex) {
    if (complex) {
        return PyComplex_FromDoubles(static_cast<double>(load<T>(data)), static_cast<double>(load<T>(data + sizeof(T))));
    }
    return convertNumericElem(load<T>(data));
}

PyObject* numberOf(ArrayType kind, const uint8_t* data) {
    const auto code = static_cast<int32_t>(kind);
    const bool complex = code >= static_cast<int32_t>(ArrayType::COMPLEX_DOUBLE);
    switch (complex ? code - (static_cast<int32_t>(ArrayType::COMPLEX_DOUBLE) - static_cast<int32_t>(ArrayType::DOUBLE))
                    : code) {
        case static_cast<int32_t>(ArrayType::DOUBLE): return numberOf<double>(data, complex);
        case static_cast<int32_t>(ArrayType::SINGLE): return numberOf<float>(data, complex);
        case static_cast<int32_t>(ArrayType::INT8): return numberOf<int8_t>(data, complex);
        case static_cast<int32_t>(ArrayType::UINT8): return numberOf<uint8_t>(data, complex);
        case static_cast<int32_t>(ArrayType::INT16): return numberOf<int16_t>(data, complex);
        case static_cast<int32_t>(ArrayType::UINT16): return numberOf<uint16_t>(data, complex);
        case static_cast<int32_t>(ArrayType::INT32): return numberOf<int32_t>(data, complex);
        case static_cast<int32_t>(ArrayType::UINT32): return numberOf<uint32_t>(data, complex);
        case static_cast<int32_t>(ArrayType::INT64): return numberOf<int64_t>(data, complex);
        case static_cast<int32_t>(ArrayType::UINT64): return numberOf<uint64_t>(data, complex);
        default: return nullptr;
    }
}

bool isNumericKind(int32_t code) noexcept {
    return code >= static_cast<int32_t>(ArrayType::DOUBLE) && code <= static_cast<int32_t>(ArrayType::COMPLEX_UINT64);
}

// The data field that must end the message: exactly `bytes` bytes.
const uint8_t* dataOf(wire::Reader& in, size_t bytes) noexcept {
    if (in.atEnd() || *in.position() != kDataTag || !in.skip(1)) return nullptr;
    wire::Reader data;
    if (!in.delimited(data) || data.remaining() != bytes || !in.atEnd()) return nullptr;
    return data.position();
}

// One ORVANE_Array message to its Python value, as createPyObject gives a cell element; null to
// decline (an exception may be pending, which the caller clears).
PyObject* readArray(wire::Reader in, unsigned depth) {
    const uint8_t* head = in.position();
    if (in.remaining() < 3 || head[0] != kTypeTag || head[1] == 0 || head[1] >= 0x80 || head[2] != kDimsTag) {
        return nullptr;
    }
    const int32_t code = head[1];
    wire::Reader shape;
    uint64_t rows = 0, columns = 0;
    if (!in.skip(3) || !in.delimited(shape) || !shape.varint(rows) || !shape.varint(columns) || !shape.atEnd()) {
        return nullptr;
    }
    if (rows != 0 && columns > std::numeric_limits<uint64_t>::max() / rows) return nullptr;
    const uint64_t numel = rows * columns;
    const bool flat = code == static_cast<int32_t>(ArrayType::LOGICAL) || code == static_cast<int32_t>(ArrayType::CHAR) ||
                      isNumericKind(code);
    if (!flat && code != static_cast<int32_t>(ArrayType::CELL)) return nullptr;
    // An element without elements is an empty list, whatever its kind.
    if (numel == 0) return in.atEnd() ? PyList_New(0) : nullptr;
    const bool vector = rows == 1 || columns == 1;
    const auto kind = static_cast<ArrayType>(code);

    if (code == static_cast<int32_t>(ArrayType::CHAR)) {
        if (!vector || numel > in.remaining() / 2) return nullptr;
        const uint8_t* units = dataOf(in, static_cast<size_t>(2 * numel));
        if (units == nullptr) return nullptr;
        return PythonOrvaneDataArray::detail::utf16BytesToPyStr(units, static_cast<size_t>(numel));
    }
    if (flat) {
        // More than one number is a package array, which the general route makes.
        if (numel != 1) return nullptr;
        const uint8_t* data = dataOf(in, od::elementSizeOf(kind));
        if (data == nullptr) return nullptr;
        if (kind == ArrayType::LOGICAL) return *data <= 1 ? PyBool_FromLong(*data) : nullptr;
        return numberOf(kind, data);
    }

    // Every element takes at least two bytes, so the count is bounded by the bytes before any
    // list is made for it.
    if (!vector || depth >= kMaxNesting || numel > in.remaining() / 2) return nullptr;
    PythonUtil::RecursionGuard nesting(kWhere);
    if (!nesting.entered()) return nullptr;
    PyObjectWithGuard list = PyObjectWithGuard::steal(PyList_New(static_cast<Py_ssize_t>(numel)));
    if (!list) return nullptr;
    for (uint64_t i = 0; i < numel; ++i) {
        wire::Reader element;
        if (in.atEnd() || *in.position() != kElementsTag || !in.skip(1) || !in.delimited(element)) return nullptr;
        PyObject* item = readArray(element, depth + 1);
        if (item == nullptr) return nullptr;
        PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item);  // stolen; cannot fail here
    }
    return in.atEnd() ? list.release() : nullptr;
}

PyObject* readOutputs(const uint8_t* bytes, size_t size) {
    // Only outputs, and each a message within the bytes; counted before anything is made.
    size_t count = 0;
    for (wire::Reader in(bytes, size); !in.atEnd(); ++count) {
        wire::Reader output;
        if (*in.position() != kOutputTag || !in.skip(1) || !in.delimited(output)) return nullptr;
    }
    // The outputs are a cell of their own, entered like any other.
    PythonUtil::RecursionGuard nesting(kWhere);
    if (!nesting.entered()) return nullptr;
    PyObjectWithGuard list = PyObjectWithGuard::steal(PyList_New(static_cast<Py_ssize_t>(count)));
    if (!list) return nullptr;
    wire::Reader in(bytes, size);
    for (size_t i = 0; i < count; ++i) {
        wire::Reader output;
        (void)in.skip(1);
        (void)in.delimited(output);
        PyObject* item = readArray(output, 1);
        if (item == nullptr) return nullptr;
        PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item);  // stolen; cannot fail here
    }
    return list.release();
}

}  // namespace

PyObject* ResultBytesToPyList::convert(const char* bytes, size_t size) {
    if (PyErr_Occurred() != nullptr || size > wire::kMaxMessageBytes) return nullptr;
    PyObject* values = readOutputs(reinterpret_cast<const uint8_t*>(bytes), size);
    // Whatever went wrong is the general route's to find and report.
    if (values == nullptr) PyErr_Clear();
    return values;
}

}  // namespace ovs::client::orvanedata::protobuf
