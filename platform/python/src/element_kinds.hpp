// Element kinds of the package arrays and the conversion of single elements between them and Python.
#pragma once

#include <Python.h>

#include <teldra/ArrayImpl.hpp>

#include <cstddef>
#include <cstdint>

namespace oxpy {

using brevant::orvanedata::ArrayType;
using Body = brevant::orvanedata::impl::ArrayImpl;
using BodyPtr = brevant::orvanedata::detail::IntrusivePtr<Body>;

// The storage of one real value (complex elements hold two).
enum class Component : uint8_t { Logical, Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64, Single, Double };

size_t componentSize(Component c) noexcept;

// One of the eleven package array types.
struct PackageKind {
    const char* typeName;   // Python type name
    const char* attrName;   // module attribute
    Component component;
    ArrayType realKind;
    ArrayType complexKind;  // UNKNOWN where the type has no complex form
    const char* format;     // buffer format of the real form
    const char* complexFormat;  // null where complex data exports no buffer
};

constexpr size_t kPackageKindCount = 11;
extern const PackageKind kPackageKinds[kPackageKindCount];

// Finds the package type of an array kind; false for kinds without one.
bool classifyKind(ArrayType kind, size_t& packageIndex, bool& isComplex) noexcept;

// One real value, exact for every component.
struct Scalar {
    enum class Tag : uint8_t { Signed, Unsigned, Real, Huge };  // Huge: an integer beyond 64 bits
    Tag tag = Tag::Signed;
    int64_t i = 0;
    uint64_t u = 0;
    double r = 0.0;  // Real, and the nearest double of a Huge integer
};

struct Element {
    Scalar re;
    Scalar im;
    bool complex = false;
};

// A Python number as an element; false with a TypeError/OverflowError set otherwise.
bool elementFromPython(PyObject* obj, Element& out);

// Stores one real value; false with an exception set when it does not fit the type.
bool writeComponent(Component c, unsigned char* dst, const Scalar& v, const char* typeName);
Scalar readComponent(Component c, const unsigned char* src) noexcept;

// Stores an element into an element slot of the given complexity.
bool writeElement(Component c, bool complex, unsigned char* dst, const Element& e, const char* typeName);
Element readElement(Component c, bool complex, const unsigned char* src) noexcept;

// The Python value of an element: bool, int, float or complex.
PyObject* elementToPython(Component c, bool complex, const unsigned char* src);

}  // namespace oxpy
