// Writes ORVANE_Params from argument arrays and reads ORVANE_Result into output arrays or an error.
#include "module/ODAPBConverter.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include <google/protobuf/stubs/logging.h>

#include "ORVANEParams.pb.h"
#include "ORVANEResult.pb.h"
#include "arraymodel/ArrayModel.hpp"
#include "module/ErrorMessages.hpp"
#include "module/PythonUtil.hpp"

namespace ovs::client::orvanedata::protobuf {

namespace {

namespace od = brevant::orvanedata;
namespace common = brevant::protobuf::common;
namespace msg = PythonOrvaneDataArray::detail;

ODAPBConverter makeConverter(std::shared_ptr<google::protobuf::Message> message) {
    return ODAPBConverter(ODAPBConverter::Context{std::move(message)},
                          std::make_shared<ODAPBConverter::Factory>());
}

// Standard error, not Python's sys.stderr: the report is for whoever runs the process.
void writeDecodeReport(const char* what) {
    std::fprintf(stderr, "%s\n%s\n", msg::text::DecodeReportHeader[0], what);
    std::fflush(stderr);
}

std::string stackText(const common::ORVANE_Error& error) {
    std::string text;
    for (const common::ORVANE_Error::Stack_Frame& frame : error.stack()) {
        text += "Error in => file: ";
        text += frame.file();
        text += ", function name: ";
        text += frame.name();
        text += ", at line: ";
        text += std::to_string(frame.line());
        text += '\n';
    }
    return text;
}

od::Array errorStruct(od::ArrayFactory& factory, const common::ORVANE_Error& error) {
    od::StructArray result =
        factory.createStructArray({1, 1}, {"message", "identifier", "stack_as_str"});
    std::string message = error.message();
    stripNonAscii(message);
    std::string stack = stackText(error);
    stripNonAscii(stack);
    // The identifier keeps its bytes: a non-ASCII one fails the decode rather than changing.
    std::optional<od::Array> identifier;
    if (error.has_identifier()) identifier = factory.createScalar(error.identifier());

    // Indexing extends a reference's path, so every field starts from a fresh one.
    result[0]["message"] = factory.createCharArray(message);
    if (identifier) result[0]["identifier"] = *identifier;
    result[0]["stack_as_str"] = factory.createCharArray(stack);
    return result;
}

od::Array outputCell(od::ArrayFactory& factory, common::ORVANE_Result& result,
                     const od::protobuf::SerializationContext& serialization) {
    std::vector<od::Array> outputs;
    outputs.reserve(static_cast<size_t>(result.lhs_size()));
    for (od::protobuf::ORVANE_Array& output : *result.mutable_lhs()) {
        // The message is not used again, so its contents move to the decoder instead of a copy.
        auto owned = std::make_unique<od::protobuf::ORVANE_Array>();
        owned->Swap(&output);
        outputs.push_back(serialization.convertFromProtobuf(std::move(owned)));
    }
    return factory.createCellArray({1, outputs.size()}, outputs);
}

}  // namespace

ODAPBConverter::Factory::Factory()
    : serialization(arrayFactory, false, nullptr, nullptr,
                    static_cast<od::protobuf::OptimizedSparseFormat>(1)) {}

void stripNonAscii(std::string& text) {
    text.erase(std::remove_if(text.begin(), text.end(),
                              [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; }),
               text.end());
}

namespace {

// The parameters message of a call; throws what the array message library throws.
std::shared_ptr<common::ORVANE_Params> paramsMessage(const od::Array& args, long nargout) {
    auto params = std::make_shared<common::ORVANE_Params>();
    const ODAPBConverter converter = makeConverter(params);
    // The field holds 32 bits; callers have checked the range.
    params->set_nargout(static_cast<int32_t>(static_cast<uint32_t>(nargout)));

    const od::TypedArray<od::Array> cell(args);
    params->mutable_rhs()->Reserve(static_cast<int>(cell.getNumberOfElements()));
    for (auto it = cell.cbegin(); it != cell.cend(); ++it) {
        const od::Array element = *it;
        params->mutable_rhs()->AddAllocated(converter.factory().serialization.convertToProtobuf(element));
    }
    return params;
}

[[noreturn]] void refuseSerialization() { throw std::runtime_error("Unable to serialize the parameters message"); }

void raiseCaught() {
    try {
        throw;
    } catch (const std::exception& error) {
        PythonOrvaneDataArray::setPythonErrorStr(PyExc_ValueError, error.what());
    } catch (...) {
        PythonOrvaneDataArray::setPythonErrorStr(PyExc_ValueError, msg::formatMessage(msg::text::UnknownException));
    }
}

}  // namespace

std::optional<std::string> oda2protobuf(const od::Array& args, long nargout) {
    try {
        const std::shared_ptr<common::ORVANE_Params> params = paramsMessage(args, nargout);
        std::string bytes;
        if (!params->SerializeToString(&bytes)) refuseSerialization();
        return bytes;
    } catch (...) {
        raiseCaught();
    }
    return std::nullopt;
}

PyObject* oda2protobufBytes(const od::Array& args, long nargout) {
    try {
        const std::shared_ptr<common::ORVANE_Params> params = paramsMessage(args, nargout);
        const size_t size = params->ByteSizeLong();
        if (size > static_cast<size_t>(INT_MAX)) refuseSerialization();
        PythonUtil::PyObjectWithGuard bytes = PythonUtil::PyObjectWithGuard::steal(
            PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size)));
        if (!bytes) return nullptr;
        auto* out = reinterpret_cast<uint8_t*>(PyBytes_AS_STRING(bytes.get()));
        // The sizes were just computed, so the message is written once, straight into the result.
        if (params->SerializeWithCachedSizesToArray(out) != out + size) refuseSerialization();
        return bytes.release();
    } catch (...) {
        raiseCaught();
    }
    return nullptr;
}

std::optional<od::Array> protobuf2oda(const char* bytes, size_t size) {
    try {
        od::standalone::ClientArrayFactory factory;
        auto result = std::make_shared<common::ORVANE_Result>();
        const ODAPBConverter converter = makeConverter(result);
        // A message the parser rejects is reported (once, by us rather than by protobuf's own
        // log), never decoded from what it left behind.
        bool parsed = false;
        if (size <= static_cast<size_t>(INT_MAX)) {
            const google::protobuf::LogSilencer quietParser;
            parsed = result->ParseFromArray(bytes, static_cast<int>(size));
        }
        if (!parsed) throw std::runtime_error(msg::formatMessage(msg::text::ResultNotParsed));
        if (result->has_error()) return errorStruct(factory, result->error());
        return outputCell(factory, *result, converter.factory().serialization);
    } catch (const std::exception& error) {
        writeDecodeReport(error.what());
        PythonOrvaneDataArray::setPythonErrorStr(PyExc_ValueError, error.what());
    } catch (...) {
        writeDecodeReport(msg::text::DecodeReportUnknown[0]);
        PythonOrvaneDataArray::setPythonErrorStr(PyExc_ValueError,
                                                 msg::formatMessage(msg::text::UnknownException));
    }
    return std::nullopt;
}

std::optional<od::Array> protobuf2oda(const std::string& bytes) {
    return protobuf2oda(bytes.data(), bytes.size());
}

}  // namespace ovs::client::orvanedata::protobuf
