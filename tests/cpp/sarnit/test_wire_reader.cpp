// The wire reader against protobuf's parser and the message decoder: the same array or the same failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include <sarnit/WireFormat.hpp>

#include "MalformedCases.hpp"
#include "WireSupport.hpp"

namespace sarnit_test {
namespace {

using namespace wirebytes;
namespace wire = pb::wire;

// protobuf logs every string field it refuses; the refusal itself is what is compared.
class QuietParser : public ::testing::Environment {
public:
    // The silencer works for as long as it lives, so it is held from before the first test until
    // after the last.
    void SetUp() override { silencer_ = std::make_unique<google::protobuf::LogSilencer>(); }
    void TearDown() override { silencer_.reset(); }

private:
    std::unique_ptr<google::protobuf::LogSilencer> silencer_;
};
// The initialiser runs before main, early enough for the environment to be registered before the
// tests start. GoogleTest takes ownership of the object, so it must not be deleted here.
const ::testing::Environment* const quietParser = ::testing::AddGlobalTestEnvironment(new QuietParser);

// A macro instead of a function, so that a failure is reported at the line of the calling test.
// The argument is bound once to a reference and not evaluated again for the message. An empty text
// from compareRoutes means that the routes agree.
#define EXPECT_SAME_ROUTES(bytes) \
    do { \
        const std::string& b_ = (bytes); \
        const std::string d_ = compareRoutes(b_); \
        EXPECT_TRUE(d_.empty()) << d_ << "\n  bytes: " << hex(b_); \
    } while (0)

class SarnitWireSamples : public ::testing::TestWithParam<std::pair<std::string, Array>> {};

TEST_P(SarnitWireSamples, ReadAsTheSampleAndAsTheParserReadsThem) {
    const Array& original = GetParam().second;
    const std::string bytes = bytesOf(original);
    const Outcome array = wireArray(bytes);
    // Has to be an ASSERT: without a decoded array, the access to element 0 below would throw and
    // hide the reason held in what.
    ASSERT_EQ(array.kind, Outcome::Decoded) << array.what;
    EXPECT_TRUE(sameContent(array.arrays.at(0), original));
    // The same array is sent twice and the second output is checked, which shows that the reader
    // stops exactly at the end of the first.
    const Outcome outputs = wireResult(result({bytes, bytes}));
    ASSERT_EQ(outputs.kind, Outcome::Decoded) << outputs.what;
    ASSERT_EQ(outputs.arrays.size(), 2u);
    EXPECT_TRUE(sameContent(outputs.arrays[1], original));
    EXPECT_SAME_ROUTES(bytes);
    EXPECT_SAME_ROUTES(result({bytes}));
}

INSTANTIATE_TEST_SUITE_P(AllKinds, SarnitWireSamples, ::testing::ValuesIn(sampleArrays()),
                         [](const auto& info) { return info.param.first; });

class SarnitWireMalformed : public ::testing::TestWithParam<BadCase> {};

TEST_P(SarnitWireMalformed, RefusedInTheSameWords) {
    const BadCase& c = GetParam();
    auto m = encode(sample(c.sampleName));
    c.spoil(*m);
    const std::string bytes = m->SerializeAsString();
    const Outcome wire = wireArray(bytes);
    // Failed, not Refused: the spoiled message still serialises to well-formed protobuf, so it is
    // the content that is rejected.
    ASSERT_EQ(wire.kind, Outcome::Failed);
    EXPECT_NE(wire.what.find(c.expected), std::string::npos) << wire.what;
    EXPECT_SAME_ROUTES(bytes);
    // Wrapped as an output of a result, the same fault must also give the same outcome on both
    // routes.
    EXPECT_SAME_ROUTES(result({bytes}));
}

INSTANTIATE_TEST_SUITE_P(Cases, SarnitWireMalformed, ::testing::ValuesIn(badCases()),
                         [](const auto& info) { return info.param.name; });

// One hand-written encoding and its outcome. Refused means that the bytes don't parse as protobuf,
// Failed that they parse but don't describe a valid array, and Decoded that an array comes out.
struct WireForm {
    std::string name;
    std::string bytes;  // an ORVANE_Array
    Outcome::Kind expected;
};

void PrintTo(const WireForm& f, std::ostream* os) { *os << f.name; }

// A complete array that is put before or after the odd field under test, so that the odd field
// alone decides the outcome.
const std::string kOne = row({1.5});

// The forms rest on protobuf's rule that joined messages merge: a single field takes its last
// value, a repeated field appends and a message field merges its parts. A form that adds dims to a
// whole array would therefore extend its dimensions, not replace them.
std::vector<WireForm> wireForms() {
    // A 1-by-1 double array holding 2. Placed last, its type 4 and its data must override the type
    // 5 or the value 9 written before it.
    const std::string tail = num(1, 4) + packed(2, {1, 1}) + sub(3, doubles({2}));
    // Some numbers traced: a type of 2^32 + 4 keeps its low 32 bits and reads as 4. The tag 88 80
    // 80 80 10 is 8 + 2^32 and reads as 8, field 1 as a varint. The length 80 80 80 80 08 is 2^31,
    // too large for a field. In the packed run 01 81 the last byte announces another that isn't
    // there. Data sent as a varint counts as an unknown field, so that array parses but has 0 of
    // its 8 bytes and is Failed.
    return {
        {"LastTypeWins", num(1, 5) + tail, Outcome::Decoded},
        {"LastDataWins", sub(3, doubles({9})) + tail, Outcome::Decoded},
        {"UnpackedDims", num(1, 4) + num(2, 1) + num(2, 2) + sub(3, doubles({1, 2})), Outcome::Decoded},
        {"PackedAndUnpackedDims", num(1, 4) + packed(2, {2}) + num(2, 1) + sub(3, doubles({1, 2})), Outcome::Decoded},
        {"EmptyPackedRun", sub(2, "") + kOne, Outcome::Decoded},
        {"DimsInThreeForms", num(1, 4) + num(2, 1) + packed(2, {1}) + num(2, 1) + sub(3, doubles({1})), Outcome::Decoded},
        {"NegativeTypeInTenBytes", num(1, ~uint64_t{0}) + kOne, Outcome::Decoded},
        {"TypeOfMoreThan32Bits", num(1, (uint64_t{1} << 32) + 4) + packed(2, {1, 1}) + sub(3, doubles({1})),
         Outcome::Decoded},
        {"VarintInTenBytes", tag(1, 0) + mutation::paddedVarint(4, 10) + packed(2, {1, 1}) + sub(3, doubles({1})),
         Outcome::Decoded},
        {"VarintInElevenBytes", tag(1, 0) + mutation::paddedVarint(4, 11) + kOne, Outcome::Refused},
        {"TagInFiveBytes", mutation::paddedVarint(8, 5) + varint(4) + packed(2, {1, 1}) + sub(3, doubles({1})),
         Outcome::Decoded},
        {"TagBitsPast32Dropped", std::string("\x88\x80\x80\x80\x10", 5) + varint(4) + packed(2, {1, 1}) +
                                     sub(3, doubles({1})),
         Outcome::Decoded},
        {"TagInSixBytes", mutation::paddedVarint(8, 6) + varint(4) + kOne, Outcome::Refused},
        {"LengthInFiveBytes", num(1, 4) + packed(2, {1, 1}) + tag(3, 2) + mutation::paddedVarint(8, 5) + doubles({1}),
         Outcome::Decoded},
        {"LengthInSixBytes", num(1, 4) + packed(2, {1, 1}) + tag(3, 2) + mutation::paddedVarint(8, 6) + doubles({1}),
         Outcome::Refused},
        {"LengthOfTwoGigabytes", kOne + tag(3, 2) + std::string("\x80\x80\x80\x80\x08", 5), Outcome::Refused},
        {"LengthPastTheEnd", kOne + tag(3, 2) + varint(9) + doubles({1}), Outcome::Refused},
        {"TruncatedVarint", kOne + std::string("\x08\x80", 2), Outcome::Refused},
        {"TruncatedTag", kOne + std::string("\x80", 1), Outcome::Refused},
        {"PackedRunEndsInAVarint", num(1, 4) + sub(2, "\x01\x81") + sub(3, doubles({1})), Outcome::Refused},
        {"UnknownVarint", num(99, 7) + kOne, Outcome::Decoded},
        {"UnknownFixed64", tag(99, 1) + std::string(8, 'x') + kOne, Outcome::Decoded},
        {"UnknownFixed32", kOne + tag(99, 5) + std::string(4, 'x'), Outcome::Decoded},
        {"UnknownFixed64PastTheEnd", kOne + tag(99, 1) + std::string(7, 'x'), Outcome::Refused},
        {"UnknownDelimited", sub(536870911, "anything \xff") + kOne, Outcome::Decoded},
        {"UnknownGroup", tag(20, 3) + num(1, 1) + sub(2, "x") + tag(20, 4) + kOne, Outcome::Decoded},
        {"NestedUnknownGroups", tag(20, 3) + tag(21, 3) + tag(21, 4) + tag(20, 4) + kOne, Outcome::Decoded},
        {"GroupOnAKnownNumber", tag(3, 3) + tag(3, 4) + kOne, Outcome::Decoded},
        {"GroupClosedByAnother", tag(20, 3) + tag(21, 4) + kOne, Outcome::Refused},
        {"GroupNeverClosed", kOne + tag(20, 3) + num(1, 1), Outcome::Refused},
        {"StrayEndOfGroup", kOne + tag(20, 4), Outcome::Refused},
        {"ZeroTag", kOne + std::string("\x00", 1), Outcome::Refused},
        {"FieldNumberZero", kOne + sub(0, ""), Outcome::Refused},
        {"WireTypeSix", kOne + tag(5, 6), Outcome::Refused},
        {"WireTypeSeven", kOne + tag(5, 7), Outcome::Refused},
        {"KnownFieldWithAnotherWireType", num(3, 8) + num(1, 4) + packed(2, {1, 1}), Outcome::Failed},
        {"TypeAsBytesIsUnknown", sub(1, "\x04") + kOne, Outcome::Decoded},
        {"StringsOnAFlatArrayMustParse", kOne + sub(4, "\x0a\x09"), Outcome::Refused},
        {"ElementsOnAnEmptyArrayMustParse", sub(5, "\x08"), Outcome::Refused},
        {"ElementsOnAnEmptyArrayParse", sub(5, kOne), Outcome::Decoded},
        {"SparseOnACellMustParse", num(1, 24) + packed(2, {0, 0}) + sub(13, "\x0a\x05"), Outcome::Refused},
        {"TextUnitsTwiceLastWins",
         num(1, 3) + packed(2, {1, 1}) + sub(4, sub(1, std::string("a\0b\0", 4)) + sub(1, std::string("c\0", 2))),
         Outcome::Decoded},
        {"TextWithoutUnitsIsMissing", num(1, 3) + packed(2, {1, 1}) + sub(4, num(7, 1)), Outcome::Decoded},
        {"SparseGivenTwiceIsMerged",
         num(1, 31) + packed(2, {2, 2}) + sub(13, packed(1, {0}) + packed(2, {0, 1})) +
             sub(13, packed(2, {1}) + sub(3, doubles({5}))),
         Outcome::Decoded},
        {"PropertyValueGivenTwiceIsMerged",
         num(1, 27) + packed(2, {1, 1}) + sub(7, "pkg.C") +
             sub(10, sub(1, sub(1, "p") + sub(2, num(1, 4) + packed(2, {1, 1})) + sub(2, sub(3, doubles({3}))))),
         Outcome::Decoded},
        {"PropertyNameGivenTwiceLastWins",
         num(1, 27) + packed(2, {1, 1}) + sub(9, sub(1, "a") + sub(1, "b")) + sub(10, ""), Outcome::Decoded},
        // The parser reads everything before the decoder starts: a fault anywhere outweighs the refusal.
        {"DecoderRefusalBeforeAWireFault", num(1, 24) + packed(2, {1, 2}) + sub(5, num(1, 99)) + sub(5, "\x08"),
         Outcome::Refused},
        {"DecoderRefusalBesideValidBytes", num(1, 24) + packed(2, {1, 2}) + sub(5, num(1, 99)) + sub(5, kOne),
         Outcome::Failed},
    };
}

class SarnitWireForms : public ::testing::TestWithParam<WireForm> {};

TEST_P(SarnitWireForms, ReadAsTheParserReadsThem) {
    const WireForm& form = GetParam();
    const Outcome wire = wireArray(form.bytes);
    // The expected outcome is checked apart from the comparison, since two routes that were wrong
    // in the same way would still agree.
    EXPECT_EQ(wire.kind, form.expected) << wire.what;
    EXPECT_SAME_ROUTES(form.bytes);
    EXPECT_SAME_ROUTES(result({form.bytes}));
}

INSTANTIATE_TEST_SUITE_P(Forms, SarnitWireForms, ::testing::ValuesIn(wireForms()),
                         [](const auto& info) { return info.param.name; });

// Finds the bytes by name, so that a test can look closer at the content of a form that the table
// judges by outcome alone. Renaming a form there means renaming it in the callers.
std::string form(const std::string& name) {
    for (const WireForm& f : wireForms())
        if (f.name == name) return f.bytes;
    // Throws instead of returning an empty string, because an empty string is itself a valid
    // message, the default array.
    throw std::logic_error("no form " + name);
}

TEST(SarnitWireForms, LastDataAndTypeWin) {
    // Type 5 gives way to 4 and the value 9 to 2, so the result is the double 2 and not a mixture
    // of the two.
    const Outcome o = wireArray(num(1, 5) + sub(3, doubles({9})) + num(1, 4) + packed(2, {1, 1}) + sub(3, doubles({2})));
    ASSERT_EQ(o.kind, Outcome::Decoded);
    EXPECT_TRUE(sameArray(o.arrays[0], dbl({2}, {1, 1})));
}

TEST(SarnitWireForms, SplitSparseAndPropertyValueAreMerged) {
    // The column starts 0, 1 from the first part and 1 from the second join to 0, 1, 1. Column 0
    // then owns the single entry, 5 in row 0, and column 1 is empty. Neither part is a whole
    // sparse array by itself.
    const Outcome sparse = wireArray(form("SparseGivenTwiceIsMerged"));
    ASSERT_EQ(sparse.kind, Outcome::Decoded) << sparse.what;
    EXPECT_TRUE(sameArray(sparse.arrays[0], sarnit_test::sparse(ArrayType::SPARSE_DOUBLE, {2, 2}, {0}, {0, 1, 1},
                                                                bytesOf<double>({5}))));
    // The first part of the value has the type and dimensions, the second just the data. If the
    // last part replaced the first, the 3 would be lost, as data without a type.
    const Outcome object = wireArray(form("PropertyValueGivenTwiceIsMerged"));
    ASSERT_EQ(object.kind, Outcome::Decoded) << object.what;
    const auto& properties = object.arrays[0].getImpl()->objects().at(0)->properties();
    ASSERT_NE(properties.find("p"), nullptr);
    EXPECT_TRUE(sameArray(*properties.find("p"), dbl({3}, {1, 1})));
}

// An array holding `levels` arrays nested in each other, each a 1-by-1 cell around the next.
std::string cellChain(size_t levels, const std::string& innermost = kOne) {
    std::string bytes = innermost;
    // Builds from the inside out, because a field's length has to be known before its bytes. Each
    // level adds one nested message, so the innermost array lies levels deep.
    for (size_t i = 0; i < levels; ++i) bytes = num(1, 24) + packed(2, {1, 1}) + sub(5, bytes);
    return bytes;
}

// An unknown field of `levels` groups nested in each other.
std::string groupChain(size_t levels) {
    std::string bytes;
    // A group has no length; it ends at an end tag with its own field number. Both tags therefore
    // use 20, one with wire type 3 and the other with 4.
    for (size_t i = 0; i < levels; ++i) bytes = tag(20, 3) + bytes + tag(20, 4);
    return bytes;
}

TEST(SarnitWireDepth, TheParsersLimitOfNestedMessagesAndGroups) {
    // The outermost message doesn't count towards the limit, so a chain of limit cells still
    // parses when it is read as an array. As an output it lies one message deeper, and one cell
    // fewer fits.
    const size_t limit = wire::kRecursionLimit;
    struct Case {
        std::string name, bytes;
        bool asResult;
        Outcome::Kind expected;
    };
    // Arrays and groups draw on the same limit. limit / 2 cells and limit - limit / 2 groups add
    // up to the limit even when it is odd. In the property cases the value object lies at limit -
    // 2, its object at limit - 1 and the property at limit, so a value would lie at limit + 1. The
    // last two cases differ in kind: a sparse part is one level too deep to parse, while leaving
    // it out parses and then fails in the decoder.
    const std::vector<Case> cases = {
        {"ArraysToTheLimit", cellChain(limit), false, Outcome::Decoded},
        {"ArraysPastTheLimit", cellChain(limit + 1), false, Outcome::Refused},
        {"ResultArraysToTheLimit", result({cellChain(limit - 1)}), true, Outcome::Decoded},
        {"ResultArraysPastTheLimit", result({cellChain(limit)}), true, Outcome::Refused},
        {"GroupsToTheLimit", kOne + groupChain(limit), false, Outcome::Decoded},
        {"GroupsPastTheLimit", kOne + groupChain(limit + 1), false, Outcome::Refused},
        {"GroupsInsideArraysToTheLimit", cellChain(limit / 2, kOne + groupChain(limit - limit / 2)), false,
         Outcome::Decoded},
        {"GroupsInsideArraysPastTheLimit", cellChain(limit / 2, kOne + groupChain(limit - limit / 2 + 1)), false,
         Outcome::Refused},
        // An empty array decodes nothing of what it holds, yet the parser parses it to the limit.
        {"UnreadMessagePastTheLimit", cellChain(limit - 1, sub(5, sub(5, ""))), false, Outcome::Refused},
        {"UnreadMessageToTheLimit", cellChain(limit - 1, sub(5, "")), false, Outcome::Decoded},
        // At the limit a property may have a name, but a value would be one message too deep.
        {"PropertyWithoutValueAtTheLimit",
         cellChain(limit - 2, num(1, 27) + packed(2, {1, 1}) + sub(10, sub(1, sub(1, "p")))), false,
         Outcome::Decoded},
        {"PropertyValueAtTheLimit",
         cellChain(limit - 2, num(1, 27) + packed(2, {1, 1}) + sub(10, sub(1, sub(1, "p") + sub(2, "")))), false,
         Outcome::Refused},
        {"SparseAtTheLimit", cellChain(limit, num(1, 31) + packed(2, {0, 0}) + sub(13, packed(2, {0}))), false,
         Outcome::Refused},
        {"NoSparseAtTheLimit", cellChain(limit, num(1, 31) + packed(2, {0, 0})), false, Outcome::Failed},
    };
    for (const Case& c : cases) {
        // The depth depends on the entry point, so each case names the one for which its
        // expectation was worked out.
        const Outcome o = c.asResult ? wireResult(c.bytes) : wireArray(c.bytes);
        EXPECT_EQ(o.kind, c.expected) << c.name << ": " << o.what;
        EXPECT_SAME_ROUTES(c.bytes);
    }
}

// The error is field 2 of a result. An empty argument still writes a tag and a length of 0, which
// makes an error without fields and not a missing one.
std::string errorResult(const std::string& error) { return sub(2, error); }

TEST(SarnitWireResult, ErrorFieldsKeepTheirPresence) {
    // The last identifier in LastTextWins is empty and must replace "a" while staying present. A
    // frame line with all 64 bits set is -1, and a line of 0 differs from no line.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"NoFields", ""},
        {"EmptyIdentifier", sub(2, "")},
        {"AllFields", sub(1, "m") + sub(2, "pkg:id") + sub(3, sub(1, "f.m") + sub(2, "fn") + num(3, 7)) + sub(4, "r")},
        {"FrameLineZeroAndNegative", sub(3, num(3, 0)) + sub(3, num(3, ~uint64_t{0})) + sub(3, "")},
        {"LastTextWins", sub(1, "first") + sub(1, "second") + sub(2, "a") + sub(2, "")},
        {"NonAsciiText", sub(1, "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80")},
        {"UnknownFieldsBeside", num(9, 1) + sub(1, "m") + tag(10, 3) + tag(10, 4) + sub(3, tag(11, 5) + "abcd")},
    };
    for (const auto& [name, error] : cases) {
        const Outcome o = wireResult(errorResult(error));
        ASSERT_EQ(o.kind, Outcome::Decoded) << name;
        EXPECT_TRUE(o.error.has_value()) << name;
        EXPECT_SAME_ROUTES(errorResult(error));
    }
    // Compares the three states directly: an identifier that is present and empty, a message that
    // is absent in the same error, and an identifier that is absent from an error without fields.
    const Outcome empty = wireResult(errorResult(sub(2, "")));
    ASSERT_TRUE(empty.error && empty.error->identifier);
    EXPECT_EQ(*empty.error->identifier, "");
    EXPECT_FALSE(empty.error->message);
    EXPECT_FALSE(wireResult(errorResult("")).error->identifier);
}

TEST(SarnitWireResult, ErrorGivenTwiceIsMerged) {
    const std::string bytes = errorResult(sub(1, "m") + sub(3, num(3, 1))) + errorResult(sub(2, "id") + sub(3, num(3, 2)));
    const Outcome o = wireResult(bytes);
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->message, std::optional<std::string>("m"));
    EXPECT_EQ(o.error->identifier, std::optional<std::string>("id"));
    ASSERT_EQ(o.error->stack.size(), 2u);
    EXPECT_EQ(o.error->stack[1].line, std::optional<int32_t>(2));
    EXPECT_SAME_ROUTES(bytes);
}

