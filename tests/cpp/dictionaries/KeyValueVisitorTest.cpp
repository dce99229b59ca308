// The key-and-value visitor from C++: every row of its dispatch by target kind, with and without a
// table's options, the whole-array and first-element writes, and writes that never copy the target.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "arraymodel/ArrayModel.hpp"
#include "convert/to_array/DictionaryConverters.hpp"
#include "module/support/PythonUtil.hpp"
#include "quisset/Factories.hpp"
#include "support/EmbeddedPython.hpp"
#include "support/PythonErrors.hpp"
#include "teldra/TestSupport.hpp"

namespace {

namespace od = brevant::orvanedata;
using PythonOrvaneDataArray::detail::applyKeyOrValueVisitor;
using PythonOrvaneDataArray::detail::Options;
using PythonUtil::PyObjectWithGuard;
using Visitor = PythonOrvaneDataArray::detail::ConvertKeyOrValueToOrvaneByRefVisitor;
using K = od::ArrayType;
using String = od::optional<std::u16string>;

using tandrel_test::takeError;

// Differs from withinDictionary only by the table mark, so where the two give different results
// for the same target and value, the mark is the reason.
std::optional<Options> fromTable() {
    Options options;
    options.setConvertPyStrToString(true);
    options.setOriginatedFromTable();
    return options;
}

std::optional<Options> withinDictionary() {
    Options options;
    options.setConvertPyStrToString(true);
    return options;
}

// The pointer leads into the array's own body and holds only as long as that body lives; nothing
// is copied.
const unsigned char* bytesOf(const od::Array& array) { return array.getImpl()->data(); }

// The kinds whose elements are plain bytes of one fixed width, which lets one test compare them
// all with memcmp. CHAR is not among them, since the visitor refuses it as a target.
const std::vector<K> kFlatKinds = {
    K::LOGICAL,        K::DOUBLE,        K::SINGLE,         K::INT8,           K::UINT8,          K::INT16,
    K::UINT16,         K::INT32,         K::UINT32,         K::INT64,          K::UINT64,         K::COMPLEX_DOUBLE,
    K::COMPLEX_SINGLE, K::COMPLEX_INT8,  K::COMPLEX_UINT8,  K::COMPLEX_INT16,  K::COMPLEX_UINT16, K::COMPLEX_INT32,
    K::COMPLEX_UINT32, K::COMPLEX_INT64, K::COMPLEX_UINT64,
};

class KeyValueVisitor : public ::testing::Test {
protected:
    // A test that leaves a Python error pending fails here, which also proves that the cases
    // ending in a C++ exception or in a silent null raised nothing in Python.
    void TearDown() override { EXPECT_EQ(takeError(), "none"); }

    // A 1-by-3 array of the kind whose elements differ in every byte (logical: true, false, true).
    od::Array threeOf(K kind) {
        const size_t size = od::impl::ArrayImpl::elementSizeOf(kind);
        std::vector<unsigned char> bytes(3 * size);
        // The step 7 is odd, so no value recurs within 256 bytes, and the widest kind needs only
        // 48. None of those bytes is 0 either (the first would be at i = 73), so a written element
        // can't be mistaken for an untouched one.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
        // A logical element may only be 0 or 1, so the pattern above is replaced.
        if (kind == K::LOGICAL) bytes = {1, 0, 1};
        return factory.createArrayWithData(kind, {1, 3}, bytes.data(), bytes.size());
    }

