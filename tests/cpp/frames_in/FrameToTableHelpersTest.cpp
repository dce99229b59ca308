// New labels for repeated column labels, and the category names and codes of a categorical.
#include <gtest/gtest.h>

#include <stdexcept>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "convert/table/FrameToTable.hpp"
#include "convert/table/FrameToTableCategorical.hpp"
#include "convert/table/FrameToTableLabels.hpp"

namespace {

namespace fi = PythonOrvaneDataArray::detail::frame_in;

// The labels after renaming.
std::vector<std::string> relabelled(const std::vector<std::string>& labels) {
    // An entry is set only where the label changed, so the loop falls back to the original label
    // elsewhere.
    const std::vector<std::optional<std::string>> renamed = fi::relabelRepeated(labels);
    std::vector<std::string> out;
    for (size_t i = 0; i < labels.size(); ++i) out.push_back(renamed[i].value_or(labels[i]));
    return out;
}

// A new label must also avoid every label given at the start. In {"a", "a", "a_2"} the second "a"
// cannot become "a_2" and goes on to "a_3". An original label blocks its text even when it is
// itself renamed: with "a_1" given twice, the two "a" still start at "a_2".
TEST(FrameToTableLabels, RepeatedLabelsAreNumberedAndEndUnique) {
    struct Case { std::vector<std::string> labels, want; };
    const Case cases[] = {
        {{}, {}},
        {{"a", "b"}, {"a", "b"}},
        {{"a", "b", "a"}, {"a_1", "b", "a_2"}},
        {{"a", "a", "a_2"}, {"a_1", "a_3", "a_2"}},
        {{"a", "a", "a_1", "a_1"}, {"a_2", "a_3", "a_1_1", "a_1_2"}},
        {{"a_1", "a_1", "a", "a"}, {"a_1_1", "a_1_2", "a_2", "a_3"}},
        {{"b", "a", "b", "a"}, {"b_1", "a_1", "b_2", "a_2"}},
        {{"", ""}, {"_1", "_2"}},
        // Whole UTF-8 texts: "é" (C3 A9) twice, and "ġ" (C4 A1) beside "!" (21), which share no bytes.
        {{"\xC3\xA9", "\xC3\xA9"}, {"\xC3\xA9_1", "\xC3\xA9_2"}},
        {{"\xC4\xA1", "!"}, {"\xC4\xA1", "!"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> got = relabelled(c.labels);
        EXPECT_EQ(got, c.want);
        std::vector<std::string> sorted = got;
        std::sort(sorted.begin(), sorted.end());
        // Sorting brings equal labels side by side, so finding no equal neighbours proves them
        // unique, independently of the expected table.
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "labels must end unique";
    }
}

TEST(FrameToTableLabels, OnlyRenamedPositionsCarryALabel) {
    const std::vector<std::optional<std::string>> renamed = fi::relabelRepeated({"x", "y", "x"});
    ASSERT_EQ(renamed.size(), 3u);
    EXPECT_EQ(renamed[0], std::optional<std::string>("x_1"));
    EXPECT_EQ(renamed[1], std::nullopt);
    EXPECT_EQ(renamed[2], std::optional<std::string>("x_2"));
}

// Codes start at 1, so a name's code is its index in names() plus one. The empty string is a
// category like any other and gets code 3 here.
TEST(CategoryNames, CodesFollowTheOrderOfFirstAppearance) {
    fi::CategoryNames names;
    std::vector<int> codes;
    for (const char16_t* text : {u"b", u"a", u"b", u"", u"a", u"\u00e9"}) codes.push_back(*names.codeOf(text));
    EXPECT_EQ(codes, (std::vector<int>{1, 2, 1, 3, 2, 4}));
    EXPECT_EQ(names.names(), (std::vector<std::u16string>{u"b", u"a", u"", u"\u00e9"}));
}

// A code is a uint8_t starting at 1, which leaves room for 255 names. The next new name gets no
// code instead of wrapping round to 0.
TEST(CategoryNames, TheNameAfter255IsRefusedButKnownNamesStillCode) {
    fi::CategoryNames names;
    for (int i = 0; i < 255; ++i) {
        // The suffix runs from U+0100 to U+01FE, which makes 255 distinct names.
        const std::optional<uint8_t> code = names.codeOf(u"n" + std::u16string(1, static_cast<char16_t>(0x100 + i)));
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, i + 1);
    }
    EXPECT_EQ(names.codeOf(u"one more"), std::nullopt);
    // This is the first name added, so it still answers 1. The size check below shows that the
    // refused name was not stored.
    EXPECT_EQ(names.codeOf(u"n\u0100"), std::optional<uint8_t>(1));
    EXPECT_EQ(names.names().size(), 255u);
}

namespace od = brevant::orvanedata;
using PythonOrvaneDataArray::detail::PyDataFrameToTable;

TEST(CategoricalOfStrings, NamesAndCodesOfAStringColumn) {
    od::standalone::ClientArrayFactory factory;
    const std::vector<od::optional<std::u16string>> rows = {u"b", u"a", u"b", u""};
    od::Array column = factory.createArray({4, 1}, rows.begin(), rows.end());
    const std::optional<od::Array> categorical = PyDataFrameToTable::handleCategoricalColumn(column, factory);
    ASSERT_TRUE(categorical.has_value());
    const od::ValueObjectArray object(*categorical);
    EXPECT_EQ(object.getClassInfo().getClassName(), "categorical");
    const od::Array names = object[size_t{0}]["categoryNames"];
    const od::Array codes = object[size_t{0}]["codes"];
    // The four rows hold three distinct strings, so the names are 3 by 1 while the codes keep the
    // height of the column.
    EXPECT_EQ(names.getDimensions(), (std::vector<size_t>{3, 1}));
    EXPECT_EQ(od::CharArray(od::raw::cellElements(names)[1]).toUTF16(), u"a");
    EXPECT_EQ(od::CharArray(od::raw::cellElements(names)[2]).toUTF16(), u"");
    EXPECT_EQ(codes.getDimensions(), (std::vector<size_t>{4, 1}));
    // The pointer refers to the data of codes, so that array has to stay alive while the values
    // are read. They are compared as int so that a failure prints numbers, not characters.
    const uint8_t* code = od::raw::flatData<uint8_t>(codes);
    EXPECT_EQ(std::vector<int>(code, code + 4), (std::vector<int>{1, 2, 1, 3}));
}

TEST(CategoricalOfStrings, AMissingStringOrAnotherKindIsThrown) {
    od::standalone::ClientArrayFactory factory;
    // The second row is a missing string, not an empty one. An empty string gets a code, as the
    // test above shows, but a missing one throws.
    const std::vector<od::optional<std::u16string>> rows = {u"a", od::optional<std::u16string>()};
    od::Array missing = factory.createArray({2, 1}, rows.begin(), rows.end());
    try {
        PyDataFrameToTable::handleCategoricalColumn(missing, factory);
        ADD_FAILURE() << "a missing string was coded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Missing string value");
    }
    od::Array numbers = factory.createArray(od::ArrayType::INT64, {2, 1});
    // Only the fact of a standard exception is checked for a column that holds no strings; its
    // type and text are left open.
    EXPECT_THROW(PyDataFrameToTable::handleCategoricalColumn(numbers, factory), std::exception);
}

}  // namespace
