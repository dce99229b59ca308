// Element kinds of the package arrays and the conversion of single elements between them and Python.
#include "element_kinds.hpp"

#include "py_ref.hpp"
#include "py_compat.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace oxpy {

const PackageKind kPackageKinds[kPackageKindCount] = {
    {"orvane.double", "double", Component::Double, ArrayType::DOUBLE, ArrayType::COMPLEX_DOUBLE, "d", "Zd"},
    {"orvane.single", "single", Component::Single, ArrayType::SINGLE, ArrayType::COMPLEX_SINGLE, "f", "Zf"},
    {"orvane.int8", "int8", Component::Int8, ArrayType::INT8, ArrayType::COMPLEX_INT8, "b", nullptr},
    {"orvane.int16", "int16", Component::Int16, ArrayType::INT16, ArrayType::COMPLEX_INT16, "h", nullptr},
    {"orvane.int32", "int32", Component::Int32, ArrayType::INT32, ArrayType::COMPLEX_INT32, "i", nullptr},
    {"orvane.int64", "int64", Component::Int64, ArrayType::INT64, ArrayType::COMPLEX_INT64, "q", nullptr},
    {"orvane.uint8", "uint8", Component::UInt8, ArrayType::UINT8, ArrayType::COMPLEX_UINT8, "B", nullptr},
    {"orvane.uint16", "uint16", Component::UInt16, ArrayType::UINT16, ArrayType::COMPLEX_UINT16, "H", nullptr},
    {"orvane.uint32", "uint32", Component::UInt32, ArrayType::UINT32, ArrayType::COMPLEX_UINT32, "I", nullptr},
    {"orvane.uint64", "uint64", Component::UInt64, ArrayType::UINT64, ArrayType::COMPLEX_UINT64, "Q", nullptr},
    {"orvane.logical", "logical", Component::Logical, ArrayType::LOGICAL, ArrayType::UNKNOWN, "?", nullptr},
};

size_t componentSize(Component c) noexcept
{
    switch (c) {
    case Component::Logical:
    case Component::Int8:
    case Component::UInt8: return 1;
    case Component::Int16:
    case Component::UInt16: return 2;
    case Component::Int32:
    case Component::UInt32:
    case Component::Single: return 4;
    case Component::Int64:
    case Component::UInt64:
    case Component::Double: return 8;
    }
    return 0;
}

bool classifyKind(ArrayType kind, size_t& packageIndex, bool& isComplex) noexcept
{
    if (kind == ArrayType::UNKNOWN) return false;
    for (size_t k = 0; k < kPackageKindCount; ++k) {
        if (kPackageKinds[k].realKind == kind || kPackageKinds[k].complexKind == kind) {
            packageIndex = k;
            isComplex = kPackageKinds[k].complexKind == kind;
            return true;
        }
    }
    return false;
}

