// New labels for a frame's repeated column labels.
#include "convert/table/FrameToTableLabels.hpp"

#include <map>
#include <unordered_set>

namespace PythonOrvaneDataArray::detail::frame_in {

std::vector<std::optional<std::string>> relabelRepeated(const std::vector<std::string>& labels) {
    std::vector<std::optional<std::string>> renamed(labels.size());
    std::map<std::string, size_t> counts;
    for (const std::string& label : labels) ++counts[label];
    // A text's own occurrences stay in use while they are renamed: no new label can be a text the
    // frame holds, nor one made before it.
    std::unordered_set<std::string> inUse(labels.begin(), labels.end());
    for (const auto& [text, count] : counts) {
        if (count < 2) continue;
        size_t counter = 1;
        for (size_t i = 0; i < labels.size(); ++i) {
            if (renamed[i] || labels[i] != text) continue;
            std::string candidate;
            do {
                candidate = text + "_" + std::to_string(counter++);
            } while (inUse.count(candidate) != 0);
            inUse.insert(candidate);
            renamed[i] = std::move(candidate);
        }
    }
    return renamed;
}

}  // namespace PythonOrvaneDataArray::detail::frame_in
