// What a call's result message holds, read from its bytes with every optional field's presence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <teldra/ArrayImpl.hpp>

namespace brevant::orvanedata::protobuf {

struct CallStackFrame {
    std::optional<std::string> file;
    std::optional<std::string> name;
    std::optional<int32_t> line;
};

struct CallError {
    std::optional<std::string> message;
    std::optional<std::string> identifier;
    std::vector<CallStackFrame> stack;
    std::optional<std::string> report;
};

struct CallResult {
    std::vector<Array> outputs;  // in order; not read when the result carries an error
    std::optional<CallError> error;
};

}  // namespace brevant::orvanedata::protobuf
