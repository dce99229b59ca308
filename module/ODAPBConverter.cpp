// Writes ORVANE_Params from argument arrays and reads ORVANE_Result into output arrays or an error.
#include "module/ODAPBConverter.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include <sarnit/WireFormat.hpp>

#include "ORVANEParams.pb.h"
#include "arraymodel/ArrayModel.hpp"
#include "module/support/ErrorBoundary.hpp"
#include "module/support/ErrorMessages.hpp"
#include "module/support/HugePages.hpp"
#include "module/support/MessageLimits.hpp"
#include "module/support/PythonUtil.hpp"

namespace ovs::client::orvanedata::protobuf {

namespace {

namespace od = brevant::orvanedata;
namespace common = brevant::protobuf::common;
namespace msg = PythonOrvaneDataArray::detail;
namespace wire = brevant::orvanedata::protobuf::wire;

// Standard error, not Python's sys.stderr: the report is for whoever runs the process.
void writeDecodeReport(const char* what) {
    std::fprintf(stderr, "%s\n%s\n", msg::text::DecodeReportHeader[0], what);
    std::fflush(stderr);
}

// An exception of no known kind has no text to show: its report is the one line alone.
void writeUnknownDecodeReport() {
    std::fprintf(stderr, "%s\n", msg::text::DecodeReportUnknown[0]);
    std::fflush(stderr);
}

std::string stackText(const od::protobuf::CallError& error) {
    std::string text;
    for (const od::protobuf::CallStackFrame& frame : error.stack) {
        text += "Error in => file: ";
        text += frame.file.value_or("");
        text += ", function name: ";
        text += frame.name.value_or("");
        text += ", at line: ";
        text += std::to_string(frame.line.value_or(0));
        text += '\n';
    }
    return text;
}

od::Array errorStruct(od::ArrayFactory& factory, const od::protobuf::CallError& error) {
    od::StructArray result =
        factory.createStructArray({1, 1}, {"message", "identifier", "stack_as_str"});
    std::string message = error.message.value_or("");
    stripNonAscii(message);
    std::string stack = stackText(error);
    stripNonAscii(stack);
    // The identifier keeps its bytes: a non-ASCII one fails the decode rather than changing.
    std::optional<od::Array> identifier;
    if (error.identifier) identifier = factory.createScalar(*error.identifier);

    // Indexing extends a reference's path, so every field starts from a fresh one.
    result[0]["message"] = factory.createCharArray(message);
    if (identifier) result[0]["identifier"] = *identifier;
    result[0]["stack_as_str"] = factory.createCharArray(stack);
    return result;
}

od::Array outputCell(od::ArrayFactory& factory, std::vector<od::Array> outputs) {
    const size_t count = outputs.size();
    return factory.createCellFromElements({1, count}, std::move(outputs));
}

}  // namespace

// The engine's tables travel as the value objects of this module's own converters, so the context
// needs no data-frame hooks and is not asked to look for frames.
constexpr bool kNotDataFrameAware = false;

ODAPBConverter::Factory::Factory()
    : serialization(arrayFactory, kNotDataFrameAware, nullptr, nullptr,
                    od::protobuf::OptimizedSparseFormat::CompressedColumn) {}

void stripNonAscii(std::string& text) {
    text.erase(std::remove_if(text.begin(), text.end(),
                              [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; }),
               text.end());
}

void refuseSerialization() {
    throw std::runtime_error(msg::formatMessage(msg::text::ParamsNotSerialized));
}

namespace {

constexpr uint32_t kNargout = common::ORVANE_Params::kNargoutFieldNumber;
constexpr uint32_t kArgument = common::ORVANE_Params::kRhsFieldNumber;

}  // namespace

// A negative int32 is written sign-extended, as the generated code does.
ParamsLayout::ParamsLayout(long nargout) noexcept
    : nargout_(static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(nargout))))) {}

size_t ParamsLayout::headerSize() const noexcept { return wire::tagSize(kNargout) + wire::varintSize(nargout_); }

uint8_t* ParamsLayout::putHeader(uint8_t* out) const noexcept {
    out = wire::putTag(kNargout, wire::kVarint, out);
    return wire::putVarint(nargout_, out);
}

size_t ParamsLayout::argumentSize(size_t message) noexcept { return wire::delimitedSize(kArgument, message); }

uint8_t* ParamsLayout::putArgumentPrefix(size_t message, uint8_t* out) noexcept {
    out = wire::putTag(kArgument, wire::kDelimited, out);
    return wire::putVarint(message, out);
}