TEST(SarnitWireResult, OutputsBesideAnErrorAreParsedButNotDecoded) {
    // A type of 99 is a well-formed varint, so the message parses and it is the decoder that turns
    // it down.
    const std::string badKind = num(1, 99);
    // A tag for field 1 with no value after it, so the parse itself fails.
    const std::string unparsable = "\x08";
    struct Case {
        std::string name, bytes;
        Outcome::Kind expected;
        bool error;
    };
    // Once an error is present the outputs are not decoded, and a type of 99 beside it goes
    // unreported. They are still parsed, so an unparsable output refuses the whole result, and
    // then the error is not delivered either. The bytes ed a0 80 would encode the surrogate
    // U+D800, which UTF-8 excludes. An error sent as a varint is skipped as an unknown field, and
    // the outputs are decoded as usual.
    const std::vector<Case> cases = {
        {"Empty", "", Outcome::Decoded, false},
        {"OutputsInOrder", result({kOne, row({1, 2}), ""}), Outcome::Decoded, false},
        {"ErrorBesideOutputs", result({kOne}) + errorResult(sub(1, "m")), Outcome::Decoded, true},
        {"ErrorBesideAnOutputTheDecoderRefuses", result({badKind}) + errorResult(""), Outcome::Decoded, true},
        {"OutputTheDecoderRefuses", result({kOne, badKind}), Outcome::Failed, false},
        {"ErrorBesideAnUnparsableOutput", errorResult("") + result({unparsable}), Outcome::Refused, false},
        {"InvalidUtf8", errorResult(sub(4, "\xc3")), Outcome::Refused, false},
        {"InvalidUtf8InAFrame", errorResult(sub(3, sub(2, "\xed\xa0\x80"))), Outcome::Refused, false},
        {"ErrorAsVarintIsUnknown", num(2, 1) + result({kOne}), Outcome::Decoded, false},
    };
    for (const Case& c : cases) {
        const Outcome o = wireResult(c.bytes);
        EXPECT_EQ(o.kind, c.expected) << c.name << ": " << o.what;
        EXPECT_EQ(o.error.has_value(), c.error) << c.name;
        EXPECT_SAME_ROUTES(c.bytes);
    }
}

