// New labels for a frame's repeated column labels, worked out on their texts alone.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace PythonOrvaneDataArray::detail::frame_in {

// Every occurrence of a text that occurs more than once becomes the text, "_" and a counter that
// starts at 1 for each such text, in column order; the counter skips every value that would give
// a label already in use, so that the labels end unique: ['a', 'a', 'b'] gives ['a_1', 'a_2', 'b'],
// ['a', 'a', 'a_2'] gives ['a_1', 'a_3', 'a_2']. Texts are compared whole (UTF-8, byte for byte)
// and taken in byte order. Entry i is the new label of position i, or nothing when it keeps its own.
std::vector<std::optional<std::string>> relabelRepeated(const std::vector<std::string>& labels);

}  // namespace PythonOrvaneDataArray::detail::frame_in
