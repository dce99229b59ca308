// Every kind survives Array -> ORVANE_Array -> bytes -> ORVANE_Array -> Array unchanged.
#include <gtest/gtest.h>

#include "ContextSupport.hpp"
#include "SampleArrays.hpp"

namespace sarnit_test {
namespace {

// Sends each sample array through the message and its bytes and back, and checks that type,
// dimensions, content and re-encoded bytes agree. A second path, the direct writer, must give
// exactly the bytes that the generated protobuf code gives, both for the samples and for a table
// of unusual arrays. Further tests pin down the layout of single kinds, how missing dimensions are
// filled in, and the nesting limit in both directions.
class SarnitRoundTrip : public ::testing::TestWithParam<std::pair<std::string, Array>> {};

TEST_P(SarnitRoundTrip, ThroughBytesUnchanged) {
    const Array& original = GetParam().second;
    std::string bytes;
    ASSERT_TRUE(encode(original)->SerializeToString(&bytes));
    pb::ORVANE_Array parsed;
    ASSERT_TRUE(parsed.ParseFromString(bytes));
    const Array back = decode(parsed);
    EXPECT_EQ(back.getType(), original.getType());
    EXPECT_EQ(back.getDimensions(), original.getDimensions());
    EXPECT_TRUE(back == original);
    // Re-encoding the decoded array writes the same bytes: nothing is lost or reordered.
    std::string again;
    ASSERT_TRUE(encode(back)->SerializeToString(&again));
    EXPECT_EQ(again, bytes);
}

// The bytes the direct writer gives for a; it must fill exactly the size it measured.
std::string writtenDirectly(const Array& a) {
    // The writer measures first and writes second. The buffer is made from size(), so write() must
    // advance by just that many bytes; the returned end pointer shows a shortfall or an excess.
    const pb::ArrayWireWriter writer = context().wireWriter(a);
    std::string bytes(writer.size(), '\0');
    auto* begin = reinterpret_cast<uint8_t*>(bytes.data());
    EXPECT_EQ(writer.write(begin), begin + bytes.size());
    return bytes;
}

std::string serialised(const Array& a) {
    std::string bytes;
    EXPECT_TRUE(encode(a)->SerializeToString(&bytes));
    return bytes;
}

TEST_P(SarnitRoundTrip, DirectWriterGivesTheMessageBytes) {
    EXPECT_EQ(writtenDirectly(GetParam().second), serialised(GetParam().second));
}

INSTANTIATE_TEST_SUITE_P(AllKinds, SarnitRoundTrip, ::testing::ValuesIn(sampleArrays()),
                         [](const auto& info) { return info.param.first; });

TEST(SarnitEncoding, FlatDataIsTheBodyBytes) {
    // Four doubles of 8 bytes give the 32 bytes compared below. They are compared with the array's
    // own storage, so the element order must match as well as the values.
    const Array a = dbl({1.5, -2, 3, 4}, {2, 2});
    const auto m = encode(a);
    EXPECT_EQ(m->type(), 4);
    ASSERT_EQ(m->dims_size(), 2);
    EXPECT_EQ(m->dims(0), 2u);
    EXPECT_EQ(m->data().size(), 32u);
    EXPECT_EQ(std::memcmp(m->data().data(), a.getImpl()->data(), 32), 0);
}

TEST(SarnitEncoding, MissingStringHasNoUnitsWhileEmptyStringHasEmptyUnits) {
    // Presence alone tells a missing string from an empty one, since both have no code units. The
    // third text, U+00E9, is one UTF-16 unit and is written low byte first as e9 00.
    const auto m = encode(str({std::nullopt, u"", u"\u00e9"}, {1, 3}));
    ASSERT_EQ(m->strings_size(), 3);
    EXPECT_FALSE(m->strings(0).has_utf16le());
    EXPECT_TRUE(m->strings(1).has_utf16le());
    EXPECT_EQ(m->strings(1).utf16le(), "");
    EXPECT_EQ(m->strings(2).utf16le(), std::string("\xe9\x00", 2));
}

TEST(SarnitEncoding, StructKeepsFieldOrderAndElementMajorValues) {
    const auto m = encode(sample("struct"));  // fields b, a over 1-by-2
    ASSERT_EQ(m->field_names_size(), 2);
    EXPECT_EQ(m->field_names(0), "b");
    EXPECT_EQ(m->field_names(1), "a");
    // Two elements with two fields each give four values. The value of field f in element e is at
    // e * 2 + f, so index 1 is field a of element 0 and index 2 is field b of element 1.
    ASSERT_EQ(m->elements_size(), 4);
    EXPECT_EQ(m->elements(1).type(), 2);  // element 0, field a: char "one"
    EXPECT_EQ(m->elements(2).type(), 4);  // element 1, field b: double 2
}

TEST(SarnitEncoding, ValueObjectCarriesClassExternalDimsAndProperties) {
    const auto m = encode(sample("datetime"));
    EXPECT_EQ(m->class_name(), "datetime");
    // The external dimensions are 2-by-3 although the message holds a single object, so they are
    // carried separately and can't be derived from the object count.
    EXPECT_EQ(std::vector<uint64_t>(m->external_dims().begin(), m->external_dims().end()),
              (std::vector<uint64_t>{2, 3}));
    ASSERT_EQ(m->array_properties_size(), 2);
    EXPECT_EQ(m->array_properties(0).name(), "Format");
    ASSERT_EQ(m->objects_size(), 1);
    EXPECT_EQ(m->objects(0).properties(0).name(), "data");
}

TEST(SarnitEncoding, DefaultArrayIsTheEmptyMessage) {
    // A default array takes no bytes at all, and a message without fields decodes to the same
    // default array. Containers rely on this for unset values.
    EXPECT_EQ(encode(Array())->ByteSizeLong(), 0u);
    EXPECT_TRUE(decode(pb::ORVANE_Array()) == Array());
}

TEST(SarnitDecoding, DimensionsAreNormalised) {
    pb::ORVANE_Array m;
    m.set_type(4);
    // Trailing dimensions of 1 are dropped down to two, so 3, 1, 1 becomes 3-by-1. The 24 zero
    // bytes are the three doubles these dimensions need.
    for (uint64_t d : {3u, 1u, 1u}) m.add_dims(d);
    m.set_data(std::string(24, '\0'));
    EXPECT_EQ(decode(m).getDimensions(), (std::vector<size_t>{3, 1}));
    m.clear_dims();  // no dimensions: a scalar
    m.set_data(std::string(8, '\0'));
    EXPECT_EQ(decode(m).getDimensions(), (std::vector<size_t>{1, 1}));
}

TEST(SarnitDecoding, ValueObjectWithoutExternalDimsTakesItsDims) {
    pb::ORVANE_Array m;
    m.set_type(27);
    m.set_class_name("pkg.Thing");
    m.add_dims(1);
    m.add_dims(2);
    // Two empty objects match the 1-by-2 dimensions. No external dimensions are set, so the
    // decoder has to take them from dims.
    m.add_objects();
    m.add_objects();
    const Array a = decode(m);
    EXPECT_EQ(a.getImpl()->externalDims(), (std::vector<size_t>{1, 2}));
    EXPECT_TRUE(a == valueObject("pkg.Thing", {1, 2}, {1, 2}, {}, {}));
}

Array nestedCells(size_t depth) {
    Array a = dbl({1}, {1, 1});
    // Each pass wraps the previous array in a 1-by-1 cell, so the result has depth cells around
    // one scalar, and depth 0 gives the bare scalar.
    for (size_t i = 0; i < depth; ++i) a = cell({a}, {1, 1});
    return a;
}

// Lengths past one varint byte, default arrays inside containers, a property holding a default
// array, a missing object element and empty names: the direct writer follows the generated code.
TEST(SarnitDirectWriter, GivesTheMessageBytesForLongAndUnusualContents) {
    // 300 doubles are 2400 bytes, and a length above 127 needs a second varint byte. A container's
    // own length depends on those of its parts, so a wrong size inside would shift everything
    // after it.
    std::vector<double> many(300);
    for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<double>(i) * 0.25;
    std::vector<Array> scalars;
    for (int i = 0; i < 200; ++i) scalars.push_back(dbl({static_cast<double>(i)}, {1, 1}));
    Array missingObject = valueObject("pkg.Thing", {1, 2}, {1, 2}, {{"", Array()}}, {{{"p", Array()}}});
    // Replaces the second object by a null pointer, so both encoders have to write an element for
    // which there is no object.
    missingObject.mutableImpl()->objects()[1] = Ptr<ObjectImpl>();
    const std::pair<const char*, Array> table[] = {
        {"300 doubles", dbl(many, {3, 100})},
        {"cell of 200 scalars", cell(scalars, {1, 200})},
        {"cell of long cells", cell({cell(scalars, {200, 1}), dbl(many, {1, 300})}, {1, 2})},
        {"cell with default arrays", cell({Array(), dbl({1}, {1, 1}), Array()}, {1, 3})},
        {"struct with default values", structArray({"a", "b"}, {Array(), Array()}, {1, 1})},
        {"value object with defaults and a missing element", missingObject},
        {"enum with an empty name", Array(ArrayImpl::createEnum({1, 2}, "", {"", "x"}))},
        {"no handles", Array(ArrayImpl::createHandleRefs({0, 1}, "h", {}))},
        {"long text", str({std::u16string(100, u'a'), std::nullopt}, {2, 1})},
        {"5-d", dbl({1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 1, 2, 2})},
    };
    for (const auto& [name, array] : table) EXPECT_EQ(writtenDirectly(array), serialised(array)) << name;
}

TEST(SarnitNesting, DeepButBoundedNestingRoundTrips) {
    // Exactly kMaxDepth cells around a scalar are still accepted; the next test adds one more.
    const Array a = nestedCells(pb::SerializationContext::kMaxDepth);
    EXPECT_TRUE(decode(*encode(a)) == a);
    EXPECT_EQ(writtenDirectly(a), serialised(a));
}

TEST(SarnitNesting, BeyondTheLimitIsRefusedBothWays) {
    EXPECT_THROW(encode(nestedCells(pb::SerializationContext::kMaxDepth + 1)), pb::MalformedArrayMessage);
    // The direct writer refuses while it is being made, before a size or a buffer is asked for.
    EXPECT_THROW(context().wireWriter(nestedCells(pb::SerializationContext::kMaxDepth + 1)),
                 pb::MalformedArrayMessage);
    auto m = std::make_unique<pb::ORVANE_Array>();
    pb::ORVANE_Array* inner = m.get();
    // The loop includes kMaxDepth and so builds kMaxDepth + 1 cells. The message is built by hand
    // because the encoder refuses such an array. Without dims each cell is a scalar and needs just
    // the one element it gets.
    for (unsigned i = 0; i <= pb::SerializationContext::kMaxDepth; ++i) {
        inner->set_type(24);
        inner = inner->add_elements();
    }
    inner->set_type(4);
    inner->set_data(std::string(8, '\0'));
    try {
        context().convertFromProtobuf(std::move(m));
        FAIL() << "no exception";
    } catch (const pb::MalformedArrayMessage& e) {
        EXPECT_NE(std::string(e.what()).find("nested deeper"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace sarnit_test
