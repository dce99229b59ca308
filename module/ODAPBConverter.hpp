// The bridge between arrays and protobuf bytes: parameters messages out, result messages in.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <google/protobuf/message.h>
#include <quisset/Factories.hpp>
#include "arraymodel/ArrayModel.hpp"
#include <sarnit/SerializationContext.hpp>
#include "module/support/PythonUtil.hpp"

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

// What both writers of ORVANE_Params share: the output count, always written first (the field holds
// 32 bits; callers have checked the range), then one length-delimited field per argument message.
class ParamsLayout {
public:
    explicit ParamsLayout(long nargout) noexcept;
    size_t headerSize() const noexcept;
    uint8_t* putHeader(uint8_t* out) const noexcept;
    // The bytes of the field that holds an argument message of `message` bytes.
    static size_t argumentSize(size_t message) noexcept;
    static uint8_t* putArgumentPrefix(size_t message, uint8_t* out) noexcept;

private:
    uint64_t nargout_;
};

// A new bytes object of `size` bytes for a message about to be written there, with huge pages asked
// for where it is large; `first` gets its first byte. Empty with a Python exception set.
PythonUtil::PyObjectWithGuard newMessageBytes(size_t size, uint8_t*& first);

// Throws the "Unable to serialize the parameters message" error of a message too large to be
// parsed, or of a write that did not fill what was measured.
[[noreturn]] void refuseSerialization();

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
