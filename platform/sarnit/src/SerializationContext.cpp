// The library's entry point: holds the caller's settings and runs the two converters.
#include <sarnit/SerializationContext.hpp>

#include "ArrayMessages.hpp"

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

}  // namespace brevant::orvanedata::protobuf
