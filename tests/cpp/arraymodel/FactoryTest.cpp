// Creation: library operations, scalars, the ASCII rule, string fills and cell fills.
#include "arraymodel/ArrayModel.hpp"
#include "quisset/Factories.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace od = orvane::data;
using od::ArrayType;
using Str = od::optional<std::u16string>;

namespace {

// Checks what the factories create: shapes, kinds, copied data, default content of elements that
// were not filled, and the input they refuse. Each test builds arrays through a factory and reads
// them back through const views or read-only element ranges. stringsOf collects a string array
// into a vector, missing entries included, so whole arrays can be compared at once.
std::vector<Str> stringsOf(const od::Array& a) {
    std::vector<Str> out;
    for (auto e : od::getReadOnlyElements<Str>(a)) out.push_back(e);
    return out;
}

TEST(Factory, FactoriesAreUsableAsArrayFactory) {
    od::standalone::ArrayFactory sf;
    od::standalone::ClientArrayFactory cf;
    // Everything below goes through the base type, so both factories must work where an
    // ArrayFactory is expected.
    od::ArrayFactory& a = sf;
    od::ArrayFactory& b = cf;
    // A single dimension is taken as a row: {2} becomes 1 by 2.
    EXPECT_EQ(a.createArray(ArrayType::INT8, {2}).getDimensions(), (std::vector<size_t>{1, 2}));
    EXPECT_EQ(b.createArray<double>({0, 0}).getNumberOfElements(), 0u);
    // The first list becomes the array properties and the second the element properties; the
    // checks below would notice if they were swapped.
    od::ClassInfo ci = cf.createClassInfo(od::OrvaneClassIdentifier("datetime"), {od::OrvanePropertyIdentifier("TimeZone")},
                                          {od::OrvanePropertyIdentifier("Year")});
    EXPECT_EQ(ci.getClassIdentifier(), od::OrvaneClassIdentifier("datetime"));
    EXPECT_EQ(ci.getImpl()->arrayProperties(), (std::vector<std::string>{"TimeZone"}));
    EXPECT_EQ(ci.getImpl()->elementProperties(), (std::vector<std::string>{"Year"}));
}

TEST(Factory, CreateArrayWithDataCopiesTheBytes) {
    od::standalone::ArrayFactory f;
    std::vector<double> values{1.5, -2.0, 3.25, 4.0};
    od::TypedArray<double> a = f.createArrayWithData(ArrayType::DOUBLE, {2, 2}, values.data(), values.size() * sizeof(double));
    // Changed after the array was made; the array must still read 1.5, which shows that it does
    // not refer to the caller's buffer.
    values[0] = 99;
    EXPECT_EQ(static_cast<double>(static_cast<const od::TypedArray<double>&>(a)[0]), 1.5);
    EXPECT_EQ(static_cast<double>(static_cast<const od::TypedArray<double>&>(a)[3]), 4.0);
    // Null data is accepted when the size is 0, and the result still has its kind.
    od::Array empty = f.createArrayWithData(ArrayType::DOUBLE, {0, 0}, nullptr, 0);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.getType(), ArrayType::DOUBLE);
    // Two doubles need 16 bytes and 8 are given, so the size must match the shape.
    EXPECT_ANY_THROW(f.createArrayWithData(ArrayType::DOUBLE, {1, 2}, values.data(), sizeof(double)));
}

TEST(Factory, ScalarsOfEachKind) {
    od::standalone::ArrayFactory f;
    auto i32 = f.createScalar<int32_t>(-7);
    auto b = f.createScalar<bool>(true);
    // Too large for 32 bits, so a value narrowed on the way would not compare equal.
    auto i64 = f.createScalar<int64_t>(int64_t{1} << 40);
    auto d = f.createScalar<double>(2.5);
    // A string optional without a value makes a string array whose one element is missing.
    auto missing = f.createScalar<Str>(Str());
    EXPECT_EQ(i32.getType(), ArrayType::INT32);
    EXPECT_EQ(b.getType(), ArrayType::LOGICAL);
    EXPECT_EQ(i64.getType(), ArrayType::INT64);
    EXPECT_EQ(d.getType(), ArrayType::DOUBLE);
    EXPECT_EQ(missing.getType(), ArrayType::ORVANE_STRING);
    EXPECT_EQ(i32.getDimensions(), (std::vector<size_t>{1, 1}));
    // std::as_const selects the reading operator[], which gives the value and not a writable
    // element.
    EXPECT_EQ(static_cast<int32_t>(std::as_const(i32)[0]), -7);
    EXPECT_TRUE(static_cast<bool>(std::as_const(b)[0]));
    EXPECT_EQ(static_cast<int64_t>(std::as_const(i64)[0]), int64_t{1} << 40);
    EXPECT_EQ(static_cast<double>(std::as_const(d)[0]), 2.5);
    EXPECT_FALSE(std::as_const(missing)[0].has_value());
}

