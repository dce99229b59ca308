// The registry behind both converter factories: an ordered map from key to converter is the truth,
// and a dense index for the hot lookups is derived from it, both filled once per process.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace PythonOrvaneDataArray::detail {

// Key: what the map is ordered by. Converter: the converter base class. Index: a class with
// `void build(const Map&)` that derives its fast form from the filled map and nothing else, so the
// two never disagree. The entries come from a function run under the once-flag; later lookups only
// read. Instances live (with every converter in them) until the process ends.
template <typename Key, typename Converter, typename Index>
class ConverterTable {
public:
    using Pointer = std::shared_ptr<Converter>;
    using Map = std::map<Key, Pointer>;
    using Entries = std::vector<std::pair<Key, Pointer>>;
    using EntriesFunction = Entries (*)();

    explicit constexpr ConverterTable(EntriesFunction entries) noexcept : entries_(entries) {}
    ConverterTable(const ConverterTable&) = delete;
    ConverterTable& operator=(const ConverterTable&) = delete;

    const Map& map() {
        ensureFilled();
        return map_;
    }
    const Index& index() {
        ensureFilled();
        return index_;
    }
    // The entry of key, borrowed from the table; null when there is none.
    Converter* find(const Key& key) {
        ensureFilled();
        const auto found = map_.find(key);
        return found != map_.end() ? found->second.get() : nullptr;
    }

    // Fills the map and its index unless that has happened (a fill that throws is tried again).
    void ensureFilled() {
        // Read once per converted element: the flag spares the call_once machinery afterwards.
        if (ready_.load(std::memory_order_acquire)) return;
        std::call_once(filled_, [this] {
            Map map;
            for (auto& [key, converter] : entries_()) map[key] = std::move(converter);
            Index index;
            index.build(map);
            map_ = std::move(map);
            index_ = std::move(index);
        });
        ready_.store(true, std::memory_order_release);
    }

private:
    EntriesFunction entries_;
    Map map_;
    Index index_;
    std::once_flag filled_;
    std::atomic<bool> ready_{false};
};

}  // namespace PythonOrvaneDataArray::detail
