// The wire forms of the arrays that travel straight between Python values and message bytes: the
// fields of ORVANE_Array in the order and packing that our writer and the engine use.
#pragma once

#include <cstddef>
#include <cstdint>

#include <sarnit/WireFormat.hpp>

#include "ORVANEArray.pb.h"
#include "arraymodel/ArrayType.hpp"

namespace ovs::client::orvanedata::protobuf::canonical {

namespace wire = brevant::orvanedata::protobuf::wire;
using Message = brevant::orvanedata::protobuf::ORVANE_Array;
using brevant::orvanedata::ArrayType;

constexpr uint8_t tagOf(uint32_t field, wire::WireType type) noexcept {
    return static_cast<uint8_t>(wire::makeTag(field, type));
}

// type, then dims (packed), then data or elements; every other field is absent. An empty data
// field is left out, as bytes fields without presence are.
inline constexpr uint8_t kTypeTag = tagOf(Message::kTypeFieldNumber, wire::kVarint);
inline constexpr uint8_t kDimsTag = tagOf(Message::kDimsFieldNumber, wire::kDelimited);
inline constexpr uint8_t kDataTag = tagOf(Message::kDataFieldNumber, wire::kDelimited);
inline constexpr uint8_t kElementsTag = tagOf(Message::kElementsFieldNumber, wire::kDelimited);
static_assert(Message::kElementsFieldNumber < 16, "every tag here takes one byte");

// The kinds handled here have codes below 128: their type field takes two bytes.
inline constexpr size_t kTypeFieldBytes = 2;

// The dims field of a rows-by-columns shape.
constexpr size_t dimsFieldBytes(uint64_t rows, uint64_t columns) noexcept {
    return 2 + wire::varintSize(rows) + wire::varintSize(columns);
}

// A rows-by-columns array of a flat kind with `data` bytes of elements.
constexpr size_t flatArrayBytes(uint64_t rows, uint64_t columns, size_t data) noexcept {
    return kTypeFieldBytes + dimsFieldBytes(rows, columns) + (data == 0 ? 0 : 1 + wire::varintSize(data) + data);
}

// A nested message of `size` bytes as an element of a cell.
constexpr size_t elementFieldBytes(size_t size) noexcept { return 1 + wire::varintSize(size) + size; }

inline uint8_t* putKindAndShape(ArrayType kind, uint64_t rows, uint64_t columns, uint8_t* out) noexcept {
    *out++ = kTypeTag;
    *out++ = static_cast<uint8_t>(kind);
    *out++ = kDimsTag;
    *out++ = static_cast<uint8_t>(wire::varintSize(rows) + wire::varintSize(columns));
    out = wire::putVarint(rows, out);
    return wire::putVarint(columns, out);
}

}  // namespace ovs::client::orvanedata::protobuf::canonical