PythonUtil::PyObjectWithGuard newMessageBytes(size_t size, uint8_t*& first) {
    PythonUtil::PyObjectWithGuard made =
        PythonUtil::PyObjectWithGuard::steal(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size)));
    first = made ? reinterpret_cast<uint8_t*>(PyBytes_AsString(made.get())) : nullptr;
    // A large message is written once, front to back, into memory the system has just handed out.
    if (first != nullptr) PythonUtil::adviseHugePages(first, size);
    return made;
}

namespace {

// The bytes of the parameters message, written straight from the argument arrays as ORVANE_Params
// serialises: field 1 the output count (always present), then field 2 once per argument. No
// message tree is built, so a long argument list costs its bytes and little more.
class ParamsWriter {
public:
    ParamsWriter(const od::Array& args, long nargout) : layout_(nargout) {
        const std::vector<od::Array>& elements = od::raw::cellElements(args);
        arguments_.reserve(elements.size());
        size_ = layout_.headerSize();
        for (const od::Array& element : elements) {
            arguments_.emplace_back(element, od::protobuf::SerializationContext::kMaxDepth);
            size_ += ParamsLayout::argumentSize(arguments_.back().size());
        }
    }

    size_t size() const noexcept { return size_; }

    uint8_t* write(uint8_t* out) const {
        out = layout_.putHeader(out);
        for (const od::protobuf::ArrayWireWriter& argument : arguments_) {
            out = ParamsLayout::putArgumentPrefix(argument.size(), out);
            out = argument.write(out);
        }
        return out;
    }

private:
    ParamsLayout layout_;
    std::vector<od::protobuf::ArrayWireWriter> arguments_;
    size_t size_ = 0;
};

// Writes the message into storage of its exact size obtained from allocate(size), which gives
// the first byte (or null, having raised).
template <typename Allocate>
auto writeParams(const od::Array& args, long nargout, Allocate&& allocate) {
    const ParamsWriter writer(args, nargout);
    if (writer.size() > msg::kMaxMessageBytes) refuseSerialization();
    auto target = allocate(writer.size());
    if (target.first == nullptr) return std::move(target.second);
    if (writer.write(target.first) != target.first + writer.size()) refuseSerialization();
    return std::move(target.second);
}

}  // namespace

std::optional<std::string> oda2protobuf(const od::Array& args, long nargout) {
    try {
        return writeParams(args, nargout, [](size_t size) {
            std::optional<std::string> bytes(std::in_place, size, '\0');
            return std::make_pair(reinterpret_cast<uint8_t*>(bytes->data()), std::move(bytes));
        });
    } catch (...) {
        PythonUtil::raiseCurrentException();
    }
    return std::nullopt;
}

PyObject* oda2protobufBytes(const od::Array& args, long nargout) {
    try {
        PythonUtil::PyObjectWithGuard bytes = writeParams(args, nargout, [](size_t size) {
            uint8_t* first = nullptr;
            PythonUtil::PyObjectWithGuard made = newMessageBytes(size, first);
            return std::make_pair(first, std::move(made));
        });
        return bytes.release();
    } catch (...) {
        PythonUtil::raiseCurrentException();
    }
    return nullptr;
}

std::optional<od::Array> protobuf2oda(const char* bytes, size_t size) {
    try {
        // Stateless, and so made once for every call.
        static ODAPBConverter::Factory converter;
        od::ArrayFactory& factory = converter.arrayFactory;
        // Read straight from the bytes. A message that protobuf's parser would reject is
        // reported, never decoded from what a parse left behind.
        std::optional<od::protobuf::CallResult> result = converter.serialization.convertResultFromWire(bytes, size);
        if (!result) throw std::runtime_error(msg::formatMessage(msg::text::ResultNotParsed));
        if (result->error) return errorStruct(factory, *result->error);
        return outputCell(factory, std::move(result->outputs));
    } catch (...) {
        const std::optional<std::string> what = PythonUtil::currentExceptionText();
        if (what) {
            writeDecodeReport(what->c_str());
        } else {
            writeUnknownDecodeReport();
        }
        PythonUtil::raiseCurrentException();
    }
    return std::nullopt;
}

std::optional<od::Array> protobuf2oda(const std::string& bytes) {
    return protobuf2oda(bytes.data(), bytes.size());
}

}  // namespace ovs::client::orvanedata::protobuf