// The reader's UTF-8 check is protobuf's, over every text of one and two bytes and every three-
// and four-byte text whose later bytes lie at the edges of the continuation range or outside it.
TEST(SarnitWireResult, Utf8CheckIsTheParsers) {
    std::vector<std::string> texts;
    for (int a = 0; a < 256; ++a) {
        texts.push_back(std::string(1, static_cast<char>(a)));
        // The braces make a string of exactly two characters, so a zero byte is kept and doesn't
        // end the text.
        for (int b = 0; b < 256; ++b) texts.push_back({static_cast<char>(a), static_cast<char>(b)});
    }
    // These values lie on both sides of the limits that some lead bytes set for the second byte:
    // e0 needs a0 or more, ed at most 9f, f0 at least 90 and f4 at most 8f.
    const std::vector<int> edges = {0x00, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xff};
    // Bytes below 0xc0 are ASCII or continuation bytes and can't start a longer sequence. Leads
    // that are never valid, such as c0 and ff, are included.
    for (int a = 0xc0; a < 256; ++a)
        for (int b : edges)
            for (int c : edges) {
                texts.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
                for (int d : {0x7f, 0x80, 0xbf, 0xc0})
                    texts.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), static_cast<char>(d)});
            }
    size_t refused = 0;
    for (const std::string& text : texts) {
        // The letters on both sides put the text inside a longer string, so an unfinished sequence
        // runs into the y and not into the end of the field.
        const std::string bytes = errorResult(sub(1, "x" + text + "y"));
        const Outcome parsed = parsedResult(bytes), wire = wireResult(bytes);
        // Stops at the first difference, since one wrong rule could otherwise report thousands of
        // texts.
        ASSERT_EQ(parsed.kind, wire.kind) << hex(text);
        refused += wire.kind == Outcome::Refused;
    }
    // Both bounds together show that texts were refused and texts were accepted; a check that gave
    // one answer throughout would fail here.
    EXPECT_GT(refused, 1000u);
    EXPECT_LT(refused, texts.size());
}

