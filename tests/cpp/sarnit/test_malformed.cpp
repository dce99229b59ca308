// Hostile messages: every inconsistency raises a clear error, and no bytes at all can crash the decoder.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "ContextSupport.hpp"
#include "MalformedCases.hpp"
#include "SampleArrays.hpp"

namespace sarnit_test {
namespace {

// Feeds the decoder damaged messages in two ways. The parameterised test spoils one aspect of a
// valid sample and demands a MalformedArrayMessage that names the fault. The byte tests cut,
// invent or edit serialised samples and accept either an array or a standard exception.
class SarnitMalformed : public ::testing::TestWithParam<BadCase> {};

TEST_P(SarnitMalformed, RaisesAClearError) {
    const BadCase& c = GetParam();
    auto m = encode(sample(c.sampleName));
    // Shows that the sample decodes before it is spoiled, so a later refusal comes from the change
    // alone.
    ASSERT_NO_THROW(decode(*m));
    c.spoil(*m);
    try {
        context().convertFromProtobuf(std::move(m));
        FAIL() << "decoded a spoiled message";
    } catch (const pb::MalformedArrayMessage& e) {
        const std::string what = e.what();
        // rfind with position 0 matches only at the start, so this checks the prefix of the text.
        EXPECT_EQ(what.rfind("ORVANE_Array: ", 0), 0u) << what;
        EXPECT_NE(what.find(c.expected), std::string::npos) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SarnitMalformed, ::testing::ValuesIn(badCases()),
                         [](const auto& info) { return info.param.name; });

// What the bridge does with any bytes: parse as far as possible, then decode; only exceptions may come out.
void parseAndDecode(const std::string& bytes) {
    // The parse result is ignored on purpose: whatever fields were filled before a failure still
    // go to the decoder.
    auto m = std::make_unique<pb::ORVANE_Array>();
    (void)m->ParseFromString(bytes);
    try {
        (void)context().convertFromProtobuf(std::move(m));
    } catch (const std::exception&) {
    }
}

std::vector<std::string> sampleBytes() {
    std::vector<std::string> out;
    for (const auto& [name, a] : sampleArrays()) out.push_back(encode(a)->SerializeAsString());
    return out;
}

// The lengths run from 0 to one byte short of the whole message.
TEST(SarnitHostileBytes, EveryTruncationIsSafe) {
    for (const std::string& bytes : sampleBytes())
        for (size_t n = 0; n < bytes.size(); ++n) parseAndDecode(bytes.substr(0, n));
}

TEST(SarnitHostileBytes, RandomBytesAreSafe) {
    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 rng(20240611);
    for (int i = 0; i < 3000; ++i) {
        std::string bytes(rng() % 64, '\0');
        for (char& c : bytes) c = static_cast<char>(rng());
        parseAndDecode(bytes);
    }
}

TEST(SarnitHostileBytes, MutatedMessagesAreSafe) {
    std::mt19937 rng(7);
    for (const std::string& valid : sampleBytes()) {
        for (int i = 0; i < 200; ++i) {
            std::string bytes = valid;
            const int edits = 1 + static_cast<int>(rng() % 3);
            for (int e = 0; e < edits; ++e) {
                // An empty string has no index to draw, and a remainder by zero is undefined.
                // Position 0 still serves the insertion case, so an emptied message can grow
                // again.
                const size_t at = bytes.empty() ? 0 : rng() % bytes.size();
                switch (rng() % 4) {
                    case 0: if (!bytes.empty()) bytes[at] = static_cast<char>(rng()); break;
                    case 1: if (!bytes.empty()) bytes[at] ^= static_cast<char>(1u << (rng() % 8)); break;
                    case 2: bytes.insert(at, 1, static_cast<char>(rng())); break;
                    default: if (!bytes.empty()) bytes.erase(at, 1); break;
                }
            }
            parseAndDecode(bytes);
        }
    }
}

}  // namespace
}  // namespace sarnit_test
