// Creating bodies: dimensions, contents of new elements, struct fields and the checks of each creator.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "support.hpp"
#include "teldra/TestSupport.hpp"

namespace teldra_test {
namespace {

// Exercises each creator twice over: valid input must give a body with the expected dimensions,
// contents and accessors, and inconsistent input must throw. Bodies are made through the shared
// builders or the ArrayImpl creators and held by an Array, which owns them until the test ends.
// Many tests run a table of cases and attach the case's name or code to a failure. Sizes and
// counts are written out as literals where comparing two library functions would only prove that
// they agree.
constexpr size_t kMax = std::numeric_limits<size_t>::max();

TEST(Dimensions, AreNormalisedToAtLeastTwo) {
    struct Case {
        std::vector<size_t> in, out;
        size_t numel;
    };
    // A single dimension counts columns, so {5} becomes {1, 5}, and no dimensions at all mean one
    // element. Trailing ones are dropped until two dimensions remain: {2, 3, 1, 1} becomes {2, 3}.
    // A one further in stays, as in {2, 1, 3}.
    const std::vector<Case> cases = {
        {{}, {1, 1}, 1},           {{5}, {1, 5}, 5},         {{0}, {1, 0}, 0},
        {{3, 1}, {3, 1}, 3},       {{1, 1, 1}, {1, 1}, 1},   {{2, 3, 1, 1}, {2, 3}, 6},
        {{2, 1, 3}, {2, 1, 3}, 6}, {{2, 0, 4}, {2, 0, 4}, 0},
    };
    for (const auto& c : cases) {
        Array a = make(ArrayType::DOUBLE, c.in);
        EXPECT_EQ(a.getDimensions(), c.out);
        EXPECT_EQ(a.getNumberOfElements(), c.numel);
        EXPECT_EQ(a.isEmpty(), c.numel == 0);
    }
}

TEST(Dimensions, OverflowingProductsAreRefused) {
    // With a 64-bit size_t the first product is 2^64 + 2^32, which would wrap to the believable
    // count 2^32 if it went unchecked. In the last case the count is 2^62 - 1, which fits, but
    // eight bytes for each element do not.
    const std::vector<std::vector<size_t>> cases = {
        {size_t(1) << 32, (size_t(1) << 32) + 1},
        {kMax, 2},
        {0, kMax, kMax},  // empty, but its strides would not fit
        {kMax / 4},       // the count fits, the bytes of its doubles do not
    };
    for (const auto& dims : cases) {
        try {
            make(ArrayType::DOUBLE, dims);
            ADD_FAILURE() << "created an array of " << dims.size() << " huge dimensions";
        } catch (const std::exception& e) {
            // The text must mention overflow, so that a failed allocation of a huge block does not
            // pass for the size check.
            EXPECT_NE(std::string(e.what()).find("overflow"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(ArrayImpl::checkedNumel({kMax, kMax}), std::exception);
    // The largest product that still fits must be accepted; the limit itself is no overflow.
    EXPECT_EQ(ArrayImpl::checkedNumel({kMax, 1}), kMax);
}

TEST(NewElements, FlatKindsHoldZeroBytesAlignedForTheirType) {
    for (int code = 1; code <= 23; ++code) {
        if (code == 3) continue;
        const auto kind = static_cast<ArrayType>(code);
        // Adds the kind's code to each failure below, since the loop body is the same for all of
        // them.
        SCOPED_TRACE(code);
        Array a = make(kind, {3, 5});
        const ArrayImpl* body = a.getImpl();
        ASSERT_GT(body->elementSize(), 0u);
        EXPECT_EQ(body->elementSize(), ArrayImpl::elementSizeOf(kind));
        // 3 by 5 gives 15 elements, so a kind with 2-byte elements holds 30 bytes.
        EXPECT_EQ(body->dataSize(), 15 * body->elementSize());
        // The same 16-byte alignment is expected of each kind, however small its elements.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(body->data()) % 16, 0u);
        for (size_t i = 0; i < body->dataSize(); ++i) ASSERT_EQ(body->data()[i], 0) << i;
    }
    // The loop only shows that the body and elementSizeOf agree with each other; these literals
    // pin the actual widths. A cell has no flat element size and reports 0.
    EXPECT_EQ(ArrayImpl::elementSizeOf(ArrayType::LOGICAL), 1u);
    EXPECT_EQ(ArrayImpl::elementSizeOf(ArrayType::CHAR), 2u);
    EXPECT_EQ(ArrayImpl::elementSizeOf(ArrayType::COMPLEX_DOUBLE), 16u);
    EXPECT_EQ(ArrayImpl::elementSizeOf(ArrayType::COMPLEX_UINT8), 2u);
    EXPECT_EQ(ArrayImpl::elementSizeOf(ArrayType::CELL), 0u);
}

TEST(NewElements, EmptyFlatArraysStillHaveAValidDataPointer) {
    Array a = make(ArrayType::DOUBLE, {0, 0});
    // Callers can hand the pointer to byte-copying functions without a special case for empty
    // arrays.
    EXPECT_NE(a.getImpl()->data(), nullptr);
    EXPECT_EQ(a.getImpl()->dataSize(), 0u);
}

TEST(NewElements, UninitialisedArraysHaveTheSizeAndAlignmentButOnlyFlatKinds) {
    Array a(ArrayImpl::createUninitialized(ArrayType::COMPLEX_DOUBLE, {4, 1}));
    // Four elements of 16 bytes. The contents are not checked, because nothing has been written to
    // them yet.
    EXPECT_EQ(a.getImpl()->dataSize(), 64u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a.getImpl()->data()) % 16, 0u);
    for (ArrayType kind : {ArrayType::ORVANE_STRING, ArrayType::CELL, ArrayType::STRUCT,
                           ArrayType::VALUE_OBJECT, ArrayType::SPARSE_DOUBLE, ArrayType::UNKNOWN})
        EXPECT_THROW(ArrayImpl::createUninitialized(kind, {1, 1}), std::exception);
}

TEST(NewElements, StringsAreMissingAndCellsHoldEmptyDoubles) {
    Array s = make(ArrayType::ORVANE_STRING, {2, 2});
    ASSERT_EQ(s.getImpl()->strings().size(), 4u);
    // A new string element is missing, which is a different state from holding an empty text.
    for (const auto& e : s.getImpl()->strings()) EXPECT_FALSE(e.has_value());

    Array c = make(ArrayType::CELL, {1, 3});
    ASSERT_EQ(c.getImpl()->cells().size(), 3u);
    for (const auto& e : c.getImpl()->cells()) {
        EXPECT_EQ(e.getType(), ArrayType::DOUBLE);
        EXPECT_EQ(e.getDimensions(), (std::vector<size_t>{0, 0}));
    }
}

TEST(NewElements, ValueObjectsAreDistinctEmptyObjectsOfTheClass) {
    Array a = objects("pkg.C", {2, 3});
    const ArrayImpl* body = a.getImpl();
    EXPECT_EQ(body->className(), "pkg.C");
    EXPECT_EQ(body->classInfo()->className(), "pkg.C");
    EXPECT_EQ(body->externalDims(), (std::vector<size_t>{2, 3}));
    EXPECT_EQ(body->arrayProperties().size(), 0u);
    ASSERT_EQ(body->objects().size(), 6u);
    for (const auto& o : body->objects()) {
        EXPECT_FALSE(o->isHandle());
        EXPECT_EQ(o->className(), "pkg.C");
        EXPECT_EQ(o->properties().size(), 0u);
    }
    // Each element needs an object of its own; with a shared one, setting a property on one
    // element would show on the others.
    EXPECT_NE(body->objects()[0].get(), body->objects()[1].get());
    // An empty class info pointer is refused, because the objects take their class name from it.
    EXPECT_THROW(ArrayImpl::createValueObject({1, 1}, {}), std::exception);
}

TEST(Structs, FieldsKeepOrderAndNewValuesAreEmptyDoubles) {
    Array s(ArrayImpl::createStruct({1, 2}, {"b", "a"}));
    // The array is the body's only owner, so this pointer stays good while values and fields are
    // changed through it.
    ArrayImpl* body = s.mutableImpl();
    EXPECT_EQ(body->fieldNames(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(body->fieldIndex("a"), 1u);
    ASSERT_EQ(body->fieldValues().size(), 4u);
    // Values lie element by element, at element * fieldCount + field. With two fields, element 1
    // and field 0 give index 2.
    body->fieldValues()[1 * 2 + 0] = scalar(7);  // element 1, field "b"
    body->addField("c");
    EXPECT_EQ(body->fieldNames(), (std::vector<std::string>{"b", "a", "c"}));
    ASSERT_EQ(body->fieldValues().size(), 6u);
    // With a third field the same value belongs at 1 * 3 + 0 = 3, so addField must have moved it
    // from index 2. Values left in place would now be read under the wrong field.
    EXPECT_TRUE(body->fieldValues()[1 * 3 + 0] == scalar(7));
    for (size_t e = 0; e < 2; ++e) {
        // The new field's slots are 2 and 5, the last one in each element's group of three.
        const Array& added = body->fieldValues()[e * 3 + 2];
        EXPECT_EQ(added.getType(), ArrayType::DOUBLE);
        EXPECT_TRUE(added.isEmpty());
    }
    Array plain = make(ArrayType::STRUCT, {1, 1});
    EXPECT_TRUE(plain.getImpl()->fieldNames().empty());
    EXPECT_TRUE(plain.getImpl()->fieldValues().empty());
}

TEST(Structs, BadFieldNamesThrow) {
    EXPECT_THROW(ArrayImpl::createStruct({1, 1}, {"a", "a"}), std::exception);
    EXPECT_THROW(ArrayImpl::createStruct({1, 1}, {""}), std::exception);
    Array s(ArrayImpl::createStruct({1, 1}, {"a"}));
    EXPECT_THROW(s.mutableImpl()->addField("a"), std::exception);
    EXPECT_THROW(s.mutableImpl()->addField(""), std::exception);
    EXPECT_THROW(s.getImpl()->fieldIndex("nope"), std::exception);
    // The refused additions must leave the struct as it was, with its one field.
    EXPECT_EQ(s.getImpl()->fieldNames().size(), 1u);
}

TEST(Kinds, CreatorsRefuseKindsTheyCannotMake) {
    for (int code : {0, 27, 28, 29, 30, 31, 32, 36, 37, 38, 99, -1})
        EXPECT_THROW(ArrayImpl::create(static_cast<ArrayType>(code), {1, 1}), std::exception) << code;
    // The sparse parts are valid for a 1-by-1 array without entries, so only the dense kind can be
    // the reason for the refusal.
    EXPECT_THROW(ArrayImpl::createSparse(ArrayType::DOUBLE, {1, 1}, SparseData{{}, {0, 0}, {}}),
                 std::exception);
}

TEST(Kinds, OpaqueKindsHoldDimensionsOnly) {
    for (int code : {26, 33, 34, 35}) {
        Array a = brevant::orvanedata::testing::makeOpaque(static_cast<ArrayType>(code), {2, 3});
        EXPECT_EQ(static_cast<int>(a.getType()), code);
        // The count follows from the dimensions, although there are no elements to read.
        EXPECT_EQ(a.getNumberOfElements(), 6u);
        EXPECT_FALSE(a.isSparse());
        EXPECT_THROW(a.getImpl()->data(), std::exception);
        EXPECT_THROW(a.getImpl()->cells(), std::exception);
    }
    EXPECT_THROW(brevant::orvanedata::testing::makeOpaque(ArrayType::DOUBLE), std::exception);
}

TEST(Kinds, EveryWrongAccessorThrows) {
    const Array d = make(ArrayType::DOUBLE, {1, 1});
    const Array c = make(ArrayType::CELL, {1, 1});
    const ArrayImpl& dd = *d.getImpl();
    const ArrayImpl& cc = *c.getImpl();
    // dd is a double array and is asked for the parts of other kinds; cc is a cell array and is
    // asked for flat data. Index 1 is one past the end of a single element. Wrapping each call in
    // a function lets the loop go on after one of them fails to throw.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"strings", [&] { dd.strings(); }},           {"cells", [&] { dd.cells(); }},
        {"fieldNames", [&] { dd.fieldNames(); }},     {"fieldValues", [&] { dd.fieldValues(); }},
        {"fieldIndex", [&] { dd.fieldIndex("a"); }},  {"classInfo", [&] { dd.classInfo(); }},
        {"externalDims", [&] { dd.externalDims(); }}, {"arrayProperties", [&] { dd.arrayProperties(); }},
        {"objects", [&] { dd.objects(); }},           {"className", [&] { dd.className(); }},
        {"handleIds", [&] { dd.handleIds(); }},       {"enumNames", [&] { dd.enumNames(); }},
        {"sparse", [&] { dd.sparse(); }},             {"data", [&] { cc.data(); }},
        {"dataSize", [&] { cc.dataSize(); }},         {"elementSize", [&] { cc.elementSize(); }},
        {"strings of cell", [&] { cc.strings(); }},   {"index", [&] { dd.checkIndex(1); }},
    };
    for (const auto& [name, call] : calls) {
        try {
            call();
            ADD_FAILURE() << name << " did not throw";
        } catch (const std::exception& e) {
            EXPECT_GT(std::string(e.what()).size(), 0u) << name;
        }
    }
    // Shows that checkIndex accepts the last valid index and does not simply refuse everything.
    EXPECT_NO_THROW(dd.checkIndex(0));
}

TEST(HandlesAndEnums, OneIdOrNamePerElement) {
    Array h(ArrayImpl::createHandleRefs({1, 2}, "H", {3, 4}));
    EXPECT_EQ(h.getType(), ArrayType::HANDLE_OBJECT_REF);
    EXPECT_EQ(h.getImpl()->className(), "H");
    EXPECT_EQ(h.getImpl()->handleIds(), (std::vector<uint64_t>{3, 4}));
    // The number of ids must equal the product of the dimensions: {1, 2} needs two, so both one id
    // here and a second id for {1, 1} are refused.
    EXPECT_THROW(ArrayImpl::createHandleRefs({1, 2}, "H", {3}), std::exception);
    EXPECT_THROW(ArrayImpl::createHandleRefs({1, 1}, "H", {3, 4}), std::exception);

    Array e(ArrayImpl::createEnum({2, 1}, "E", {"x", "y"}));
    EXPECT_EQ(e.getType(), ArrayType::ENUM);
    EXPECT_EQ(e.getImpl()->className(), "E");
    EXPECT_EQ(e.getImpl()->enumNames(), (std::vector<std::string>{"x", "y"}));
    EXPECT_THROW(ArrayImpl::createEnum({2, 1}, "E", {"x"}), std::exception);
    // A 0-by-0 array has no elements, so even one name is too many.
    EXPECT_THROW(ArrayImpl::createEnum({0, 0}, "E", {"x"}), std::exception);
}

TEST(Sparse, ValidArraysOfEveryKind) {
    const std::vector<std::pair<ArrayType, size_t>> kinds = {
        {ArrayType::SPARSE_LOGICAL, 1},        {ArrayType::SPARSE_DOUBLE, 8},
        {ArrayType::SPARSE_COMPLEX_DOUBLE, 16}, {ArrayType::SPARSE_SINGLE, 4},
        {ArrayType::SPARSE_COMPLEX_SINGLE, 8},
    };
    for (const auto& [kind, size] : kinds) {
        EXPECT_EQ(ArrayImpl::sparseElementSizeOf(kind), size);
        // 3-by-2: (0,0), (2,0), (1,1)
        Array a = sparse(kind, {3, 2}, {0, 2, 1}, {0, 2, 3}, std::vector<unsigned char>(3 * size, 1));
        // Column starts {0, 2, 3} give column 0 the entries 0 and 1, in rows 0 and 2, and column 1
        // the entry 2, in row 1.
        EXPECT_TRUE(a.isSparse());
        // The count covers the full 3-by-2 shape, not the three stored entries.
        EXPECT_EQ(a.getNumberOfElements(), 6u);
        EXPECT_EQ(a.getImpl()->sparse().columnStarts, (std::vector<uint64_t>{0, 2, 3}));
        EXPECT_THROW(a.getImpl()->data(), std::exception);
        // The data must be exactly entries times element size, so a single extra byte is refused.
        EXPECT_THROW(sparse(kind, {3, 2}, {0, 2, 1}, {0, 2, 3}, std::vector<unsigned char>(3 * size + 1)),
                     std::exception);
        Array made = brevant::orvanedata::testing::makeSparse(kind);
        EXPECT_EQ(made.getType(), kind);
        EXPECT_TRUE(made.isSparse());
    }
    EXPECT_EQ(ArrayImpl::sparseElementSizeOf(ArrayType::DOUBLE), 0u);
    // Even with no columns there is one start, because the list holds one more than the number of
    // columns.
    EXPECT_TRUE(sparse(ArrayType::SPARSE_DOUBLE, {0, 0}, {}, {0}, {}).isEmpty());
}

TEST(Sparse, InconsistentCompressedColumnsAreRefused) {
    struct Case {
        const char* name;
        std::vector<size_t> dims;
        std::vector<uint64_t> rows, starts;
        // Counts values, not bytes; the loop multiplies by 8, the size of a double.
        size_t values;
    };
    // For 3 by 2 there must be three starts, beginning at 0, never decreasing and ending at the
    // number of entries, with each row below 3. With starts {0, 1, 1} and two entries, the second
    // entry would belong to no column. Each case is named after a rule it breaks.
    const std::vector<Case> cases = {
        {"too few starts", {3, 2}, {0}, {0, 1}, 1},
        {"too many starts", {3, 2}, {0}, {0, 1, 1, 1}, 1},
        {"decreasing starts", {3, 2}, {0, 1}, {0, 2, 1}, 2},
        {"first start not 0", {3, 2}, {0}, {1, 1, 1}, 1},
        {"last start not nnz", {3, 2}, {0, 1}, {0, 1, 1}, 2},
        {"row out of range", {3, 2}, {3}, {0, 1, 1}, 1},
        {"data too short", {3, 2}, {0, 1}, {0, 1, 2}, 1},
        {"three dimensions", {3, 2, 2}, {}, {0, 0, 0}, 0},
    };
    for (const auto& c : cases)
        EXPECT_THROW(sparse(ArrayType::SPARSE_DOUBLE, c.dims, c.rows, c.starts,
                            std::vector<unsigned char>(8 * c.values)),
                     std::exception)
            << c.name;
}

}  // namespace
}  // namespace teldra_test
