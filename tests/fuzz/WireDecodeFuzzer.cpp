// libFuzzer target: the array message decoder alone. Each input is read as one ORVANE_Array and as a
// whole ORVANE_Result by the wire reader and by protobuf's parser with the message decoder; the two
// must agree, and an array that decodes must come back unchanged from its own serialised form.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "sarnit/WireSupport.hpp"

namespace {

using namespace sarnit_test;

[[noreturn]] void fault(const std::string& what, const std::string& bytes) {
    std::fprintf(stderr, "wire decoder fault: %s\n  bytes: %s\n", what.c_str(), hex(bytes).c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // protobuf logs every string field it refuses; the refusal itself is what is compared.
    static google::protobuf::LogSilencer silencer;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string difference = compareRoutes(bytes);
    if (!difference.empty()) fault(difference, bytes);
    const Outcome array = wireArray(bytes);
    if (array.kind == Outcome::Decoded) {
        const std::string again = bytesOf(array.arrays.front());
        const Outcome reread = wireArray(again);
        if (reread.kind != Outcome::Decoded || !sameArray(reread.arrays.front(), array.arrays.front()))
            fault("the array's own serialised form reads back otherwise", bytes);
    }
    return 0;
}
