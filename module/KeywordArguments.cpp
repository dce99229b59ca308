// Scans the keyword dictionary of a module function for nargout and schema.
#include "module/KeywordArguments.hpp"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "module/support/PythonUtil.hpp"
#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail {

namespace {

constexpr long kMaxNargout = std::numeric_limits<int32_t>::max();

// UTF-8 text of a str up to its first NUL, as the C API compares keys; null with the
// interpreter's exception set when the text cannot be produced (a lone surrogate).
const char* utf8Text(PyObject* text) {
    Py_ssize_t size = 0;
    return PyUnicode_AsUTF8AndSize(text, &size);
}

// A number read the way std::stol reads base 10: leading blanks, a sign, then digits up to the
// first other character. Digits are kept as written (without leading zeros), so that a number
// of any length is reported exactly.
struct DecimalText {
    bool negative = false;
    std::string digits;  // empty: no number at the start
};

DecimalText readDecimal(const char* text) {
    DecimalText number;
    const char* p = text;
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '+' || *p == '-') number.negative = (*p++ == '-');
    const char* firstDigit = p;
    while (*p >= '0' && *p <= '9') ++p;
    if (p == firstDigit) return number;
    while (firstDigit + 1 < p && *firstDigit == '0') ++firstDigit;
    number.digits.assign(firstDigit, p);
    if (number.digits == "0") number.negative = false;
    return number;
}

// Whether digits (no leading zeros) stand for a value above limit.
bool exceeds(const std::string& digits, long limit) {
    const std::string limitText = std::to_string(limit);
    return digits.size() != limitText.size() ? digits.size() > limitText.size() : digits > limitText;
}

// nargout from text; empty with the exception set.
std::optional<long> nargoutFromText(PyObject* value) {
    const char* text = utf8Text(value);
    if (text == nullptr) {
        return raiseError(PyExc_ValueError, text::NargoutNotNumberText);
    }
    const DecimalText number = readDecimal(text);
    if (number.digits.empty()) {
        return raiseError(PyExc_ValueError, text::NargoutNotNumberText);
    }
    const std::string written = (number.negative ? "-" : "") + number.digits;
    if (number.negative) return raiseError(PyExc_ValueError, text::NargoutNegative, written);
    if (exceeds(number.digits, kMaxNargout)) {
        return raiseError(PyExc_ValueError, text::NargoutTooLarge, written);
    }
    return std::stol(number.digits);
}

// Decimal text of any Python int, for the messages of values beyond a long.
std::string intText(PyObject* value) {
    PythonUtil::PyObjectWithGuard text =
        PythonUtil::PyObjectWithGuard::steal(PyNumber_ToBase(value, 10));
    const char* utf8 = text ? PyUnicode_AsUTF8AndSize(text.get(), nullptr) : nullptr;
    if (utf8 == nullptr) {
        PyErr_Clear();
        return "?";
    }
    return utf8;
}

// nargout from an int (or a subclass such as bool); empty with the exception set.
std::optional<long> nargoutFromInt(PyObject* value) {
    int overflow = 0;
    const long number = PyLong_AsLongAndOverflow(value, &overflow);
    if (number == -1 && overflow == 0 && PyErr_Occurred() != nullptr) {
        return raiseError(PyExc_ValueError, text::NargoutWrongType);
    }
    if (overflow < 0) return raiseError(PyExc_ValueError, text::NargoutNegative, intText(value));
    if (overflow > 0) return raiseError(PyExc_ValueError, text::NargoutTooLarge, intText(value));
    if (number < 0) return raiseError(PyExc_ValueError, text::NargoutNegative, number);
    if (number > kMaxNargout) return raiseError(PyExc_ValueError, text::NargoutTooLarge, number);
    return number;
}

}  // namespace

KeywordArguments parseKeywordArguments(PyObject* kwargs, int mode) {
    KeywordArguments result;
    if (kwargs == nullptr) return result;
    const auto fail = [&result]() {
        result.failed = true;
        return result;
    };

    Py_ssize_t position = 0;
    PyObject* key = nullptr;    // borrowed
    PyObject* value = nullptr;  // borrowed
    while (PyDict_Next(kwargs, &position, &key, &value)) {
        if (!PyUnicode_Check(key)) {
            raiseError(PyExc_TypeError, text::KeywordKeyNotString);
            return fail();
        }
        const char* keyText = utf8Text(key);
        if (keyText == nullptr) return fail();

        if (std::strcmp(keyText, "schema") == 0) {
            if (!PyUnicode_Check(value)) {
                raiseError(PyExc_ValueError, text::SchemaNotString);
                return fail();
            }
            const char* schema = utf8Text(value);
            if (schema == nullptr) return fail();
            if (std::strcmp(schema, "ORVANE_PARAMS") != 0 && std::strcmp(schema, "ORVANE_RESULT") != 0) {
                raiseError(PyExc_ValueError, text::SchemaInvalid, schema);
                return fail();
            }
            continue;
        }
        if (mode == ResultKeywords) continue;
        if (std::strcmp(keyText, "nargout") != 0) {
            raiseError(PyExc_ValueError, text::KeywordKeyInvalid, keyText);
            return fail();
        }
        if (PyUnicode_Check(value)) {
            const std::optional<long> nargout = nargoutFromText(value);
            if (!nargout) return fail();
            result.nargout = *nargout;
            continue;
        }
        if (PyLong_Check(value)) {
            const std::optional<long> nargout = nargoutFromInt(value);
            if (!nargout) return fail();
            result.nargout = *nargout;
            // An int nargout ends the scan: later keys are not examined.
            break;
        }
        raiseError(PyExc_ValueError, text::NargoutWrongType);
        return fail();
    }
    return result;
}

}  // namespace PythonOrvaneDataArray::detail
