// Arrays to ORVANE_Array messages and back, and message bytes straight to arrays; all input untrusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ORVANEArray.pb.h"
#include <sarnit/CallResult.hpp>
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

// The serialised ORVANE_Array of an array, written straight from the array without building the
// message: the same bytes as serialising what convertToProtobuf gives, at a fraction of the memory.
// Construction measures (and throws what convertToProtobuf throws); write then fills exactly size()
// bytes. The array must outlive the writer.
class ArrayWireWriter {
public:
    ArrayWireWriter(const Array& array, unsigned maxDepth);
    size_t size() const noexcept { return size_; }
    uint8_t* write(uint8_t* out) const;  // gives out + size()

private:
    size_t measure(const Array& array, unsigned depth);
    size_t measureNested(const Array& array, unsigned depth);
    size_t measureProperties(const impl::PropertyList& list, unsigned depth);
    size_t reserveSlot();
    uint8_t* write(const Array& array, uint8_t* out, size_t& next) const;
    uint8_t* putNested(unsigned field, const Array& array, uint8_t* out, size_t& next) const;
    uint8_t* putProperties(unsigned field, const impl::PropertyList& list, uint8_t* out, size_t& next) const;

    // The sizes of the nested messages, in the order write needs their lengths: the first few in
    // the writer itself, so that a small array is written without an allocation.
    class Sizes {
    public:
        size_t add() {
            if (count_ >= kInline) more_.push_back(0);
            else inline_[count_] = 0;
            return count_++;
        }
        size_t& operator[](size_t i) noexcept { return i < kInline ? inline_[i] : more_[i - kInline]; }
        size_t operator[](size_t i) const noexcept { return i < kInline ? inline_[i] : more_[i - kInline]; }

    private:
        static constexpr size_t kInline = 8;
        size_t inline_[kInline] = {};
        size_t count_ = 0;
        std::vector<size_t> more_;
    };

    const Array& array_;
    unsigned maxDepth_;
    Sizes sizes_;
    size_t size_ = 0;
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
    // The same, written into a message the caller provides (for one on the caller's arena); out
    // is expected to be empty.
    void convertToProtobuf(const Array& array, ORVANE_Array& out) const;
    // The serialised message of convertToProtobuf, written without building the message.
    ArrayWireWriter wireWriter(const Array& array) const { return ArrayWireWriter(array, kMaxDepth); }
    // Takes the message over; throws MalformedArrayMessage for any inconsistency.
    Array convertFromProtobuf(std::unique_ptr<ORVANE_Array> message) const;
    // The same, reading a message the caller keeps (for one on the caller's arena).
    Array convertFromProtobuf(const ORVANE_Array& message) const;

    // The serialised ORVANE_Array, read straight from its bytes (which need outlive only the call):
    // the array, or the MalformedArrayMessage, that parsing the bytes into the message and
    // convertFromProtobuf give, and empty where protobuf's parser refuses the bytes.
    std::optional<Array> convertFromWire(const void* bytes, size_t size) const;
    // The serialised ORVANE_Result in the same way: empty where the parser refuses the bytes; the
    // outputs are decoded only when there is no error.
    std::optional<CallResult> convertResultFromWire(const void* bytes, size_t size) const;

    ArrayFactory& factory() const noexcept { return factory_; }

private:
    ArrayFactory& factory_;
    // Kept for the callers' sake; no conversion of this library reads them.
    [[maybe_unused]] bool dataFrameAware_;
    std::shared_ptr<DataFrameWriter> writer_;
    std::shared_ptr<DataFrameReader> reader_;
    [[maybe_unused]] OptimizedSparseFormat sparseFormat_;
};

}  // namespace brevant::orvanedata::protobuf
