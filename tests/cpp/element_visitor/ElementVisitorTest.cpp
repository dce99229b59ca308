// One element of an array of every kind as a Python value, against an embedded interpreter.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "arraymodel/ArrayModel.hpp"
#include "convert/to_python/ElementVisitor.hpp"
#include "module/support/PythonUtil.hpp"
#include "support/EmbeddedPython.hpp"
#include "support/PythonErrors.hpp"
#include "quisset/Factories.hpp"

namespace {

namespace od = brevant::orvanedata;
using PythonOrvaneDataArray::detail::applyElementVisitor;
using PythonOrvaneDataArray::detail::applyElementVisitorToEach;
using PythonOrvaneDataArray::detail::ConvertElementToPythonVisitor;
using PythonOrvaneDataArray::detail::ConvertODAToPyObjectFactory;
using PythonUtil::PyObjectWithGuard;

// Element `index` of the array through the visitor, as the caller of the dictionary and table
// conversions makes it: one converter pointer for the whole array.
PyObjectWithGuard element(const od::Array& array, size_t index) {
    // The converter starts null, yet the cell case still expects converted elements such as [7],
    // so an element must convert without one made beforehand.
    const ConvertODAToPyObjectFactory::ConverterPtr converter = nullptr;
    // The guard takes over the reference that the visitor returns. A null result gives a guard
    // that tests false, with the Python error still pending. A C++ exception from the visitor
    // passes straight through to the test.
    return PyObjectWithGuard::steal(applyElementVisitor(array, ConvertElementToPythonVisitor(index, converter)));
}

// Comparing by repr checks type and value together: True differs from 1, 4.0 from 4, and -0.0 from
// 0.0. A failed conversion is recorded as a test failure and its Python error cleared, so that it
// does not stay pending for the next element.
std::string reprOf(const PyObjectWithGuard& value) {
    EXPECT_TRUE(value) << "conversion failed";
    if (!value) {
        PyErr_Clear();
        return {};
    }
    PyObjectWithGuard repr = PyObjectWithGuard::steal(PyObject_Repr(value.get()));
    // The UTF-8 text belongs to the str object, so repr has to live until the return statement has
    // copied the text into a std::string.
    const char* text = repr ? PyUnicode_AsUTF8(repr.get()) : nullptr;
    return text != nullptr ? text : "";
}

using tandrel_test::takeError;

// For complex kinds T is the type of one part, and values holds real and imaginary parts in turn.
// A {1, 2} COMPLEX_DOUBLE array therefore takes four doubles: {1, -2, 3, 0} is 1-2j and 3+0j.
template <typename T>
od::Array flat(od::ArrayType kind, std::vector<size_t> dims, const std::vector<T>& values) {
    od::standalone::ArrayFactory factory;
    // The size is passed in bytes, not elements: three int16_t values give 6.
    return factory.createArrayWithData(kind, std::move(dims), values.data(), values.size() * sizeof(T));
}

// The dimensions count UTF-16 units, not characters, so one character above U+FFFF needs two
// elements.
od::Array chars(std::vector<size_t> dims, const std::u16string& units) {
    return flat(od::ArrayType::CHAR, std::move(dims), std::vector<char16_t>(units.begin(), units.end()));
}

// The reprs must list every element of the array, because the walk test compares the complete
// list. The name becomes part of the test name and so has to be unique.
struct Case {
    const char* name;
    od::Array array;
    std::vector<std::string> reprs;  // of elements 0, 1, ...
};

// The fixture holds no state; it only lets both tests below run over the same cases.
class EveryElement : public ::testing::TestWithParam<Case> {};

// Each element is made by a visitor of its own here, so no state of an earlier conversion can help
// a later one.
TEST_P(EveryElement, ConvertsLikeAOneElementArray) {
    const Case& c = GetParam();
    for (size_t i = 0; i < c.reprs.size(); ++i) {
        EXPECT_EQ(reprOf(element(c.array, i)), c.reprs[i]) << c.name << " element " << i;
        // A conversion that succeeds must not leave an exception pending. reprOf clears the error
        // only on failure, so a stray one would still be seen here.
        EXPECT_EQ(PyErr_Occurred(), nullptr);
    }
}

// GoogleTest builds this list while registering the tests, before any test body runs, so it makes
// only arrays and expected texts and calls no Python.
std::vector<Case> everyElementCases() {
    using T = od::ArrayType;
    od::standalone::ArrayFactory factory;
    // Element 1 is left unset on purpose: a missing string converts to None, while the empty
    // string put in element 2 converts to ''.
    auto strings = factory.createArray<od::optional<std::u16string>>({1, 3});
    strings.mutableImpl()->strings()[0] = std::u16string(u"x\u00e9");
    strings.mutableImpl()->strings()[2] = std::u16string();
    // The three elements are a scalar, an empty char and a nested cell, so the nested conversion
    // is covered too: the inner 1-by-1 cell comes out as the list [7].
    const od::Array cell = factory.createCellArray(
        {1, 3}, std::vector<od::Array>{factory.createScalar(2.5), chars({0, 0}, u""),
                                       factory.createCellArray({1, 1}, factory.createScalar(int64_t{7}))});
    // As an integer this value stays exact, 18446744073709551615. As a part of a Python complex it
    // becomes a double and rounds to 1.8446744073709552e+19.
    const uint64_t maxU64 = std::numeric_limits<uint64_t>::max();
    // The values sit at the limits of their types, where a wrong width or sign shows: -128 read as
    // unsigned would give 128. The single 0.1f is widened to double, hence 0.10000000149011612
    // rather than 0.1.
    return {
        {"logical", flat<uint8_t>(T::LOGICAL, {1, 2}, {1, 0}), {"True", "False"}},
        {"int16", flat<int16_t>(T::INT16, {1, 3}, {-1, 2, 3}), {"-1", "2", "3"}},
        {"int8", flat<int8_t>(T::INT8, {1, 2}, {-128, 127}), {"-128", "127"}},
        {"uint8", flat<uint8_t>(T::UINT8, {1, 1}, {255}), {"255"}},
        {"uint16", flat<uint16_t>(T::UINT16, {1, 1}, {65535}), {"65535"}},
        {"int32", flat<int32_t>(T::INT32, {1, 1}, {std::numeric_limits<int32_t>::min()}), {"-2147483648"}},
        {"uint32", flat<uint32_t>(T::UINT32, {1, 1}, {4294967295u}), {"4294967295"}},
        {"int64", flat<int64_t>(T::INT64, {2, 1}, {std::numeric_limits<int64_t>::min(), 5}),
         {"-9223372036854775808", "5"}},
        {"uint64", flat<uint64_t>(T::UINT64, {1, 2}, {0, maxU64}), {"0", "18446744073709551615"}},
        {"double", flat<double>(T::DOUBLE, {2, 2}, {0.5, -0.0, 1e300, 4}), {"0.5", "-0.0", "1e+300", "4.0"}},
        {"single", flat<float>(T::SINGLE, {1, 1}, {0.1f}), {"0.10000000149011612"}},
        {"complex double", flat<double>(T::COMPLEX_DOUBLE, {1, 2}, {1, -2, 3, 0}), {"(1-2j)", "(3+0j)"}},
        {"complex single", flat<float>(T::COMPLEX_SINGLE, {1, 1}, {0.5f, 0.25f}), {"(0.5+0.25j)"}},
        {"complex int8", flat<int8_t>(T::COMPLEX_INT8, {1, 1}, {-3, 4}), {"(-3+4j)"}},
        {"complex uint64", flat<uint64_t>(T::COMPLEX_UINT64, {1, 1}, {maxU64, 1}),
         {"(1.8446744073709552e+19+1j)"}},
        // A char element is that one character, not the whole text.
        {"char column", chars({3, 1}, u"abc"), {"'a'", "'b'", "'c'"}},
        // U+FEFF and U+FFFE are characters of the text, never taken as a byte-order mark.
        {"char marks", chars({1, 3}, u"\ufeff\ufffez"), {"'\\ufeff'", "'\\ufffe'", "'z'"}},
        {"string", strings, {"'x\u00e9'", "None", "''"}},
        // An empty cell element goes through the maps: an empty char gives '', not [].
        {"cell", cell, {"2.5", "''", "[7]"}},
    };
}

// The walk over a whole array through one view gives each element exactly as the visitor alone does.
TEST_P(EveryElement, OneWalkGivesTheSameElements) {
    const Case& c = GetParam();
    const ConvertODAToPyObjectFactory::ConverterPtr converter = nullptr;
    std::vector<std::string> reprs;
    // The callback owns each value it receives and returns true to go on with the next one.
    EXPECT_TRUE(applyElementVisitorToEach(c.array, converter, [&](size_t index, PyObjectWithGuard value) {
        // Each call appends one text, so the size of the list is the next index expected. A
        // skipped, repeated or reordered element fails here.
        EXPECT_EQ(index, reprs.size());
        reprs.push_back(reprOf(value));
        return true;
    }));
    // Comparing the whole lists also checks the count, so a walk that ends early or runs too far
    // fails.
    EXPECT_EQ(reprs, c.reprs) << c.name;
    EXPECT_EQ(PyErr_Occurred(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryElement, ::testing::ValuesIn(everyElementCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "complex double" becomes "complex_double".
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

TEST(ElementVisitor, LoneSurrogateCharIsADecodeError) {
    // U+1F600 is stored as the surrogate pair D83D DE00. Element 0 is D83D alone, which is not a
    // character by itself.
    const od::Array pair = chars({1, 2}, u"\U0001F600");
    EXPECT_FALSE(element(pair, 0));
    // Calling rfind with position 0 tests for a prefix only; the rest of the text is Python's own
    // wording.
    EXPECT_EQ(takeError().rfind("UnicodeDecodeError: ", 0), 0u);
    // The walk stops at the failing element with its error.
    size_t taken = 0;
    // The lambda counts its calls and asks to go on, so a count of 0 shows that the failed element
    // was not handed to the callback as an empty value.
    EXPECT_FALSE(applyElementVisitorToEach(pair, nullptr, [&](size_t, PyObjectWithGuard) { return ++taken, true; }));
    EXPECT_EQ(taken, 0u);
    EXPECT_EQ(takeError().rfind("UnicodeDecodeError: ", 0), 0u);
}

// These kinds fail through Python: the result is null with a ValueError pending and no C++
// exception. All four share the same text.
TEST(ElementVisitor, StructsAndObjectsAreRefused) {
    od::standalone::ArrayFactory factory;
    const od::Array refused[] = {
        factory.createStructArray({1, 2}, {"a"}),
        factory.createValueObjectScalar(od::OrvaneClassIdentifier("point"), {}),
        od::Array(od::impl::ArrayImpl::createHandleRefs({1, 1}, "handle", {7})),
        od::Array(od::impl::ArrayImpl::createEnum({1, 1}, "colour", {"red"})),
    };
    for (const od::Array& array : refused) {
        // The kind is printed as a number so that a failure tells which array of the list caused
        // it.
        EXPECT_FALSE(element(array, 0)) << static_cast<int>(array.getType());
        EXPECT_EQ(takeError(), "ValueError: conversion of this dictionary to a orvane.dictionary not supported");
    }
}

// Unlike the refused kinds above, these fail with a C++ exception that carries the type name, and
// it leaves element() before any guard is made.
TEST(ElementVisitor, KindsWithoutAViewThrowWithTheirName) {
    const std::pair<od::ArrayType, const char*> cases[] = {
        {od::ArrayType::SPARSE_DOUBLE, "SparseDouble"},
        {od::ArrayType::SPARSE_LOGICAL, "SparseLogical"},
        {od::ArrayType::SPARSE_COMPLEX_SINGLE, "SparseComplexSingle"},
    };
    for (const auto& [kind, name] : cases) {
        const od::Array sparse(od::impl::ArrayImpl::createSparse(kind, {1, 1}, od::impl::SparseData{{}, {0, 0}, {}}));
        try {
            element(sparse, 0);
            // This line is reached only when nothing was thrown; without it the test would pass in
            // that case.
            ADD_FAILURE() << name << " did not throw";
        } catch (const od::EArrayUnknownDataType& error) {
            EXPECT_EQ(error.getTypeName(), name);
        }
    }
    // Kind 26 is made by a cast. It throws the same exception as the sparse kinds, but with an
    // empty type name.
    const od::Array opaque(od::impl::ArrayImpl::create(static_cast<od::ArrayType>(26), {1, 1}));
    try {
        element(opaque, 0);
        ADD_FAILURE() << "kind 26 did not throw";
    } catch (const od::EArrayUnknownDataType& error) {
        EXPECT_EQ(error.getTypeName(), "");
    }
}

// Inside a cell the same kind 26 gives a Python TypeError naming the number, not the C++ exception
// that a direct visit throws.
TEST(ElementVisitor, CellElementOfAnUnsupportedKindIsATypeError) {
    od::standalone::ArrayFactory factory;
    const od::Array cell =
        factory.createCellArray({1, 1}, od::Array(od::impl::ArrayImpl::create(static_cast<od::ArrayType>(26), {1, 1})));
    EXPECT_FALSE(element(cell, 0));
    EXPECT_EQ(takeError(), "TypeError: conversion of ORVANE data type 26 to Python not supported");
}

}  // namespace