namespace {

Scalar realScalar(double r) noexcept
{
    Scalar s;
    s.tag = Scalar::Tag::Real;
    s.r = r;
    return s;
}

// Python ints keep their exact value where 64 bits hold it.
bool scalarFromPyLong(PyObject* obj, Scalar& out)
{
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(obj, &overflow);
    if (v == -1 && PyErr_Occurred()) return false;
    if (overflow == 0) {
        out.tag = Scalar::Tag::Signed;
        out.i = v;
        return true;
    }
    if (overflow > 0) {
        unsigned long long u = PyLong_AsUnsignedLongLong(obj);
        if (!(u == static_cast<unsigned long long>(-1) && PyErr_Occurred())) {
            out.tag = Scalar::Tag::Unsigned;
            out.u = u;
            return true;
        }
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return false;
        PyErr_Clear();
    }
    double d = PyLong_AsDouble(obj);  // raises OverflowError beyond the double range
    if (d == -1.0 && PyErr_Occurred()) return false;
    out.tag = Scalar::Tag::Huge;
    out.r = d;
    return true;
}

double asDouble(const Scalar& s) noexcept
{
    switch (s.tag) {
    case Scalar::Tag::Signed: return static_cast<double>(s.i);
    case Scalar::Tag::Unsigned: return static_cast<double>(s.u);
    case Scalar::Tag::Real:
    case Scalar::Tag::Huge: return s.r;
    }
    return 0.0;
}

std::string describe(const Scalar& s)
{
    switch (s.tag) {
    case Scalar::Tag::Signed: return std::to_string(s.i);
    case Scalar::Tag::Unsigned: return std::to_string(s.u);
    case Scalar::Tag::Real:
    case Scalar::Tag::Huge: break;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", s.r);
    return text;
}

bool outOfRange(const Scalar& v, const char* typeName)
{
    PyErr_Format(PyExc_OverflowError, "value %s is out of range for %s", describe(v).c_str(), typeName);
    return false;
}

template <typename T>
bool storeInteger(unsigned char* dst, const Scalar& v, const char* typeName)
{
    using Limits = std::numeric_limits<T>;
    T out = 0;
    switch (v.tag) {
    case Scalar::Tag::Signed:
        if (v.i < static_cast<int64_t>(Limits::min()) ||
            (v.i > 0 && static_cast<uint64_t>(v.i) > static_cast<uint64_t>(Limits::max())))
            return outOfRange(v, typeName);
        out = static_cast<T>(v.i);
        break;
    case Scalar::Tag::Unsigned:
        if (v.u > static_cast<uint64_t>(Limits::max())) return outOfRange(v, typeName);
        out = static_cast<T>(v.u);
        break;
    case Scalar::Tag::Huge: return outOfRange(v, typeName);
    case Scalar::Tag::Real: {
        if (std::isnan(v.r)) {
            PyErr_Format(PyExc_ValueError, "NaN cannot be stored in %s", typeName);
            return false;
        }
        double rounded = std::round(v.r);  // halves away from zero
        if (!(rounded >= static_cast<double>(Limits::min()) && rounded < std::ldexp(1.0, Limits::digits)))
            return outOfRange(v, typeName);
        out = static_cast<T>(rounded);
        break;
    }
    }
    std::memcpy(dst, &out, sizeof out);
    return true;
}

template <typename T>
void storeFloat(unsigned char* dst, const Scalar& v) noexcept
{
    T out = static_cast<T>(asDouble(v));
    std::memcpy(dst, &out, sizeof out);
}

template <typename T>
T load(const unsigned char* src) noexcept
{
    T v;
    std::memcpy(&v, src, sizeof v);
    return v;
}

Scalar signedScalar(int64_t i) noexcept
{
    Scalar s;
    s.tag = Scalar::Tag::Signed;
    s.i = i;
    return s;
}

Scalar unsignedScalar(uint64_t u) noexcept
{
    Scalar s;
    s.tag = Scalar::Tag::Unsigned;
    s.u = u;
    return s;
}

PyObject* scalarToPython(const Scalar& s)
{
    switch (s.tag) {
    case Scalar::Tag::Signed: return PyLong_FromLongLong(s.i);
    case Scalar::Tag::Unsigned: return PyLong_FromUnsignedLongLong(s.u);
    case Scalar::Tag::Real:
    case Scalar::Tag::Huge: break;
    }
    return PyFloat_FromDouble(s.r);
}

enum class NumberClass { Integral, Real, Complex };

// Whether the object is an instance of one of the number classes of the numbers module; -1 with an
// exception set when that cannot be told.
int isNumberClass(PyObject* obj, NumberClass which)
{
    static PyObject* classes[3] = {nullptr, nullptr, nullptr};  // kept for the life of the process
    if (!classes[0]) {
        PyRef numbers = PyRef::steal(PyImport_ImportModule("numbers"));
        if (!numbers) return -1;
        const char* names[3] = {"Integral", "Real", "Complex"};
        for (int k = 0; k < 3; ++k) {
            if (!classes[k] && !(classes[k] = PyObject_GetAttrString(numbers.get(), names[k]))) return -1;
        }
    }
    return PyObject_IsInstance(obj, classes[static_cast<int>(which)]);
}

bool scalarFromIndex(PyObject* obj, Scalar& out)
{
    PyRef index = PyRef::steal(PyNumber_Index(obj));
    return index && scalarFromPyLong(index.get(), out);
}

bool realFromFloat(PyObject* obj, Element& out)
{
    double d = PyFloat_AsDouble(obj);
    if (d == -1.0 && PyErr_Occurred()) return false;
    out.re = realScalar(d);
    return true;
}

bool complexFromComplex(PyObject* obj, Element& out)
{
    double real = 0.0;
    double imag = 0.0;
    if (!complexParts(obj, real, imag)) return false;
    out.re = realScalar(real);
    out.im = realScalar(imag);
    out.complex = true;
    return true;
}

}  // namespace

bool elementFromPython(PyObject* obj, Element& out)
{
    out = Element{};
    if (PyBool_Check(obj)) {
        out.re = signedScalar(obj == Py_True ? 1 : 0);
        return true;
    }
    if (PyLong_Check(obj)) return scalarFromPyLong(obj, out.re);
    if (PyFloat_Check(obj)) {
        out.re = realScalar(PyFloat_AsDouble(obj));
        return true;
    }
    if (PyComplex_Check(obj)) return complexFromComplex(obj, out);
    // Other number types (numpy scalars, Fraction, Decimal) by the number class they declare first:
    // their protocols overlap (every Real offers __complex__, numpy's bool_ offers __index__ only
    // under protest), so the protocols alone come after.
    const bool hasIndex = hasNumberSlot(obj, Py_nb_index);
    const bool hasFloat = hasNumberSlot(obj, Py_nb_float);
    int is = isNumberClass(obj, NumberClass::Integral);
    if (is < 0) return false;
    if (is && hasIndex) return scalarFromIndex(obj, out.re);
    if ((is = isNumberClass(obj, NumberClass::Real)) < 0) return false;
    if (is) return realFromFloat(obj, out);
    if ((is = isNumberClass(obj, NumberClass::Complex)) < 0) return false;
    if (is) return complexFromComplex(obj, out);
    if (hasFloat) return realFromFloat(obj, out);
    if (PyObject_HasAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)), "__complex__"))
        return complexFromComplex(obj, out);
    if (hasIndex) return scalarFromIndex(obj, out.re);
    PyRef name = typeNameOf(obj);
    if (name) PyErr_Format(PyExc_TypeError, "expected a number, not '%U'", name.get());
    return false;
}

