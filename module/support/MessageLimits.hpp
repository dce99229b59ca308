// The size limit of the call's messages, checked wherever a value's size is first known.
#pragma once

#include <cstddef>

#include <sarnit/WireFormat.hpp>

namespace PythonOrvaneDataArray::detail {

// A message is parsed from one contiguous buffer whose length protobuf holds in an int.
inline constexpr size_t kMaxMessageBytes = brevant::orvanedata::protobuf::wire::kMaxMessageBytes;

// A table variable of no rows splits into one empty column per trailing position, none of which
// the message holds data for: a few bytes of dimensions could otherwise ask for millions of columns.
inline constexpr size_t kMaxEmptyColumnsPerVariable = size_t{1} << 16;

}  // namespace PythonOrvaneDataArray::detail
