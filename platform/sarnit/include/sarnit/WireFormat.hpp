// The protobuf wire format's building blocks: tags, varints and lengths, written and read.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

namespace brevant::orvanedata::protobuf::wire {

enum WireType : uint32_t {
    kVarint = 0,
    kFixed64 = 1,
    kDelimited = 2,
    kStartGroup = 3,
    kEndGroup = 4,
    kFixed32 = 5,
};

constexpr uint32_t makeTag(uint32_t field, WireType type) noexcept { return field << 3 | type; }
constexpr uint32_t fieldOf(uint32_t tag) noexcept { return tag >> 3; }
constexpr uint32_t wireTypeOf(uint32_t tag) noexcept { return tag & 7; }

constexpr size_t varintSize(uint64_t value) noexcept {
    size_t n = 1;
    for (; value >= 0x80; value >>= 7) ++n;
    return n;
}

inline uint8_t* putVarint(uint64_t value, uint8_t* out) noexcept {
    for (; value >= 0x80; value >>= 7) *out++ = static_cast<uint8_t>(value | 0x80);
    *out++ = static_cast<uint8_t>(value);
    return out;
}

constexpr size_t tagSize(uint32_t field) noexcept { return varintSize(makeTag(field, kVarint)); }

inline uint8_t* putTag(uint32_t field, WireType type, uint8_t* out) noexcept {
    return putVarint(makeTag(field, type), out);
}

// A length-delimited field of `payload` bytes, tag and length included.
constexpr size_t delimitedSize(uint32_t field, size_t payload) noexcept {
    return tagSize(field) + varintSize(payload) + payload;
}

// The limits of protobuf's parser, kept so that whatever bytes it refuses are refused here too.
inline constexpr size_t kMaxVarintBytes = 10;  // bits beyond the 64th are dropped
inline constexpr size_t kMaxTagBytes = 5;      // the tag's low 32 bits are kept
inline constexpr size_t kMaxLengthBytes = 5;   // and the fifth byte below 8
inline constexpr size_t kMaxLength = INT_MAX - 16;
inline constexpr size_t kMaxMessageBytes = INT_MAX;
// Nested messages and groups below the outermost message.
inline constexpr unsigned kRecursionLimit = 100;

// A cursor over untrusted bytes: every read checks the end and reports failure instead of reading
// past it, and keeps to the parser's limits above.
class Reader {
public:
    Reader() noexcept = default;
    Reader(const uint8_t* begin, const uint8_t* end) noexcept : pos_(begin), end_(end) {}
    Reader(const uint8_t* begin, size_t size) noexcept : pos_(begin), end_(begin + size) {}

    bool atEnd() const noexcept { return pos_ == end_; }
    size_t remaining() const noexcept { return static_cast<size_t>(end_ - pos_); }
    const uint8_t* position() const noexcept { return pos_; }

    bool varint(uint64_t& value) noexcept {
        if (pos_ != end_ && *pos_ < 0x80) {
            value = *pos_++;
            return true;
        }
        return readVarint(value, kMaxVarintBytes);
    }

    bool tag(uint32_t& value) noexcept {
        uint64_t wide = 0;
        if (pos_ != end_ && *pos_ < 0x80) {
            wide = *pos_++;
        } else if (!readVarint(wide, kMaxTagBytes)) {
            return false;
        }
        value = static_cast<uint32_t>(wide);
        return true;
    }

    // A length prefix and the payload it announces, which must lie within the bytes left.
    bool delimited(Reader& payload) noexcept {
        size_t length = 0;
        if (pos_ != end_ && *pos_ < 0x80) {
            length = *pos_++;
        } else if (!readLength(length)) {
            return false;
        }
        if (length > remaining()) return false;
        payload = Reader(pos_, pos_ + length);
        pos_ += length;
        return true;
    }

    bool skip(size_t count) noexcept {
        if (count > remaining()) return false;
        pos_ += count;
        return true;
    }

private:
    bool readVarint(uint64_t& value, size_t maxBytes) noexcept {
        uint64_t result = 0;
        for (size_t i = 0; i < maxBytes && pos_ != end_; ++i) {
            const uint8_t byte = *pos_++;
            result |= static_cast<uint64_t>(byte & 0x7f) << (7 * i);
            if (byte < 0x80) {
                value = result;
                return true;
            }
        }
        return false;
    }

    bool readLength(size_t& value) noexcept {
        uint64_t result = 0;
        for (size_t i = 0; i < kMaxLengthBytes && pos_ != end_; ++i) {
            const uint8_t byte = *pos_++;
            if (i == kMaxLengthBytes - 1 && byte >= 8) return false;
            result |= static_cast<uint64_t>(byte & 0x7f) << (7 * i);
            if (byte < 0x80) {
                if (result > kMaxLength) return false;
                value = static_cast<size_t>(result);
                return true;
            }
        }
        return false;
    }

    const uint8_t* pos_ = nullptr;
    const uint8_t* end_ = nullptr;
};

}  // namespace brevant::orvanedata::protobuf::wire
