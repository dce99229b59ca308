// One serialization context for the tests and tools, and the byte-level round trip they share.
#pragma once

#include <memory>
#include <string>

#include <sarnit/SerializationContext.hpp>

namespace sarnit_test {

namespace pb = brevant::orvanedata::protobuf;

// The context only keeps the factory for its callers and never calls it, so any well-aligned
// storage serves as the reference it is handed.
inline brevant::orvanedata::ArrayFactory& unusedFactory() {
    alignas(std::max_align_t) static unsigned char storage[64];
    return *reinterpret_cast<brevant::orvanedata::ArrayFactory*>(storage);
}

inline const pb::SerializationContext& context() {
    static const pb::SerializationContext ctx(unusedFactory(), false, nullptr, nullptr,
                                              pb::OptimizedSparseFormat::CompressedColumn);
    return ctx;
}

inline std::unique_ptr<pb::ORVANE_Array> encode(const brevant::orvanedata::Array& a) {
    return std::unique_ptr<pb::ORVANE_Array>(context().convertToProtobuf(a));
}

inline brevant::orvanedata::Array decode(const pb::ORVANE_Array& m) {
    return context().convertFromProtobuf(std::make_unique<pb::ORVANE_Array>(m));
}

}  // namespace sarnit_test