bool writeComponent(Component c, unsigned char* dst, const Scalar& v, const char* typeName)
{
    switch (c) {
    case Component::Logical:
        if (v.tag == Scalar::Tag::Real && std::isnan(v.r)) {
            PyErr_Format(PyExc_ValueError, "NaN cannot be stored in %s", typeName);
            return false;
        }
        *dst = asDouble(v) != 0.0 ? 1 : 0;  // every non-zero integer has a non-zero double
        return true;
    case Component::Int8: return storeInteger<int8_t>(dst, v, typeName);
    case Component::UInt8: return storeInteger<uint8_t>(dst, v, typeName);
    case Component::Int16: return storeInteger<int16_t>(dst, v, typeName);
    case Component::UInt16: return storeInteger<uint16_t>(dst, v, typeName);
    case Component::Int32: return storeInteger<int32_t>(dst, v, typeName);
    case Component::UInt32: return storeInteger<uint32_t>(dst, v, typeName);
    case Component::Int64: return storeInteger<int64_t>(dst, v, typeName);
    case Component::UInt64: return storeInteger<uint64_t>(dst, v, typeName);
    case Component::Single: storeFloat<float>(dst, v); return true;
    case Component::Double: storeFloat<double>(dst, v); return true;
    }
    return false;
}

Scalar readComponent(Component c, const unsigned char* src) noexcept
{
    switch (c) {
    case Component::Logical: return signedScalar(*src != 0 ? 1 : 0);
    case Component::Int8: return signedScalar(load<int8_t>(src));
    case Component::UInt8: return unsignedScalar(load<uint8_t>(src));
    case Component::Int16: return signedScalar(load<int16_t>(src));
    case Component::UInt16: return unsignedScalar(load<uint16_t>(src));
    case Component::Int32: return signedScalar(load<int32_t>(src));
    case Component::UInt32: return unsignedScalar(load<uint32_t>(src));
    case Component::Int64: return signedScalar(load<int64_t>(src));
    case Component::UInt64: return unsignedScalar(load<uint64_t>(src));
    case Component::Single: return realScalar(load<float>(src));
    case Component::Double: return realScalar(load<double>(src));
    }
    return Scalar{};
}

bool writeElement(Component c, bool complex, unsigned char* dst, const Element& e, const char* typeName)
{
    if (!writeComponent(c, dst, e.re, typeName)) return false;
    if (!complex) return true;
    Scalar zero;
    return writeComponent(c, dst + componentSize(c), e.complex ? e.im : zero, typeName);
}

Element readElement(Component c, bool complex, const unsigned char* src) noexcept
{
    Element e;
    e.re = readComponent(c, src);
    if (complex) {
        e.im = readComponent(c, src + componentSize(c));
        e.complex = true;
    }
    return e;
}

PyObject* elementToPython(Component c, bool complex, const unsigned char* src)
{
    if (complex) {
        Element e = readElement(c, true, src);
        return PyComplex_FromDoubles(asDouble(e.re), asDouble(e.im));
    }
    if (c == Component::Logical) return PyBool_FromLong(*src != 0);
    return scalarToPython(readComponent(c, src));
}

}  // namespace oxpy
