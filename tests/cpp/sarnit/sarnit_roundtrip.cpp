// Test tool: decodes and re-encodes result messages, and writes or checks the sample arrays.
//   sarnit_roundtrip            ORVANE_Result on stdin -> every lhs decoded and re-encoded -> stdout
//   sarnit_roundtrip --samples  ORVANE_Params (nargout 3, the sample arrays as rhs) -> stdout
//   sarnit_roundtrip --names    the sample names, one per line
//   sarnit_roundtrip --compare  ORVANE_Result on stdin -> "<name> equal|differ" per sample, equal
//                               when the parser's route and the wire reader both give the sample
#include <iostream>
#include <iterator>

#include "ContextSupport.hpp"
#include "ORVANEParams.pb.h"
#include "ORVANEResult.pb.h"
#include "SampleArrays.hpp"

namespace common = brevant::protobuf::common;
using namespace sarnit_test;

namespace {

std::string readStdin() {
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

bool readResult(const std::string& bytes, common::ORVANE_Result& r) {
    if (r.ParseFromString(bytes)) return true;
    std::cerr << "stdin is not an ORVANE_Result\n";
    return false;
}

int roundTrip() {
    common::ORVANE_Result in, out;
    if (!readResult(readStdin(), in)) return 2;
    if (in.has_error()) *out.mutable_error() = in.error();
    for (const pb::ORVANE_Array& m : in.lhs()) out.mutable_lhs()->AddAllocated(context().convertToProtobuf(decode(m)));
    std::cout << out.SerializeAsString() << std::flush;
    return 0;
}

int compare() {
    const std::string bytes = readStdin();
    common::ORVANE_Result in;
    if (!readResult(bytes, in)) return 2;
    const std::optional<pb::CallResult> read = context().convertResultFromWire(bytes.data(), bytes.size());
    if (!read) {
        std::cerr << "the wire reader refuses stdin\n";
        return 2;
    }
    const auto samples = sampleArrays();
    if (in.lhs_size() != static_cast<int>(samples.size()) || read->outputs.size() != samples.size()) {
        std::cerr << "expected " << samples.size() << " arrays, got " << in.lhs_size() << "\n";
        return 1;
    }
    for (size_t i = 0; i < samples.size(); ++i) {
        const bool equal = decode(in.lhs(static_cast<int>(i))) == samples[i].second && read->outputs[i] == samples[i].second;
        std::cout << samples[i].first << (equal ? " equal\n" : " differ\n");
    }
    return 0;
}

int writeSamples() {
    common::ORVANE_Params p;
    p.set_nargout(3);
    for (const auto& [name, a] : sampleArrays()) p.mutable_rhs()->AddAllocated(context().convertToProtobuf(a));
    std::cout << p.SerializeAsString() << std::flush;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode.empty()) return roundTrip();
        if (mode == "--samples") return writeSamples();
        if (mode == "--compare") return compare();
        if (mode == "--names") {
            for (const auto& [name, a] : sampleArrays()) std::cout << name << "\n";
            return 0;
        }
        std::cerr << "unknown mode " << mode << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