// Plain text has no way to say "missing", so even empty text must give an element that has a
// value.
TEST(Factory, U16StringScalarIsPresentEvenWhenEmpty) {
    od::standalone::ArrayFactory f;
    auto s = f.createScalar<std::u16string>(u"");
    EXPECT_EQ(s.getType(), ArrayType::ORVANE_STRING);
    ASSERT_TRUE(std::as_const(s)[0].has_value());
    EXPECT_EQ(std::as_const(s)[0].text(), u"");
    EXPECT_EQ(stringsOf(f.createScalar<std::u16string>(u"h\u00e9")), (std::vector<Str>{Str(u"h\u00e9")}));
}

TEST(Factory, AsciiRuleAcceptsEveryAsciiByte) {
    od::standalone::ArrayFactory f;
    std::string all;
    // Starts at 0, so the text has a NUL in front; the 128 units expected below show that the
    // length is used and not the terminator.
    for (int c = 0; c < 0x80; ++c) all += static_cast<char>(c);
    od::CharArray chars = f.createCharArray(all);
    EXPECT_EQ(chars.toUTF16().size(), 128u);
    EXPECT_EQ(chars.toUTF16()[0x7F], u'\x7F');
    EXPECT_EQ(stringsOf(f.createScalar<std::string>("a\x7F")), (std::vector<Str>{Str(u"a\x7F")}));
    od::CharArray empty = f.createCharArray(std::string());
    EXPECT_EQ(empty.getType(), ArrayType::CHAR);
    EXPECT_EQ(empty.toUTF16(), u"");
    // Compares with the UTF-16 form and not with a fixed shape: both ways to make an empty char
    // array must agree.
    EXPECT_EQ(empty.getDimensions(), f.createCharArray(std::u16string()).getDimensions());
}

TEST(Factory, AsciiRuleRefusesHighBytesBeforeCreatingAnything) {
    od::standalone::ArrayFactory f;
    // The refused byte stands alone, at the end and in the middle, so a check that looked at the
    // first byte alone would fail.
    for (const std::string& text : {std::string("\x80"), std::string("caf\xE9"), std::string("ok\xFFok")}) {
        EXPECT_THROW(f.createCharArray(text), od::NonAsciiCharInInputDataException);
        EXPECT_THROW(f.createScalar<std::string>(text), od::NonAsciiCharInInputDataException);
    }
    try {
        // Read through std::exception, as a caller that does not know the exact type would see it.
        f.createScalar<std::string>("\xE9");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Input data can only contain ASCII characters.");
    }
}

TEST(Factory, CharArrayTextForms) {
    od::standalone::ArrayFactory f;
    od::CharArray c = f.createCharArray(std::u16string(u"a\u00e9b\u20acc\x7f"));
    // toAscii leaves out units above 0x7F and puts nothing in their place, so 6 units become 4
    // characters, while toUTF16 keeps all of them.
    EXPECT_EQ(c.toAscii(), "abc\x7f");
    EXPECT_EQ(c.toUTF16(), u"a\u00e9b\u20acc\x7f");
    EXPECT_EQ(c.getDimensions(), (std::vector<size_t>{1, 6}));
}

TEST(Factory, StringFillSkipsMissingAndStopsAtTheShorter) {
    od::standalone::ArrayFactory f;
    // Four values with a missing one at position 1; the fills below give them too few, just enough
    // and too many elements.
    const std::vector<Str> values{Str(u"a"), Str(), Str(u"c"), Str(u"d")};
    EXPECT_EQ(stringsOf(f.createArray({1, 4}, values.begin(), values.end())), values);
    // The shape decides: with two elements the remaining two values are ignored.
    EXPECT_EQ(stringsOf(f.createArray({1, 2}, values.begin(), values.end())), (std::vector<Str>{Str(u"a"), Str()}));
    // The fifth element gets no value and stays missing, as a new string element is.
    EXPECT_EQ(stringsOf(f.createArray({1, 5}, values.begin(), values.end())),
              (std::vector<Str>{Str(u"a"), Str(), Str(u"c"), Str(u"d"), Str()}));
    EXPECT_TRUE(stringsOf(f.createArray({0, 0}, values.begin(), values.end())).empty());
}