    od::standalone::ClientArrayFactory factory;
};

// Every flat kind takes the first element of the converted array, in its own width, at the index;
// the other elements stay as they were. Outside a table only DOUBLE is written.
TEST_F(KeyValueVisitor, FlatTargetsTakeTheFirstElementOnlyInTablesButDouble) {
    for (K kind : kFlatKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        const size_t size = od::impl::ArrayImpl::elementSizeOf(kind);
        const od::Array converted = threeOf(kind);
        Visitor::RetType written = applyKeyOrValueVisitor(factory.createArray(kind, {4, 1}), Visitor(2, converted, fromTable()));
        ASSERT_TRUE(written.array);
        // numElements counts the elements of the converted value, not those written: three here,
        // though only the first lands in the target.
        EXPECT_EQ(written.numElements, 3u);
        EXPECT_EQ(written.array->getType(), kind);
        EXPECT_EQ(written.array->getDimensions(), (std::vector<size_t>{4, 1}));
        const std::vector<unsigned char> zero(size, 0);
        for (size_t i = 0; i < 4; ++i) {
            // Element i starts at byte i * size, so for INT16 the written element is bytes 4 and 5
            // and the rest must still be zero.
            const unsigned char* expected = i == 2 ? bytesOf(converted) : zero.data();
            EXPECT_EQ(std::memcmp(bytesOf(*written.array) + i * size, expected, size), 0) << "element " << i;
        }

        Visitor::RetType outside =
            applyKeyOrValueVisitor(factory.createArray(kind, {4, 1}), Visitor(0, converted, withinDictionary()));
        // DOUBLE is the one flat kind that needs no table mark; for the others the refusal is a
        // null array, a count of 0 and a pending TypeError.
        if (kind == K::DOUBLE) {
            EXPECT_TRUE(outside.array);
        } else {
            EXPECT_FALSE(outside.array);
            EXPECT_EQ(outside.numElements, 0u);
            EXPECT_EQ(takeError(), "TypeError: unexpected type passed to visitor");
        }
    }
}

// Missing options count as being outside a table, just like options without the mark.
TEST_F(KeyValueVisitor, AKindForTablesOutsideOneIsRefusedBeforeTheValueIsConverted) {
    // None would be refused by its own converter: that error never shows.
    Visitor::RetType written = applyKeyOrValueVisitor(factory.createArray(K::INT32, {2, 1}), Visitor(0, Py_None, std::nullopt));
    EXPECT_FALSE(written.array);
    EXPECT_EQ(takeError(), "TypeError: unexpected type passed to visitor");
}

TEST_F(KeyValueVisitor, PythonValuesAreConvertedWithTheVisitorsOptions) {
    PyObjectWithGuard number = PyObjectWithGuard::steal(PyFloat_FromDouble(2.5));
    // The visitor is given a plain pointer, so the guard named number has to hold the object
    // during the call.
    Visitor::RetType written = applyKeyOrValueVisitor(factory.createArray(K::DOUBLE, {4, 1}), Visitor(3, number.get(), std::nullopt));
    ASSERT_TRUE(written.array);
    EXPECT_EQ(written.numElements, 1u);
    EXPECT_EQ(od::raw::flatData<double>(*written.array)[3], 2.5);

    PyObjectWithGuard text = PyObjectWithGuard::steal(PyUnicode_FromString("t\u00e9xt"));
    // A string target is written without the table mark, as DOUBLE is; the options only ask for
    // str to become a string.
    written = applyKeyOrValueVisitor(factory.createArray(K::ORVANE_STRING, {2, 1}), Visitor(1, text.get(), withinDictionary()));
    ASSERT_TRUE(written.array);
    EXPECT_EQ(od::raw::stringElements(*written.array)[1], String(u"t\u00e9xt"));
    // Strings in a new array start out missing, and the write to index 1 leaves index 0 that way.
    EXPECT_FALSE(od::raw::stringElements(*written.array)[0].has_value());

    // A cell target takes the converted list as one element: three floats become a 1-by-3 cell
    // stored at index 1, and the count is 3.
    PyObjectWithGuard list = PyObjectWithGuard::steal(Py_BuildValue("[ddd]", 1.0, 2.0, 3.0));
    written = applyKeyOrValueVisitor(factory.createArray(K::CELL, {2, 1}), Visitor(1, list.get(), std::nullopt));
    ASSERT_TRUE(written.array);
    EXPECT_EQ(written.numElements, 3u);
    const od::Array& element = od::raw::cellElements(*written.array)[1];
    EXPECT_EQ(element.getType(), K::CELL);
    EXPECT_EQ(element.getDimensions(), (std::vector<size_t>{1, 3}));
}

// The first element of converted is left missing and the second is set. The write must put the
// missing one over "old"; looking for the first string that is present would give "second".
TEST_F(KeyValueVisitor, StringTargetsTakeTheFirstStringMissingOrNot) {
    od::Array target = factory.createArray(K::ORVANE_STRING, {2, 1});
    od::raw::mutableStringElements(target)[0] = std::u16string(u"old");
    od::Array converted = factory.createArray(K::ORVANE_STRING, {1, 2});
    od::raw::mutableStringElements(converted)[1] = std::u16string(u"second");
    Visitor::RetType written = applyKeyOrValueVisitor(std::move(target), Visitor(0, converted, withinDictionary()));
    ASSERT_TRUE(written.array);
    EXPECT_EQ(written.numElements, 2u);
    EXPECT_FALSE(od::raw::stringElements(*written.array)[0].has_value());
}

TEST_F(KeyValueVisitor, CellTargetsTakeTheWholeArrayWhateverTheOptions) {
    const od::Array converted = threeOf(K::INT16);
    Visitor::RetType written = applyKeyOrValueVisitor(factory.createArray(K::CELL, {3, 1}), Visitor(2, converted, std::nullopt));
    ASSERT_TRUE(written.array);
    EXPECT_EQ(written.numElements, 3u);
    EXPECT_EQ(od::raw::cellElements(*written.array)[2], converted);
    // Cells that were not written hold an empty 0-by-0 DOUBLE array, which is what a new cell
    // array is filled with.
    EXPECT_EQ(od::raw::cellElements(*written.array)[0], factory.createArray(K::DOUBLE, {0, 0}));
}

// The table options and a DOUBLE value are the most permissive pair used here, so the refusal
// comes from the target's kind alone.
TEST_F(KeyValueVisitor, CharStructObjectHandleAndEnumerationTargetsAreRefused) {
    const od::Array targets[] = {
        factory.createCharArray(std::u16string(u"ab")),
        factory.createStructArray({2, 1}, {"f"}),
        factory.createValueObjectArray({2, 1}, factory.createClassInfo(od::OrvaneClassIdentifier("pkg.T")), false),
        od::testing::makeHandleRefs("pkg.H", {2, 1}, {1, 2}),
        od::testing::makeEnum("pkg.E", {2, 1}, {"a", "b"}),
    };
    for (const od::Array& target : targets) {
        Visitor::RetType written = applyKeyOrValueVisitor(target, Visitor(0, threeOf(K::DOUBLE), fromTable()));
        EXPECT_FALSE(written.array) << static_cast<int>(target.getType());
        EXPECT_EQ(takeError(), "TypeError: unexpected type passed to visitor");
    }
}

// Unlike the refused kinds above, these leave through a C++ exception with no Python error set, so
// a caller has to be ready for both ways of failing.
TEST_F(KeyValueVisitor, SparseAndUnknownTargetsThrowWithTheirName) {
    const std::pair<K, const char*> sparse[] = {
        {K::SPARSE_LOGICAL, "SparseLogical"},     {K::SPARSE_DOUBLE, "SparseDouble"},
        {K::SPARSE_COMPLEX_DOUBLE, "SparseComplexDouble"}, {K::SPARSE_SINGLE, "SparseSingle"},
        {K::SPARSE_COMPLEX_SINGLE, "SparseComplexSingle"},
    };
    std::vector<std::pair<od::Array, std::string>> cases;
    for (const auto& [kind, name] : sparse) cases.emplace_back(od::testing::makeSparse(kind), name);
    cases.emplace_back(od::testing::makeOpaque(), "");
    cases.emplace_back(od::Array(), "");
    for (const auto& [target, name] : cases) {
        try {
            applyKeyOrValueVisitor(target, Visitor(0, threeOf(K::DOUBLE), fromTable()));
            // Records the failure without ending the test, so the remaining kinds are still tried.
            ADD_FAILURE() << name << " did not throw";
        } catch (const od::EArrayUnknownDataType& error) {
            EXPECT_EQ(error.getTypeName(), name);
            EXPECT_STREQ(error.what(), "Unknown DataType field in orvane::data::Array.");
        }
    }
}

// With two elements the valid indices are 0 and 1. None would set a Python error if it were
// converted, and TearDown would find it. The table options let INT8 past the kind check, so that
// its index is what stops it.
TEST_F(KeyValueVisitor, AnIndexPastTheTargetThrowsBeforeTheValueIsConverted) {
    for (K kind : {K::DOUBLE, K::ORVANE_STRING, K::CELL, K::INT8}) {
        EXPECT_THROW(applyKeyOrValueVisitor(factory.createArray(kind, {2, 1}), Visitor(2, Py_None, fromTable())),
                     od::EArrayIndexOutOfRange);
    }
}

// A null array does not always mean an error: here nothing is pending, and the count is 0 just as
// after a refusal. Only the pending exception tells the two apart.
TEST_F(KeyValueVisitor, AValueWithoutElementsWritesNothingAndRaisesNothing) {
    for (K kind : {K::DOUBLE, K::ORVANE_STRING, K::UINT16}) {
        Visitor::RetType written =
            applyKeyOrValueVisitor(factory.createArray(kind, {2, 1}), Visitor(0, factory.createArray(kind, {1, 0}), fromTable()));
        EXPECT_FALSE(written.array);
        EXPECT_EQ(written.numElements, 0u);
    }
    // A cell takes it as it is.
    Visitor::RetType written =
        applyKeyOrValueVisitor(factory.createArray(K::CELL, {2, 1}), Visitor(0, factory.createArray(K::UINT16, {1, 0}), std::nullopt));
    // The write took place although the count is 0, so the array, not numElements, says whether
    // anything was written.
    ASSERT_TRUE(written.array);
    EXPECT_EQ(written.numElements, 0u);
}

// An array that is already converted is not cast to the target's kind. INT32 is kind 10 and DOUBLE
// kind 4 in the message, and the mismatch comes out as a C++ exception, not as a Python error.
TEST_F(KeyValueVisitor, AConvertedValueOfAnotherKindThrowsTheLibraryError) {
    try {
        applyKeyOrValueVisitor(factory.createArray(K::DOUBLE, {2, 1}), Visitor(0, threeOf(K::INT32), std::nullopt));
        ADD_FAILURE() << "did not throw";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "An array of kind 10 cannot be viewed as an array of kind 4.");
    }
}

