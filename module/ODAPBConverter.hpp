// The bridge between arrays and protobuf bytes: parameters messages out, result messages in.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <google/protobuf/message.h>
#include <quisset/Factories.hpp>
#include "arraymodel/ArrayModel.hpp"
#include <sarnit/SerializationContext.hpp>

namespace ovs::client::orvanedata::protobuf {

// What one call of the bridge works with: its message and its array factories.
class ODAPBConverter {
public:
    struct Context {
        std::shared_ptr<google::protobuf::Message> message;
    };

    struct Factory {
        Factory();
        brevant::orvanedata::standalone::ClientArrayFactory arrayFactory;
        brevant::orvanedata::protobuf::SerializationContext serialization;
    };

    ODAPBConverter(Context context, std::shared_ptr<Factory> factory)
        : context_(std::move(context)), factory_(std::move(factory)) {}

    const Context& context() const noexcept { return context_; }
    Factory& factory() const noexcept { return *factory_; }

private:
    Context context_;                   // released last
    std::shared_ptr<Factory> factory_;  // released first
};

// The serialised parameters message of the 1-by-N cell args; empty with a Python exception set.
std::optional<std::string> oda2protobuf(const brevant::orvanedata::Array& args, long nargout);
// The same message written straight into a new bytes object, without an intermediate string; null
// with a Python exception set.
PyObject* oda2protobufBytes(const brevant::orvanedata::Array& args, long nargout);

// The outputs of a serialised result message as a 1-by-N cell, or its error as a 1-by-1 struct
// {message, identifier, stack_as_str}; empty with a Python exception set.
std::optional<brevant::orvanedata::Array> protobuf2oda(const char* bytes, size_t size);
std::optional<brevant::orvanedata::Array> protobuf2oda(const std::string& bytes);

// Removes every byte of 0x80 or above, keeping the order of the others.
void stripNonAscii(std::string& text);

}  // namespace ovs::client::orvanedata::protobuf
