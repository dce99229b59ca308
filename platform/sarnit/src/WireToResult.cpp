// ORVANE_Result bytes to their content: the error's fields with their presence, or the outputs.
#include "WireFields.hpp"
#include "WireMessages.hpp"

namespace brevant::orvanedata::protobuf::detail {

namespace {

// String fields are UTF-8, or the parser refuses the message.
std::string utf8Text(Span bytes) {
    if (!isUtf8(bytes)) refuseWire();
    return textOf(bytes);
}

CallStackFrame readFrame(const MessageBytes& in) {
    CallStackFrame frame;
    in.forEachField([&](const WireField& f) {
        if (f.wireType == wire::kVarint) {
            // Cut to the low 32 bits and read as signed, as for the array type. A frame without
            // this field keeps the default line of CallStackFrame.
            if (f.number == kFrameLine) frame.line = static_cast<int32_t>(static_cast<uint32_t>(f.varint));
        } else if (f.number == kFrameFile) {
            frame.file = utf8Text(f.payload);
        } else if (f.number == kFrameName) {
            frame.name = utf8Text(f.payload);
        }
    });
    return frame;
}

// in may hold several merged payloads: the last message, identifier or report wins, while stack
// frames from all of them append in order.
CallError readError(const MessageBytes& in) {
    CallError error;
    in.forEachField([&](const WireField& f) {
        if (f.wireType != wire::kDelimited) return;
        switch (f.number) {
            case kErrorMessage: error.message = utf8Text(f.payload); break;
            case kErrorIdentifier: error.identifier = utf8Text(f.payload); break;
            // child() refuses the input when no nesting is left for the frame.
            case kErrorStack: error.stack.push_back(readFrame(in.child(f.payload))); break;
            case kErrorReport: error.report = utf8Text(f.payload); break;
            default: break;
        }
    });
    return error;
}

bool isOutput(const WireField& f) noexcept { return f.wireType == wire::kDelimited && f.number == kResultOutputs; }

}  // namespace

CallResult readCallResult(Span bytes, unsigned maxDepth) {
    // The result is the outermost message, so it starts with the parser's full nesting allowance.
    const MessageBytes result(bytes, wire::kRecursionLimit);
    MessageBytes error = MessageBytes::mergedChildOf(result);  // every occurrence, merged
    size_t outputs = 0;
    result.forEachField([&](const WireField& f) {
        if (isOutput(f)) ++outputs;
        else if (f.wireType == wire::kDelimited && f.number == kResultError) error.add(f.payload);
    });

    CallResult content;
    if (!error.empty()) {
        // The outputs are not decoded, but the parser parses them all the same.
        result.forEachField([&](const WireField& f) {
            if (isOutput(f)) checkUnreadMessage(result, f.payload, WireMessage::Array);
        });
        // An error field with no bytes still counts as an occurrence, so it leads here too and
        // gives an error with default fields.
        content.error = readError(error);
        return content;
    }
    content.outputs.reserve(outputs);
    const WireToArray arrays(maxDepth);
    result.forEachField([&](const WireField& f) {
        // Each output starts its own array depth at 0, while child() has already taken one level
        // of message nesting for the result around it.
        if (isOutput(f)) content.outputs.push_back(arrays.read(result.child(f.payload), 0));
    });
    return content;
}

}  // namespace brevant::orvanedata::protobuf::detail
