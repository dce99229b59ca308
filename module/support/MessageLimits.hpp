// The size limit of the call's messages, checked wherever a value's size is first known.
#pragma once

#include <cstddef>

#include <sarnit/WireFormat.hpp>

namespace PythonOrvaneDataArray::detail {

// A message is parsed from one contiguous buffer whose length protobuf holds in an int.
inline constexpr size_t kMaxMessageBytes = brevant::orvanedata::protobuf::wire::kMaxMessageBytes;

}  // namespace PythonOrvaneDataArray::detail
