// Record texts with their arguments inserted, byte for byte.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <locale>
#include <string>

#include "module/support/ErrorMessages.hpp"

namespace {

using namespace PythonOrvaneDataArray::detail;

struct Case {
    std::string actual;
    const char* expected;
};

// The cases mix size_t, int, C strings and std::string, which must all be written as plain text in
// the order given. NumIndexNotEqualToNumDim uses 1 and 2, so swapped arguments would show.
TEST(MessageRecords, ArgumentsGoBetweenPiecesInOrder) {
    // Converting -1 to size_t gives the largest value of that type; read as signed it is -1 again.
    // INT64_MAX is the largest number that stays positive under that reading.
    const Case cases[] = {
        {formatMessage(ArrayIsEmpty), "array is empty"},
        {formatMessage(IndexExceedsDim, size_t{7}), "index 7 exceeds matrix dimensions"},
        {formatMessage(NumIndexNotEqualToNumDim, size_t{1}, size_t{2}),
         "number of indices (1) not equal to the number of dimensions (2)"},
        {formatMessage(PropertyNotFoundInObject, "millis", std::string("duration")),
         "unable to find property 'millis' in 'duration' object"},
        {formatMessage(UnableToSetItem, size_t{3}), "unable to set element at offset 3"},
        {formatMessage(InvalidNumberOfElements, size_t{0}),
         "invalid number of elements in object to be converted to a ORVANE dictionary: 0"},
        {formatMessage(UnableToRetrieveObject, -1), "unable to retrieve object at position -1"},
        // A count of -1 is written as a signed value.
        {formatMessage(UnableToRetrieveObject, static_cast<size_t>(-1)),
         "unable to retrieve object at position -1"},
        {formatMessage(UnexpectedTimeZoneTypeAsInt, 4),
         "conversion of ORVANE datetime object with time zone with type '4' to Python not supported"},
        {formatMessage(UnexpectedTimeZoneTypeAsStr, std::string("int")),
         "conversion of ORVANE datetime object with time zone with type 'int' to Python not supported"},
        {formatMessage(UnsupportedOrvaneType, 26), "conversion of ORVANE data type 26 to Python not supported"},
        {formatMessage(UnsupportedPythonData, std::string("__main__.Thing")),
         "conversion of Python data type '__main__.Thing' to ORVANE not supported"},
        {formatMessage(ChainMapLengthUnexpected, size_t{0}),
         "length of 'maps' in ChainMap object is 0; a value of 1 or greater is expected"},
        {formatMessage(AttributeNotRetrieved, "shape"), "unable to retrieve attribute 'shape'"},
        {formatMessage(IndexExceedsDim, INT64_MAX), "index 9223372036854775807 exceeds matrix dimensions"},
    };
    // The texts were already formatted while the table was built, so this loop only compares them.
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(MessageRecords, TextsKeepTheirExactEnds) {
    // This text ends in a space, unlike the char and cell texts below, so trimming it or sharing
    // one ending among the three would fail.
    EXPECT_EQ(formatMessage(StringArrayFromOrvane),
              "string arrays returned from ORVANE must be 1-by-N or M-by-1 ");
    EXPECT_EQ(formatMessage(CharArrayFromOrvane),
              "char arrays returned from ORVANE must be 1-by-N or M-by-1");
    EXPECT_EQ(formatMessage(CellArrayFromOrvane),
              "cell arrays returned from ORVANE must be 1-by-N or M-by-1");
    EXPECT_EQ(formatMessage(UnsupportedHandleObjectReference),
              "custom ORVANE object conversion not supported. Extract the custom ORVANE object's "
              "properties and manually convert each property to an equivalent Python object");
    EXPECT_EQ(formatMessage(NoneNotSupported), "passing 'None' to ORVANE not supported");
}

TEST(MessageRecords, EmbeddedBytesPassUnchanged) {
    // The explicit length of 4 keeps the bytes after the zero; built from the literal alone, the
    // string would stop at "a". The last byte is not valid UTF-8 by itself, so the formatting must
    // copy bytes without decoding them.
    const std::string name("a\0b\xe9", 4);
    EXPECT_EQ(formatMessage(CompareObjectOnly, name),
              "comparison of objects of type '" + name +
                  "' with objects of another type not supported");
}

// A global locale with digit grouping must not reach the texts.
struct GroupingPunct : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    // The text holds the character with value 3, not the digit '3', and means groups of three. A
    // stream using this locale would write 1234567 as 1,234,567.
    std::string do_grouping() const override { return "\3"; }
};

TEST(MessageRecords, NumbersIgnoreTheGlobalLocale) {
    // The locale takes over the facet made with new and deletes it when the last locale using it
    // is gone. The call returns the former global locale, kept here to be put back.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new GroupingPunct));
    const std::string text = formatMessage(IndexExceedsDim, size_t{1234567});
    // The former locale is put back before the comparison, so the grouping reaches neither the
    // test's own output nor later tests.
    std::locale::global(previous);
    EXPECT_EQ(text, "index 1234567 exceeds matrix dimensions");
}

}  // namespace
