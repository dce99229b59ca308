// Whether protobuf's parser accepts message bytes, for what no decoder reads and for refused inputs.
#include "WireFields.hpp"
#include "WireMessages.hpp"

namespace brevant::orvanedata::protobuf::detail {

namespace {

using wire::Reader;

// How the parser reads a known field when it comes with the wire type of its declaration; with
// any other wire type the field is an unknown one.
enum class Rule : uint8_t {
    Unknown,
    Varint,          // varint only
    RepeatedVarint,  // one varint, or a packed run of them
    // The length must fit the remaining input, but the content is not looked at.
    Bytes,
    Text,  // bytes that must be UTF-8
    // The payload must itself be a valid message, and it uses up one level of depth.
    Nested,
};

// `nested` has a meaning under Rule::Nested alone. The default value stands for a field the
// message does not declare.
struct FieldRule {
    Rule rule = Rule::Unknown;
    WireMessage nested = WireMessage::Array;
};

// The field table of the messages in code form. It has to change together with their declarations,
// or bytes would be judged differently here than by the parser.
constexpr FieldRule ruleOf(WireMessage message, uint32_t field) noexcept {
    switch (message) {
        case WireMessage::Array:
            switch (field) {
                case kType: return {Rule::Varint};
                case kDims: case kExternalDims: case kHandleIds: return {Rule::RepeatedVarint};
                // Names inside arrays are plain bytes, so they need not be UTF-8, unlike the texts
                // of an error below.
                case kData: case kFieldNames: case kClassName: case kEnumNames: return {Rule::Bytes};
                case kStrings: return {Rule::Nested, WireMessage::Text};
                case kElements: return {Rule::Nested, WireMessage::Array};
                case kArrayProperties: return {Rule::Nested, WireMessage::Property};
                case kObjects: return {Rule::Nested, WireMessage::ObjectElement};
                case kSparse: return {Rule::Nested, WireMessage::Sparse};
                default: return {};
            }
        case WireMessage::Text:
            return field == kTextUnits ? FieldRule{Rule::Bytes} : FieldRule{};
        case WireMessage::Property:
            if (field == kPropertyName) return {Rule::Bytes};
            if (field == kPropertyValue) return {Rule::Nested, WireMessage::Array};
            return {};
        case WireMessage::ObjectElement:
            return field == kObjectProperties ? FieldRule{Rule::Nested, WireMessage::Property} : FieldRule{};
        case WireMessage::Sparse:
            if (field == kRowIndices || field == kColumnStarts) return {Rule::RepeatedVarint};
            if (field == kSparseData) return {Rule::Bytes};
            return {};
        case WireMessage::Result:
            if (field == kResultOutputs) return {Rule::Nested, WireMessage::Array};
            if (field == kResultError) return {Rule::Nested, WireMessage::Error};
            return {};
        case WireMessage::Error:
            switch (field) {
                case kErrorMessage: case kErrorIdentifier: case kErrorReport: return {Rule::Text};
                case kErrorStack: return {Rule::Nested, WireMessage::Frame};
                default: return {};
            }
        case WireMessage::Frame:
            if (field == kFrameFile || field == kFrameName) return {Rule::Text};
            if (field == kFrameLine) return {Rule::Varint};
            return {};
    }
    // Reached just for a value outside the enumeration. The outer switch has no default, which
    // lets a compiler warn when a new message lacks its case.
    return {};
}

// The reader is a copy, so the caller's position does not move. An empty run passes; a run that
// ends in the middle of a varint, such as a lone byte 80, fails.
bool wholeVarints(Reader in) noexcept {
    uint64_t value = 0;
    while (!in.atEnd())
        if (!in.varint(value)) return false;
    return true;
}

// Reads fields until the end tag of this group. Groups inside it are consumed whole by
// skipUnknownField, so an end tag met here has to be this group's own.
bool skipGroup(Reader& in, uint32_t startTag, unsigned depthLeft) noexcept {
    while (!in.atEnd()) {
        uint32_t tag = 0;
        if (!in.tag(tag) || tag == 0) return false;
        // Start and end tags of a field differ by one, as their wire types are 3 and 4: field 5
        // opens with 43 and closes with 44.
        if (wire::wireTypeOf(tag) == wire::kEndGroup) return tag == startTag + 1;
        if (!skipUnknownField(in, tag, depthLeft)) return false;
    }
    return false;  // the bytes end inside the group
}

// Declared ahead because checkFields and checkMessage call each other for nested messages.
bool checkMessage(Reader in, WireMessage message, unsigned depthLeft) noexcept;

// One instance per message, so that the rules of its fields are a switch of constants.
template <WireMessage message>
bool checkFields(Reader in, unsigned depthLeft) noexcept {
    while (!in.atEnd()) {
        uint32_t tag = 0;
        if (!in.tag(tag)) return false;
        // A declared field with another wire type takes neither branch below: kDims sent as a
        // fixed64 is skipped like an unknown field, not refused.
        const FieldRule field = ruleOf(message, wire::fieldOf(tag));
        const uint32_t type = wire::wireTypeOf(tag);
        if (type == wire::kVarint && (field.rule == Rule::Varint || field.rule == Rule::RepeatedVarint)) {
            uint64_t value = 0;
            if (!in.varint(value)) return false;
        } else if (type == wire::kDelimited && field.rule != Rule::Unknown && field.rule != Rule::Varint) {
            Reader payload;
            if (!in.delimited(payload)) return false;
            switch (field.rule) {
                case Rule::RepeatedVarint:
                    // A packed run must end exactly on the end of a varint, since the payload is
                    // read as a reader of its own.
                    if (!wholeVarints(payload)) return false;
                    break;
                case Rule::Text:
                    if (!isUtf8(Span{payload.position(), payload.remaining()})) return false;
                    break;
                case Rule::Nested:
                    // Depth is tested before going down, which bounds the recursion on hostile
                    // input. With depthLeft at 1, one nested message is accepted and a second
                    // inside it is refused.
                    if (depthLeft == 0 || !checkMessage(payload, field.nested, depthLeft - 1)) return false;
                    break;
                default:
                    break;
            }
        } else if (!skipUnknownField(in, tag, depthLeft)) {
            return false;
        }
    }
    return true;
}

// Turns the runtime value into the matching instance of checkFields.
bool checkMessage(Reader in, WireMessage message, unsigned depthLeft) noexcept {
    switch (message) {
        case WireMessage::Array: return checkFields<WireMessage::Array>(in, depthLeft);
        case WireMessage::Text: return checkFields<WireMessage::Text>(in, depthLeft);
        case WireMessage::Property: return checkFields<WireMessage::Property>(in, depthLeft);
        case WireMessage::ObjectElement: return checkFields<WireMessage::ObjectElement>(in, depthLeft);
        case WireMessage::Sparse: return checkFields<WireMessage::Sparse>(in, depthLeft);
        case WireMessage::Result: return checkFields<WireMessage::Result>(in, depthLeft);
        case WireMessage::Error: return checkFields<WireMessage::Error>(in, depthLeft);
        case WireMessage::Frame: return checkFields<WireMessage::Frame>(in, depthLeft);
    }
    return false;
}

}  // namespace

// WireRefused makes readWire return no value straight away. Other exceptions make it check the
// whole input first, so decoders should come here just for bytes the parser would reject.
void refuseWire() { throw WireRefused{}; }

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(Span bytes) noexcept {
    const uint8_t* p = bytes.data;
    const uint8_t* const end = p + bytes.size;
    while (p != end) {
        const uint8_t lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        size_t length = 0;
        uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
        // C0 and C1 are left out because they could encode nothing but ASCII in two bytes; they
        // end in the refusal below.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // After E0 a second byte below A0 would encode something under U+0800, which fits two
            // bytes. After ED one above 9F would give a surrogate, starting at U+D800.
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // F0 90 starts at U+10000, the first value that needs four bytes, and F4 8F ends at
            // U+10FFFF.
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // The length is compared first, so p[1] is read only when the whole sequence lies within
        // the input.
        if (static_cast<size_t>(end - p) < length || p[1] < low || p[1] > high) return false;
        for (size_t k = 2; k < length; ++k)
            if (p[k] < 0x80 || p[k] > 0xBF) return false;
        p += length;
    }
    return true;
}

// Counts by decoding: the three bytes of 1 and 300 give 2. `count` is set on success alone and
// keeps its old value when a varint is broken.
bool countPackedVarints(Span bytes, size_t& count) noexcept {
    Reader in(bytes.data, bytes.size);
    uint64_t value = 0;
    size_t n = 0;
    for (; !in.atEnd(); ++n)
        if (!in.varint(value)) return false;
    count = n;
    return true;
}

// Expects `in` to stand just past the tag, and leaves it past the field's content when it
// succeeds.
bool skipUnknownField(Reader& in, uint32_t tag, unsigned depthLeft) noexcept {
    // A message ends only where its bytes do: a zero tag, or an end-group tag outside the group it
    // closes, fails the parse.
    if (tag == 0 || wire::wireTypeOf(tag) == wire::kEndGroup || wire::fieldOf(tag) == 0) return false;
    uint64_t value = 0;
    Reader payload;
    switch (wire::wireTypeOf(tag)) {
        case wire::kVarint: return in.varint(value);
        case wire::kFixed64: return in.skip(8);
        case wire::kDelimited: return in.delimited(payload);
        case wire::kFixed32: return in.skip(4);
        // Groups are the one unknown field that can nest, so they draw on the same depth as nested
        // messages.
        case wire::kStartGroup: return depthLeft != 0 && skipGroup(in, tag, depthLeft - 1);
        default: return false;  // wire types 6 and 7 do not exist
    }
}

// Walks the bytes without building anything and does not throw, so it can be used while another
// exception is being handled, as readWire does.
bool wireIsValid(Span bytes, WireMessage message, unsigned depthLeft) noexcept {
    if (bytes.size > wire::kMaxMessageBytes) return false;
    return checkMessage(Reader(bytes.data, bytes.size), message, depthLeft);
}

}  // namespace brevant::orvanedata::protobuf::detail
