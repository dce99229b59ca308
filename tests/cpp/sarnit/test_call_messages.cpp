// The call messages of libvindro on the wire: presence of optional fields and the arrays they carry.
#include <gtest/gtest.h>

#include "ContextSupport.hpp"
#include "ORVANEParams.pb.h"
#include "ORVANEResult.pb.h"
#include "SampleArrays.hpp"

namespace sarnit_test {
namespace {

namespace common = brevant::protobuf::common;

// Builds call parameters, results and errors through the generated protobuf classes and compares
// their serialised form with literal bytes, so a change of field number, type or presence shows up
// as a changed byte. The literals carry explicit lengths because some hold zero bytes, which would
// end a C string. The last test sends real arrays through both conversions, with bytes in between,
// and needs the sample list to keep its order.
TEST(SarnitCallMessages, ParamsWithNargoutZeroAndNoArgumentsIsTwoBytes) {
    common::ORVANE_Params p;
    p.set_nargout(0);
    EXPECT_EQ(p.SerializeAsString(), std::string("\x08\x00", 2));
}

// A negative number is sign-extended to 64 bits before it becomes a varint. At 7 bits a byte, 64
// bits take 10 bytes, and the tag 0x08 makes 11.
TEST(SarnitCallMessages, NegativeNargoutTakesTenBytes) {
    common::ORVANE_Params p;
    p.set_nargout(-1);
    EXPECT_EQ(p.SerializeAsString(), std::string("\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 11));
}

TEST(SarnitCallMessages, EmptyResultIsTheEmptyByteString) {
    EXPECT_EQ(common::ORVANE_Result().SerializeAsString(), "");
    common::ORVANE_Result r;
    ASSERT_TRUE(r.ParseFromString(""));
    EXPECT_FALSE(r.has_error());
    EXPECT_EQ(r.lhs_size(), 0);
}

TEST(SarnitCallMessages, EmptyIdentifierDiffersFromAbsentIdentifier) {
    common::ORVANE_Error absent, empty;
    empty.set_identifier("");
    EXPECT_EQ(absent.SerializeAsString(), "");
    EXPECT_EQ(empty.SerializeAsString(), std::string("\x12\x00", 2));
    common::ORVANE_Error parsed;
    ASSERT_TRUE(parsed.ParseFromString(empty.SerializeAsString()));
    EXPECT_TRUE(parsed.has_identifier());
}

TEST(SarnitCallMessages, FrameWithLineZeroCarriesTheLine) {
    common::ORVANE_Error_Stack_Frame frame;
    frame.set_line(0);
    EXPECT_EQ(frame.SerializeAsString(), std::string("\x18\x00", 2));
}

TEST(SarnitCallMessages, ErrorFieldsInNumberOrder) {
    common::ORVANE_Result r;
    common::ORVANE_Error& e = *r.mutable_error();
    e.set_report("r");
    auto* f = e.add_stack();
    f->set_line(3);
    f->set_name("n");
    f->set_file("f");
    e.set_identifier("i");
    e.set_message("m");
    // Setters run out of order, yet fields come out by number. The outer length 0x13 is 19: three
    // texts of 3 bytes and a frame of 2 + 8.
    EXPECT_EQ(r.SerializeAsString(),
              std::string("\x12\x13\x0a\x01m\x12\x01i\x1a\x08\x0a\x01" "f\x12\x01n\x18\x03\x22\x01r", 21));
}

TEST(SarnitCallMessages, InvalidUtf8InAStringFieldFailsTheParse) {
    common::ORVANE_Result r;
    // The lengths are consistent, so the byte 0xff, which UTF-8 never contains, is what fails the
    // parse.
    EXPECT_FALSE(r.ParseFromString(std::string("\x12\x03\x0a\x01\xff", 5)));
}

TEST(SarnitCallMessages, ArraysTravelInOrderThroughParamsAndResult) {
    const auto samples = sampleArrays();
    common::ORVANE_Params p;
    p.set_nargout(2);
    // AddAllocated takes ownership of the converted message, so nothing here deletes it.
    for (const auto& [name, a] : samples) p.mutable_rhs()->AddAllocated(context().convertToProtobuf(a));
    common::ORVANE_Params back;
    ASSERT_TRUE(back.ParseFromString(p.SerializeAsString()));
    ASSERT_EQ(back.rhs_size(), static_cast<int>(samples.size()));
    for (int i = 0; i < back.rhs_size(); ++i)
        EXPECT_TRUE(decode(back.rhs(i)) == samples[static_cast<size_t>(i)].second) << samples[static_cast<size_t>(i)].first;
}

}  // namespace
}  // namespace sarnit_test
