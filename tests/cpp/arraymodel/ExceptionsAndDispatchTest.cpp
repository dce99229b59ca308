// Exception texts and ids, both kind dispatches and subscript indexing.
#include "arraymodel/ArrayModel.hpp"
#include "quisset/Factories.hpp"
#include "teldra/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace od = orvane::data;
using od::ArrayType;

namespace {

// Pins down the texts, ids and type names of the array exceptions, which view or element type each
// of the two dispatches calls, and how subscripts become a linear index. ViewNamer and ElementKind
// are the visitors: each reports the overload or type it was called with, so a wrong dispatch
// shows up as a wrong name or number. Dispatch on an array refuses kinds without a view, and
// dispatch on a bare kind refuses numbers outside its range; both do so with
// EArrayUnknownDataType.
TEST(ArrayExceptions, TextsIdsAndStaticPointers) {
    od::EArrayIndexOutOfRange a1, a2;
    od::EArrayUnknownDataType u1("SparseDouble"), u2("");
    od::NonAsciiCharInInputDataException n1, n2;
    EXPECT_STREQ(a1.what(), "Array index is out of range.");
    EXPECT_STREQ(u1.what(), "Unknown DataType field in orvane::data::Array.");
    EXPECT_STREQ(n1.what(), "Input data can only contain ASCII characters.");
    EXPECT_EQ(a1.getExceptionID(), 1);
    EXPECT_EQ(u1.getExceptionID(), 8);
    EXPECT_EQ(n1.getExceptionID(), 15);
    // Compares the pointers, not the characters: two exceptions of one type must return the same
    // static text.
    EXPECT_EQ(a1.what(), a2.what());
    EXPECT_EQ(u1.what(), u2.what());
    EXPECT_EQ(n1.what(), n2.what());
    // The name given to the constructor is available here alone; it does not appear in what().
    EXPECT_EQ(u1.getTypeName(), "SparseDouble");
    // Caught where the module catches std::exception.
    const std::exception& base = u1;
    EXPECT_STREQ(base.what(), "Unknown DataType field in orvane::data::Array.");
}

// Names the view it was called with.
struct ViewNamer {
    std::string operator()(const od::TypedArray<bool>&) const { return "logical"; }
    std::string operator()(const od::CharArray&) const { return "char"; }
    std::string operator()(const od::TypedArray<od::optional<std::u16string>>&) const { return "string"; }
    // Takes the views that have no overload of their own, since a non-template overload wins when
    // both match equally well. INT16 gives "typed8".
    template <typename T>
    std::string operator()(const od::TypedArray<T>&) const { return "typed" + std::to_string(static_cast<int>(od::GetArrayType<T>::type)); }
    std::string operator()(const od::StructArray&) const { return "struct"; }
    std::string operator()(const od::ValueObjectArray&) const { return "object"; }
    std::string operator()(const od::EnumArray&) const { return "enum"; }
};

// Returns the name carried by the exception. The marker text at the end keeps a call that did not
// throw apart from one that threw with an empty name.
std::string unknownNameOf(const od::Array& array) {
    try {
        od::apply_visitor(array, ViewNamer{});
    } catch (const od::EArrayUnknownDataType& e) {
        return e.getTypeName();
    }
    return "<no exception>";
}

TEST(DispatchByArray, CallsTheViewOfEachKind) {
    od::standalone::ArrayFactory f;
    EXPECT_EQ(od::apply_visitor(f.createArray(ArrayType::LOGICAL, {1, 1}), ViewNamer{}), "logical");
    EXPECT_EQ(od::apply_visitor(f.createCharArray(std::u16string(u"ab")), ViewNamer{}), "char");
    EXPECT_EQ(od::apply_visitor(f.createArray(ArrayType::ORVANE_STRING, {1, 1}), ViewNamer{}), "string");
    EXPECT_EQ(od::apply_visitor(f.createArray(ArrayType::INT16, {1, 1}), ViewNamer{}), "typed8");
    EXPECT_EQ(od::apply_visitor(f.createArray(ArrayType::COMPLEX_UINT64, {1, 1}), ViewNamer{}), "typed23");
    // A cell array has no overload in ViewNamer, so it arrives at the template as a TypedArray of
    // Array and is named by its number.
    EXPECT_EQ(od::apply_visitor(f.createArray(ArrayType::CELL, {1, 1}), ViewNamer{}), "typed24");
    EXPECT_EQ(od::apply_visitor(f.createStructArray({1, 1}, {"a"}), ViewNamer{}), "struct");
    EXPECT_EQ(od::apply_visitor(f.createValueObjectScalar(f.createClassInfo(od::OrvaneClassIdentifier("C"))), ViewNamer{}),
              "object");
    EXPECT_EQ(od::apply_visitor(od::testing::makeHandleRefs(), ViewNamer{}), "typed28");
    EXPECT_EQ(od::apply_visitor(od::testing::makeEnum(), ViewNamer{}), "enum");
}

TEST(DispatchByArray, RefusesSparseWithTheirNamesAndOthersWithoutName) {
    struct Case { ArrayType kind; const char* name; };
    for (const Case& c : {Case{ArrayType::SPARSE_LOGICAL, "SparseLogical"}, Case{ArrayType::SPARSE_DOUBLE, "SparseDouble"},
                          Case{ArrayType::SPARSE_COMPLEX_DOUBLE, "SparseComplexDouble"},
                          Case{ArrayType::SPARSE_SINGLE, "SparseSingle"},
                          Case{ArrayType::SPARSE_COMPLEX_SINGLE, "SparseComplexSingle"}}) {
        EXPECT_EQ(unknownNameOf(od::testing::makeSparse(c.kind)), c.name);
    }
    // These kinds are refused like the sparse ones, but the exception carries no name for them.
    for (int kind : {26, 33, 34, 35}) EXPECT_EQ(unknownNameOf(od::testing::makeOpaque(static_cast<ArrayType>(kind))), "");
    // A default-constructed Array is refused in the same way and not treated as an empty array of
    // some kind.
    EXPECT_EQ(unknownNameOf(od::Array()), "");
}

TEST(DispatchByArray, SparseMessageDoesNotNameTheKind) {
    try {
        od::apply_visitor(od::testing::makeSparse(ArrayType::SPARSE_DOUBLE), ViewNamer{});
        // Reached when nothing was thrown, which would otherwise let the test pass without
        // checking the text.
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Unknown DataType field in orvane::data::Array.");
    }
}

// Reports the kind of the element type it is instantiated for.
struct ElementKind {
    template <typename T>
    int operator()() const {
        // OpaqueElement is answered with its number directly; the constexpr branch keeps
        // GetArrayType from being instantiated for it.
        if constexpr (std::is_same_v<T, od::OpaqueElement>) return 26;
        else return static_cast<int>(od::GetArrayType<T>::type);
    }
};

TEST(DispatchByKind, ReachesEveryKindFromOneTo29) {
    // Includes 26, which dispatch on an array refuses: here an element type is enough and no view
    // is needed.
    for (int kind = 1; kind <= 29; ++kind) EXPECT_EQ(od::apply_datatype_visitor(static_cast<ArrayType>(kind), ElementKind{}), kind);
}

TEST(DispatchByKind, RefusesZeroAndAbove29WithEmptyName) {
    // Covers both sides of the range 1 to 29, a negative value among them.
    for (int kind : {0, 30, 31, 32, 33, 36, 37, 38, -1}) {
        try {
            od::apply_datatype_visitor(static_cast<ArrayType>(kind), ElementKind{});
            // Records the failure without leaving the test, so the remaining kinds are still
            // tried.
            ADD_FAILURE() << kind;
        } catch (const od::EArrayUnknownDataType& e) {
            EXPECT_EQ(e.getTypeName(), "") << kind;
        }
    }
}

TEST(Subscripts, ColumnMajorLinearIndex) {
    // The first subscript runs fastest: 1 + 2 * 3 = 7.
    EXPECT_EQ(od::linearIndexOf({1, 2}, {3, 4}), 7u);
    EXPECT_EQ(od::linearIndexOf({0, 0}, {3, 4}), 0u);
    // The last element of 12: 2 + 3 * 3 = 11.
    EXPECT_EQ(od::linearIndexOf({2, 3}, {3, 4}), 11u);
    // The strides are 1, 2 and 2 * 3 = 6, one for each dimension.
    EXPECT_EQ(od::linearIndexOf({1, 1, 1}, {2, 3, 4}), 1u + 2u + 6u);
    // No subscripts for no dimensions is a match in number and gives 0, not an error.
    EXPECT_EQ(od::linearIndexOf({}, {}), 0u);
}

TEST(Subscripts, RangeErrors) {
    // The number of subscripts must equal the number of dimensions; one too few is refused, and so
    // is one too many even when it is 0.
    EXPECT_THROW(od::linearIndexOf({1}, {3, 4}), od::EArrayIndexOutOfRange);
    EXPECT_THROW(od::linearIndexOf({1, 2, 0}, {3, 4}), od::EArrayIndexOutOfRange);
    // Each subscript is checked against its own dimension. The linear value would be 3, well
    // inside the 12 elements, yet row 3 of 3 rows does not exist.
    EXPECT_THROW(od::linearIndexOf({3, 0}, {3, 4}), od::EArrayIndexOutOfRange);
    EXPECT_THROW(od::linearIndexOf({0, 4}, {3, 4}), od::EArrayIndexOutOfRange);
}

TEST(Subscripts, ReachTheElementThroughAnIterator) {
    od::standalone::ArrayFactory f;
    od::TypedArray<double> a = f.createArray<double>({3, 4});
    // Each element holds its own linear index, so the value read back tells which position was
    // reached.
    for (size_t i = 0; i < 12; ++i) a[i] = static_cast<double>(i);
    // The const reference selects the reading iterator.
    const od::TypedArray<double>& ca = a;
    auto it = ca.begin();
    it.advance(static_cast<std::ptrdiff_t>(od::linearIndexOf({1, 2}, a.getDimensions())));
    EXPECT_EQ(static_cast<double>(it.getRef()), 7.0);
}

}  // namespace
