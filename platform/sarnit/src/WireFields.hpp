// Field numbers of ORVANE_Array, its messages, and the call result that carries arrays back.
#pragma once

#include <cstdint>

namespace brevant::orvanedata::protobuf::detail {

enum ArrayField : uint32_t {
    kType = 1, kDims = 2, kData = 3, kStrings = 4, kElements = 5, kFieldNames = 6, kClassName = 7,
    kExternalDims = 8, kArrayProperties = 9, kObjects = 10, kHandleIds = 11, kEnumNames = 12, kSparse = 13,
};
inline constexpr uint32_t kTextUnits = 1;
inline constexpr uint32_t kPropertyName = 1, kPropertyValue = 2;
inline constexpr uint32_t kObjectProperties = 1;
inline constexpr uint32_t kRowIndices = 1, kColumnStarts = 2, kSparseData = 3;

// ORVANE_Result, ORVANE_Error and its Stack_Frame.
inline constexpr uint32_t kResultOutputs = 1, kResultError = 2;
inline constexpr uint32_t kErrorMessage = 1, kErrorIdentifier = 2, kErrorStack = 3, kErrorReport = 4;
inline constexpr uint32_t kFrameFile = 1, kFrameName = 2, kFrameLine = 3;

}  // namespace brevant::orvanedata::protobuf::detail