TEST(SarnitWireFormat, VarintsTagsAndLengthsRoundTrip) {
    for (uint64_t v : mutation::edgeValues()) {
        // A 64-bit varint takes at most 10 bytes, so 16 leaves room.
        uint8_t buffer[16];
        uint8_t* end = wire::putVarint(v, buffer);
        EXPECT_EQ(static_cast<size_t>(end - buffer), wire::varintSize(v)) << v;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), wire::varintSize(v)), varint(v));
        // The reader is given just the bytes written, so atEnd shows that reading consumes as many
        // as writing produced.
        wire::Reader in(buffer, end);
        uint64_t back = 0;
        ASSERT_TRUE(in.varint(back));
        EXPECT_EQ(back, v);
        EXPECT_TRUE(in.atEnd());
    }
    // Field 5 has a one-byte tag and the length 300 needs two bytes, which makes 303 in all. From
    // field 16 on the tag needs a second byte: 16 * 8 + 2 is 130, written as 82 01. With a length
    // byte of 0, an empty field 16 takes 3 bytes.
    EXPECT_EQ(wire::delimitedSize(5, 300), 1 + 2 + 300u);
    EXPECT_EQ(wire::delimitedSize(16, 0), 2 + 1u);
    uint8_t tagBytes[8];
    EXPECT_EQ(wire::putTag(16, wire::kDelimited, tagBytes) - tagBytes, 2);
    EXPECT_EQ(tagBytes[0], 0x82);
    EXPECT_EQ(tagBytes[1], 0x01);

    // A length must lie within the bytes left, whatever its own encoding.
    const std::string bytes = "\x03" "abc" "\x04" "abc";
    wire::Reader in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    wire::Reader payload;
    ASSERT_TRUE(in.delimited(payload));
    EXPECT_EQ(payload.remaining(), 3u);
    // After the first payload, the length 4 is followed by three bytes, so the read has to fail
    // and not return a shorter payload.
    EXPECT_FALSE(in.delimited(payload));
}