TEST(Factory, CellFills) {
    od::standalone::ArrayFactory f;
    const od::Array a = f.createScalar<double>(1.0), b = f.createScalar<double>(2.0), c = f.createScalar<double>(3.0);
    const od::Array fresh = f.createArray<od::Array>({1, 1});
    // Takes the content of an untouched cell as the yardstick for unfilled cells, so the test does
    // not have to know what that content is.
    const od::Array newElement = od::getReadOnlyElements<od::Array>(fresh).begin().getRef();

    auto row = f.createCellArray({1, 3}, std::vector<od::Array>{a, b});
    std::vector<od::Array> got;
    for (od::Array e : od::getReadOnlyElements<od::Array>(row)) got.push_back(e);
    // Two values for three cells: the third keeps its initial content.
    EXPECT_EQ(got, (std::vector<od::Array>{a, b, newElement}));

    // Surplus values are dropped without an error; the single cell holds the first one.
    auto one = f.createCellArray({1, 1}, std::vector<od::Array>{a, b, c});
    EXPECT_EQ(static_cast<od::Array>(std::as_const(one)[0]), a);

    // There is no cell for the value here, and the result is an empty cell array, not an error.
    auto none = f.createCellArray<od::Array>({0, 0}, a);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.getType(), ArrayType::CELL);

    // The form that takes separate arguments also leaves the rest alone when it gets fewer values
    // than cells.
    auto single = f.createCellArray<od::Array>({2, 1}, a);
    EXPECT_EQ(static_cast<od::Array>(std::as_const(single)[0]), a);
    EXPECT_EQ(static_cast<od::Array>(std::as_const(single)[1]), newElement);

    od::CharArray x = f.createCharArray(std::string("x")), y = f.createCharArray(std::string("y"));
    // Typed arrays can be passed as they are; each is stored in its cell as a plain Array and
    // compares equal to the one passed in.
    auto pair = f.createCellArray<od::CharArray, od::CharArray>({1, 2}, x, y);
    EXPECT_EQ(static_cast<od::Array>(std::as_const(pair)[1]), y);
    auto cut = f.createCellArray<od::CharArray, od::CharArray>({1, 1}, x, y);
    EXPECT_EQ(static_cast<od::Array>(std::as_const(cut)[0]), x);
}

TEST(Factory, ValueObjectsAndStructs) {
    od::standalone::ClientArrayFactory f;
    auto obj = f.createValueObjectScalar(od::OrvaneClassIdentifier("duration"), {od::OrvanePropertyIdentifier("millis")});
    EXPECT_EQ(obj.getType(), ArrayType::VALUE_OBJECT);
    EXPECT_EQ(obj.getClassInfo().getClassIdentifier().getName(), "duration");
    EXPECT_EQ(obj.getExternalDimensions(), (std::vector<size_t>{1, 1}));
    auto arr = f.createValueObjectArray({2, 3}, f.createClassInfo(od::OrvaneClassIdentifier("C")), false);
    EXPECT_EQ(arr.getNumberOfElements(), 6u);
    // The names are deliberately out of alphabetical order, so sorting them would show: the field
    // order is the order given.
    auto s = f.createStructArray({1, 2}, {"b", "a"});
    std::vector<std::string> names;
    for (const auto& id : s.getFieldNames()) names.push_back(id.getName());
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(s.getNumberOfFields(), 2u);
}

TEST(Factory, HandleArraysFromClassAndIds) {
    od::standalone::ClientArrayFactory f;
    // One class name for the whole array and one id for each element, in element order.
    const od::TypedArray<od::HandleObjectRef> handles = f.createHandleArray({2, 1}, "pkg.Counter", {7, 9});
    EXPECT_EQ(handles.getType(), ArrayType::HANDLE_OBJECT_REF);
    EXPECT_EQ(handles.getDimensions(), (std::vector<size_t>{2, 1}));
    const od::HandleObjectRef second = handles[1];
    EXPECT_EQ(second.getClassName(), "pkg.Counter");
    // Element 1 holds the second id, 9.
    EXPECT_EQ(second.getId(), 9u);
    EXPECT_EQ(od::raw::storedObjectCount(handles), 2u);
    // Two elements with a single id: the counts must match.
    EXPECT_THROW(f.createHandleArray({1, 2}, "pkg.Counter", {7}), std::exception);

    // One zero dimension makes the array empty, so it stores no objects even though the other
    // dimension is 3.
    auto objects = f.createValueObjectArray({0, 3}, f.createClassInfo(od::OrvaneClassIdentifier("C")), false);
    EXPECT_EQ(od::raw::storedObjectCount(objects), 0u);
    // Counting stored objects is an error for a kind that has none, and does not give 0.
    EXPECT_THROW(od::raw::storedObjectCount(f.createScalar<double>(1.0)), std::invalid_argument);
}

}  // namespace
