// Reading message bytes in place: the parser's checks, and the field walk the readers share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sarnit/CallResult.hpp>
#include <sarnit/WireFormat.hpp>
#include <teldra/ArrayImpl.hpp>

#include "ArrayMessages.hpp"

namespace brevant::orvanedata::protobuf::detail {

struct Span {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

inline std::string_view viewOf(Span s) noexcept {
    return {reinterpret_cast<const char*>(s.data), s.size};
}
inline std::string textOf(Span s) { return std::string(viewOf(s)); }

// The messages whose bytes are read: ORVANE_Array with the messages it holds, and the call result.
enum class WireMessage : uint8_t { Array, Text, Property, ObjectElement, Sparse, Result, Error, Frame };

// Whether protobuf's parser accepts the bytes as the message: tags, varints and lengths within
// their limits and within the bytes, packed fields of whole varints, UTF-8 text in string fields,
// at most depthLeft nested messages and groups below it, and unknown fields of every wire type
// skipped as the parser skips them.
bool wireIsValid(Span bytes, WireMessage message, unsigned depthLeft = wire::kRecursionLimit) noexcept;

// Steps over a field the reader does not know, group included; false where the parser fails on it.
bool skipUnknownField(wire::Reader& in, uint32_t tag, unsigned depthLeft) noexcept;

// Whole varints, as a packed field must hold; false otherwise. count gets their number.
bool countPackedVarints(Span bytes, size_t& count) noexcept;
bool isUtf8(Span bytes) noexcept;

// Thrown where the bytes read so far already show that the parser refuses them.
struct WireRefused {};
[[noreturn]] void refuseWire();

struct WireField {
    uint32_t number = 0;
    uint32_t wireType = 0;  // wire::kVarint or wire::kDelimited
    uint64_t varint = 0;
    Span payload;
};

// The varint and length-delimited fields of a message, in order, each checked as the parser
// checks it; no field read here has another wire type, so the others are stepped over (checked
// too). depthLeft is what the parser allows below the message, for unknown groups.
class FieldWalker {
public:
    FieldWalker(Span bytes, unsigned depthLeft) noexcept : in_(bytes.data, bytes.size), depthLeft_(depthLeft) {}

    // False at the end of the bytes; throws WireRefused where they are malformed.
    [[gnu::always_inline]] bool next(WireField& field) {
        while (!in_.atEnd()) {
            uint32_t tag = 0;
            if (!in_.tag(tag)) refuseWire();
            field.number = wire::fieldOf(tag);
            field.wireType = wire::wireTypeOf(tag);
            if (field.wireType == wire::kVarint && field.number != 0) {
                if (!in_.varint(field.varint)) refuseWire();
                return true;
            }
            if (field.wireType == wire::kDelimited && field.number != 0) {
                wire::Reader payload;
                if (!in_.delimited(payload)) refuseWire();
                field.payload = {payload.position(), payload.remaining()};
                return true;
            }
            if (!skipUnknownField(in_, tag, depthLeft_)) refuseWire();
        }
        return false;
    }

private:
    wire::Reader in_;
    unsigned depthLeft_;
};

// One message as the parser builds it, with the nesting the parser still allows below it. A
// non-repeated message field given more than once is merged into one message, which reads as its
// payloads' fields in order: so the last value of a scalar wins and repeated fields append.
class MessageBytes {
public:
    MessageBytes(Span bytes, unsigned depthLeft) noexcept : first_(bytes), count_(1), depthLeft_(depthLeft) {}

    // An empty message into which the occurrences of a message field of parent are merged.
    static MessageBytes mergedChildOf(const MessageBytes& parent) noexcept {
        MessageBytes merged(parent.depthLeft_ == 0 ? 0 : parent.depthLeft_ - 1);
        merged.parentAtLimit_ = parent.depthLeft_ == 0;
        return merged;
    }
    void add(Span bytes) {
        if (parentAtLimit_) refuseWire();
        if (count_++ == 0) first_ = bytes;
        else more_.push_back(bytes);
    }
    bool empty() const noexcept { return count_ == 0; }
    unsigned depthLeft() const noexcept { return depthLeft_; }

    // The nesting left inside a message held in this one; the parser refuses one nested deeper.
    unsigned childDepth() const {
        if (depthLeft_ == 0) refuseWire();
        return depthLeft_ - 1;
    }
    MessageBytes child(Span bytes) const { return MessageBytes(bytes, childDepth()); }

    template <typename Visit>
    void forEachField(Visit&& visit) const {
        if (count_ == 0) return;
        walk(first_, visit);
        for (const Span& bytes : more_) walk(bytes, visit);
    }

private:
    template <typename Visit>
    void walk(Span bytes, Visit& visit) const {
        FieldWalker walker(bytes, depthLeft_);
        WireField field;
        while (walker.next(field)) visit(static_cast<const WireField&>(field));
    }

    explicit MessageBytes(unsigned depthLeft) noexcept : depthLeft_(depthLeft) {}

    Span first_;
    size_t count_ = 0;
    unsigned depthLeft_;
    bool parentAtLimit_ = false;
    std::vector<Span> more_;
};

// A nested message the reader does not decode is still parsed by protobuf: its bytes must pass.
inline void checkUnreadMessage(const MessageBytes& parent, Span bytes, WireMessage message) {
    if (!wireIsValid(bytes, message, parent.childDepth())) refuseWire();
}

// ORVANE_Array bytes to the array MessageToArray makes of the parsed message, with the same
// checks in the same order, checking the bytes as it reads them: WireRefused where the parser
// would refuse them. A decoder's refusal holds only for bytes the parser accepts, which the caller
// finds out by checking the whole input. Counts come from the bytes themselves, so nothing is
// reserved for more entries than the bytes hold.
class WireToArray {
public:
    explicit WireToArray(unsigned maxDepth) : maxDepth_(maxDepth) {}
    Array read(const MessageBytes& in, unsigned depth) const;

private:
    struct Fields;
    void checkUnread(const MessageBytes& in, const Fields& f, Form form) const;
    Array readStrings(const MessageBytes& in, const Fields& f, std::vector<size_t> dims, size_t numel) const;
    Array readCell(const MessageBytes& in, const Fields& f, std::vector<size_t> dims, size_t numel,
                   unsigned depth) const;
    Array readStruct(const MessageBytes& in, const Fields& f, std::vector<size_t> dims, size_t numel,
                     unsigned depth) const;
    Array readValueObject(const MessageBytes& in, const Fields& f, std::vector<size_t> dims, size_t numel,
                          unsigned depth) const;
    void readProperties(const MessageBytes& list, uint32_t field, impl::PropertyList& out, unsigned depth) const;
    Array readHandles(const MessageBytes& in, const Fields& f, std::vector<size_t> dims, size_t numel) const;
    Array readEnumeration(const MessageBytes& in, const Fields& f, std::vector<size_t> dims, size_t numel) const;
    Array readSparse(const MessageBytes& in, ArrayType kind, std::vector<size_t> dims) const;
    unsigned maxDepth_;
};

// ORVANE_Result bytes to their content in the same way; the outputs are decoded only without an
// error.
CallResult readCallResult(Span bytes, unsigned maxDepth);

}  // namespace brevant::orvanedata::protobuf::detail