// The environment variable sets how many inputs are tried, for a quick or a long run without
// rebuilding; unset, it is 100000. Text that isn't a number reads as 0, and then no input is
// tried.
size_t mutationCount() {
    const char* text = std::getenv("SARNIT_WIRE_MUTATIONS");
    return text != nullptr ? std::strtoull(text, nullptr, 10) : 100000;
}

// Seeds: every sample, every malformed case, the hand-made forms, results of outputs and errors.
std::vector<std::string> seeds() {
    std::vector<std::string> out;
    std::vector<std::string> arrays;
    for (const auto& [name, a] : sampleArrays()) arrays.push_back(bytesOf(a));
    for (const BadCase& c : badCases()) {
        auto m = encode(sample(c.sampleName));
        // The spoiled message is serialised without being decoded, so mutations also start from
        // input that parses but fails in the decoder.
        c.spoil(*m);
        arrays.push_back(m->SerializeAsString());
    }
    for (const WireForm& f : wireForms()) arrays.push_back(f.bytes);
    // Two levels below the limit, so that mutations work close to it: wrapped in a result the
    // chain is one deeper and still parses.
    arrays.push_back(cellChain(wire::kRecursionLimit - 2));
    for (const std::string& a : arrays) {
        out.push_back(a);
        // Each array is a seed in both forms, since a mutation that keeps a result's outer
        // structure intact is more likely to start from a valid result.
        out.push_back(result({a}));
    }
    out.push_back(result({bytesOf(sample("struct")), bytesOf(sample("value_objects")), bytesOf(sample("sparse_double"))}));
    out.push_back(result({kOne}) + errorResult(sub(1, "m") + sub(2, "") + sub(3, sub(1, "f") + sub(2, "n") + num(3, 1))));
    out.push_back(errorResult(sub(1, "caf\xc3\xa9") + sub(3, num(3, 5)) + sub(4, "report")));
    return out;
}

