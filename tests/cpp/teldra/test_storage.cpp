// Where bodies and their data live: many small bodies made on one thread and dropped on others, and
// large data aligned for huge pages.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "support.hpp"

namespace teldra_test {
namespace {

Array scalar(int64_t value) {
    Array a(ArrayImpl::createUninitialized(ArrayType::INT64, 1, 1));
    put(a, 0, value);
    return a;
}

// Every body keeps its own value: two live bodies never share storage.
void expectValues(const std::vector<Array>& bodies, int64_t first) {
    for (size_t i = 0; i < bodies.size(); ++i) ASSERT_EQ(get<int64_t>(bodies[i], 0), first + static_cast<int64_t>(i));
}

TEST(BodyStorage, BodiesMadeOnOneThreadAreDroppedOnAnyOther) {
    constexpr int64_t kCount = 20000;
    for (int round = 0; round < 3; ++round) {
        std::vector<Array> made, kept;
        // The maker ends before its bodies are dropped: its slabs must outlive it.
        std::thread maker([&] {
            for (int64_t i = 0; i < kCount; ++i) made.push_back(scalar(i));
            for (int64_t i = 0; i < kCount; i += 2) made[static_cast<size_t>(i)] = Array();
            for (int64_t i = 0; i < kCount / 2; ++i) kept.push_back(scalar(kCount + i));
        });
        maker.join();
        std::vector<std::thread> droppers;
        for (int t = 0; t < 4; ++t) {
            droppers.emplace_back([&, t] {
                for (size_t i = static_cast<size_t>(t); i < made.size(); i += 4) made[i] = Array();
                std::vector<Array> own;
                for (int64_t i = 0; i < 5000; ++i) own.push_back(scalar(i));
                expectValues(own, 0);
            });
        }
        for (std::thread& t : droppers) t.join();
        expectValues(kept, kCount);
        // Blocks dropped on this thread are made into bodies again here.
        std::vector<Array> again;
        for (int64_t i = 0; i < kCount; ++i) again.push_back(scalar(-i - 1 + kCount));
        kept.clear();
        for (size_t i = 0; i < again.size(); ++i) ASSERT_EQ(get<int64_t>(again[i], 0), kCount - 1 - static_cast<int64_t>(i));
    }
}

TEST(BodyStorage, LargeDataStartsOnAHugePageBoundary) {
    for (size_t bytes : {size_t{4} << 20, (size_t{6} << 20) + 8, size_t{64} << 20}) {
        Array a(ArrayImpl::createUninitialized(ArrayType::UINT8, 1, bytes));
        const auto start = reinterpret_cast<uintptr_t>(a.getImpl()->data());
#if defined(__linux__)
        EXPECT_EQ(start % (uintptr_t{2} << 20), 0u) << bytes;
#endif
        EXPECT_EQ(start % 16, 0u);
        // Every byte is there to write and read back, the last included.
        unsigned char* data = a.mutableImpl()->data();
        data[0] = 1;
        data[bytes - 1] = 2;
        EXPECT_EQ(a.getImpl()->data()[bytes - 1], 2);
        Array copy(a.getImpl()->clone());
        EXPECT_TRUE(copy == a);
    }
}

}  // namespace
}  // namespace teldra_test