// DOUBLE is accepted without options, so the conversion is reached and its own message stays
// pending; with an INT32 target the same None never gets that far.
TEST_F(KeyValueVisitor, AFailedConversionLeavesItsError) {
    Visitor::RetType written = applyKeyOrValueVisitor(factory.createArray(K::DOUBLE, {2, 1}), Visitor(0, Py_None, std::nullopt));
    EXPECT_FALSE(written.array);
    EXPECT_EQ(takeError(), "TypeError: passing 'None' to ORVANE not supported");
}

// A target handed in as the only handle of its body is written in place; one the caller still
// shares gets a body of its own, and the caller's copy stays as it was.
TEST_F(KeyValueVisitor, WritingNeverCopiesATargetHeldAlone) {
    for (K kind : {K::DOUBLE, K::ORVANE_STRING, K::CELL}) {
        od::Array target = factory.createArray(kind, {1000, 1});
        const od::Array converted = kind == K::ORVANE_STRING ? od::Array(factory.createStringScalar(u"s")) : threeOf(K::DOUBLE);
        // The address of the body identifies it: if it is unchanged after a write, no copy was
        // made.
        const od::impl::ArrayImpl* body = target.getImpl();
        for (size_t i = 0; i < 1000; ++i) {
            Visitor::RetType written = applyKeyOrValueVisitor(std::move(target), Visitor(i, converted, std::nullopt));
            ASSERT_TRUE(written.array);
            // Moving the result back makes target the only handle again; a second handle left
            // alive would force a copy on the next turn.
            target = std::move(*written.array);
            ASSERT_EQ(target.getImpl(), body) << "element " << i;
        }

        // From here kept and target share one body, so a write through kept must produce a new
        // one.
        const od::Array kept = target;
        Visitor::RetType written = applyKeyOrValueVisitor(kept, Visitor(0, converted, std::nullopt));
        ASSERT_TRUE(written.array);
        EXPECT_NE(written.array->getImpl(), kept.getImpl());
        EXPECT_EQ(kept, target);
    }
}

}  // namespace
