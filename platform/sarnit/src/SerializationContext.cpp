// The library's entry point: holds the caller's settings and runs the converters both ways.
#include <sarnit/SerializationContext.hpp>

#include "ArrayMessages.hpp"
#include "WireMessages.hpp"

namespace brevant::orvanedata::protobuf {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "array data is copied to and from the little-endian wire as it is");

SerializationContext::SerializationContext(ArrayFactory& factory, bool dataFrameAware,
                                           std::shared_ptr<DataFrameWriter> writer,
                                           std::shared_ptr<DataFrameReader> reader,
                                           OptimizedSparseFormat sparseFormat)
    : factory_(factory),
      dataFrameAware_(dataFrameAware),
      writer_(std::move(writer)),
      reader_(std::move(reader)),
      sparseFormat_(sparseFormat) {}

ORVANE_Array* SerializationContext::convertToProtobuf(const Array& array) const {
    auto message = std::make_unique<ORVANE_Array>();
    detail::ArrayToMessage(kMaxDepth).write(array, *message, 0);
    return message.release();
}

void SerializationContext::convertToProtobuf(const Array& array, ORVANE_Array& out) const {
    detail::ArrayToMessage(kMaxDepth).write(array, out, 0);
}

Array SerializationContext::convertFromProtobuf(std::unique_ptr<ORVANE_Array> message) const {
    if (!message) throw MalformedArrayMessage("no message");
    return convertFromProtobuf(*message);
}

Array SerializationContext::convertFromProtobuf(const ORVANE_Array& message) const {
    return detail::MessageToArray(kMaxDepth).read(message, 0);
}

namespace {

// Reads bytes straight into their content, checking them as protobuf's parser would as it goes.
// A decoder's refusal holds only for bytes the parser accepts, since the parser reads the whole
// input before anything is decoded: otherwise the bytes are refused as unparsable.
template <typename Read>
auto readWire(const void* bytes, size_t size, detail::WireMessage message, Read read)
    -> std::optional<decltype(read(detail::Span{}))> {
    const detail::Span all{static_cast<const uint8_t*>(bytes), size};
    if (size > wire::kMaxMessageBytes) return std::nullopt;
    try {
        return read(all);
    } catch (const detail::WireRefused&) {
        return std::nullopt;
    } catch (...) {
        if (!detail::wireIsValid(all, message)) return std::nullopt;
        throw;
    }
}

}  // namespace

std::optional<Array> SerializationContext::convertFromWire(const void* bytes, size_t size) const {
    return readWire(bytes, size, detail::WireMessage::Array, [](detail::Span all) {
        return detail::WireToArray(kMaxDepth).read(detail::MessageBytes(all, wire::kRecursionLimit), 0);
    });
}

std::optional<CallResult> SerializationContext::convertResultFromWire(const void* bytes, size_t size) const {
    return readWire(bytes, size, detail::WireMessage::Result,
                    [](detail::Span all) { return detail::readCallResult(all, kMaxDepth); });
}

}  // namespace brevant::orvanedata::protobuf