TEST(SarnitWireMutations, EveryMutatedInputReadsAsTheParserReadsIt) {
    const std::vector<std::string> corpus = seeds();
    // The fixed seed makes the input number in a failure message enough to find the same input
    // again, provided the corpus is unchanged, because its size and order decide which seed is
    // drawn.
    mutation::Rng rng(20240917);
    const size_t count = mutationCount();
    size_t failures = 0;
    // Indexed by Outcome::Kind, so the kinds must have the values 0 to 2. A further kind needs a
    // larger array and a higher bound in the loop below.
    size_t kinds[3] = {0, 0, 0};
    // Five failures end the loop, because one fault tends to show in many inputs and would flood
    // the log.
    for (size_t i = 0; i < count && failures < 5; ++i) {
        const std::string bytes = mutation::mutate(corpus[rng.below(corpus.size())], rng, corpus);
        const Outcome parsed = parsedArray(bytes);
        std::string d = difference(parsed, wireArray(bytes));
        // The bytes are read as a result only if the array routes agreed, so one input is reported
        // once. An input that agrees there adds two to the counts.
        if (d.empty()) {
            const Outcome parsedAsResult = parsedResult(bytes);
            d = difference(parsedAsResult, wireResult(bytes));
            ++kinds[parsedAsResult.kind];
        }
        ++kinds[parsed.kind];
        if (!d.empty()) {
            ++failures;
            ADD_FAILURE() << "input " << i << ": " << d << "\n  bytes: " << hex(bytes);
        }
    }
    // The mutations must reach all three outcomes, or the loop proves little.
    if (count >= 1000) {
        // With 100000 inputs each kind must occur more than 2000 times. Small runs skip this
        // check, as chance alone could leave a kind out.
        for (size_t kind = 0; kind < 3; ++kind) EXPECT_GT(kinds[kind], count / 50) << kindName(Outcome::Kind(kind));
    }
    std::printf("%zu inputs: %zu refused, %zu failed, %zu decoded (as arrays and as results)\n", count,
                kinds[Outcome::Refused], kinds[Outcome::Failed], kinds[Outcome::Decoded]);
}

}  // namespace
}  // namespace sarnit_test
