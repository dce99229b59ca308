// Converts arrays to ORVANE_Array messages and back; the decoder treats every message as untrusted.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "ORVANEArray.pb.h"
#include <teldra/ArrayImpl.hpp>

namespace brevant::orvanedata {
class ArrayFactory;
}

namespace brevant::orvanedata::protobuf {

// Tabular payloads travel through hooks of the caller's choosing; this library keeps them for its
// callers and converts every array itself.
class DataFrameWriter;
class DataFrameReader;

// Layout of sparse arrays on the wire; compressed columns are the one layout written.
enum class OptimizedSparseFormat : int {
    None = 0,
    CompressedColumn = 1,
};

// Raised for every message that does not describe a valid array.
class MalformedArrayMessage : public std::runtime_error {
public:
    explicit MalformedArrayMessage(const std::string& what)
        : std::runtime_error("ORVANE_Array: " + what) {}
};

class SerializationContext {
public:
    // Arrays nested deeper than this are refused both ways, so no message can exhaust the stack.
    static constexpr unsigned kMaxDepth = 1000;

    SerializationContext(ArrayFactory& factory, bool dataFrameAware,
                         std::shared_ptr<DataFrameWriter> writer,
                         std::shared_ptr<DataFrameReader> reader,
                         OptimizedSparseFormat sparseFormat);

    // A new message the caller owns.
    ORVANE_Array* convertToProtobuf(const Array& array) const;
    // Takes the message over; throws MalformedArrayMessage for any inconsistency.
    Array convertFromProtobuf(std::unique_ptr<ORVANE_Array> message) const;

    ArrayFactory& factory() const noexcept { return factory_; }

private:
    ArrayFactory& factory_;
    bool dataFrameAware_;
    std::shared_ptr<DataFrameWriter> writer_;
    std::shared_ptr<DataFrameReader> reader_;
    OptimizedSparseFormat sparseFormat_;
};

}  // namespace brevant::orvanedata::protobuf
