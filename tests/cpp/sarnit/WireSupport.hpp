// The parser's route and the wire reader as comparable outcomes, and builders of hand-made wire bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <google/protobuf/stubs/logging.h>

#include "ContextSupport.hpp"
#include "ORVANEResult.pb.h"
#include "SampleArrays.hpp"
#include "WireMutator.hpp"

namespace sarnit_test {

namespace common = brevant::protobuf::common;

// What a route made of some bytes.
struct Outcome {
    // Refused means the bytes were not accepted as a message, Failed that decoding threw. Refused
    // is the default kind, so the routes below report a refusal with a plain `return {}`.
    enum Kind { Refused, Failed, Decoded };
    Kind kind = Refused;
    std::string what;                     // Failed: the exception's text
    std::vector<Array> arrays;            // Decoded: the array, or the outputs of a result
    std::optional<pb::CallError> error;   // Decoded: the error of a result
};

inline const char* kindName(Outcome::Kind k) {
    return k == Outcome::Refused ? "refused" : k == Outcome::Failed ? "failed" : "decoded";
}

// The text is kept because difference() compares it: two routes that both throw still disagree if
// their messages are not the same.
inline Outcome failed(const std::exception& e) {
    Outcome o;
    o.kind = Outcome::Failed;
    o.what = e.what();
    return o;
}

inline Outcome decoded(std::vector<Array> arrays) {
    Outcome o;
    o.kind = Outcome::Decoded;
    o.arrays = std::move(arrays);
    return o;
}

inline Outcome parsedArray(const std::string& bytes) {
    pb::ORVANE_Array m;
    // The parse stands outside the try block, so Failed here can only come from the conversion of
    // a message that did parse.
    if (!m.ParseFromString(bytes)) return {};
    try {
        return decoded({context().convertFromProtobuf(m)});
    } catch (const std::exception& e) {
        return failed(e);
    }
}

inline Outcome wireArray(const std::string& bytes) {
    try {
        // An empty optional is the reader's refusal, while an exception is a failure. The two must
        // stay apart to match the two steps of parsedArray().
        std::optional<Array> a = context().convertFromWire(bytes.data(), bytes.size());
        return a ? decoded({std::move(*a)}) : Outcome{};
    } catch (const std::exception& e) {
        return failed(e);
    }
}

inline pb::CallError errorOf(const common::ORVANE_Error& e) {
    pb::CallError out;
    // Only fields that are present get copied. An absent one leaves the member as CallError
    // constructs it.
    if (e.has_message()) out.message = e.message();
    if (e.has_identifier()) out.identifier = e.identifier();
    if (e.has_report()) out.report = e.report();
    for (const auto& f : e.stack()) {
        pb::CallStackFrame frame;
        if (f.has_file()) frame.file = f.file();
        if (f.has_name()) frame.name = f.name();
        if (f.has_line()) frame.line = f.line();
        out.stack.push_back(frame);
    }
    return out;
}

// What the bridge did before the wire reader: parse, then the error, or every output decoded.
inline Outcome parsedResult(const std::string& bytes) {
    common::ORVANE_Result r;
    if (!r.ParseFromString(bytes)) return {};
    // An error wins over the outputs: lhs is not decoded at all then, so a bad output beside an
    // error gives Decoded with no arrays, not Failed.
    if (r.has_error()) {
        Outcome o = decoded({});
        o.error = errorOf(r.error());
        return o;
    }
    try {
        std::vector<Array> outputs;
        // Outputs are decoded in order, and the first one that throws turns the whole result into
        // Failed, dropping those already decoded.
        for (const auto& output : r.lhs()) outputs.push_back(context().convertFromProtobuf(output));
        return decoded(std::move(outputs));
    } catch (const std::exception& e) {
        return failed(e);
    }
}

inline Outcome wireResult(const std::string& bytes) {
    try {
        std::optional<pb::CallResult> r = context().convertResultFromWire(bytes.data(), bytes.size());
        if (!r) return {};
        Outcome o = decoded(std::move(r->outputs));
        // Outputs and error are both passed on as read. If the reader returned outputs beside an
        // error, difference() would report the counts, since parsedResult() gives none in that
        // case.
        o.error = std::move(r->error);
        return o;
    } catch (const std::exception& e) {
        return failed(e);
    }
}

// The serialised form catches what equality lets pass (NaN payloads, the sign of zero).
inline std::string bytesOf(const Array& a) {
    const pb::ArrayWireWriter writer = context().wireWriter(a);
    // write() receives only a pointer, so the buffer must have its full size() beforehand.
    std::string out(writer.size(), '\0');
    writer.write(reinterpret_cast<uint8_t*>(out.data()));
    return out;
}

// The property names that value objects declare, which neither equality nor the bytes show.
inline void describeClasses(const Array& a, std::string& out) {
    const auto* body = a.getImpl();
    if (body == nullptr) return;
    switch (body->kind()) {
        case ArrayType::CELL:
            // Containers add no text of their own. They are walked only to reach value objects
            // nested at any depth.
            for (const Array& c : body->cells()) describeClasses(c, out);
            break;
        case ArrayType::STRUCT:
            for (const Array& v : body->fieldValues()) describeClasses(v, out);
            break;
        case ArrayType::VALUE_OBJECT: {
            const auto& cls = *body->classInfo();
            // A class P with array property a and element properties x and y gives "P(a,|x,y,)".
            // The bar keeps a name that moved from one list to the other from going unnoticed.
            out += cls.className() + "(";
            for (const auto& n : cls.arrayProperties()) out += n + ",";
            out += "|";
            for (const auto& n : cls.elementProperties()) out += n + ",";
            out += ")";
            for (const auto& [name, value] : body->arrayProperties().entries()) describeClasses(value, out);
            for (const auto& object : body->objects())
                for (const auto& [name, value] : object->properties().entries()) describeClasses(value, out);
            break;
        }
        default:
            break;
    }
}

inline bool sameContent(const Array& a, const Array& b) { return a == b && bytesOf(a) == bytesOf(b); }

// Both decoders also agree on what the value objects' classes declare.
inline bool sameArray(const Array& a, const Array& b) {
    // Names are gathered only once the content agrees. The texts follow the walk order, so the
    // same classes met in another order count as different.
    if (!sameContent(a, b)) return false;
    std::string x, y;
    describeClasses(a, x);
    describeClasses(b, y);
    return x == y;
}

inline bool sameFrames(const std::vector<pb::CallStackFrame>& a, const std::vector<pb::CallStackFrame>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].file != b[i].file || a[i].name != b[i].name || a[i].line != b[i].line) return false;
    return true;
}

// Empty when the two outcomes agree, else what differs.
inline std::string difference(const Outcome& parsed, const Outcome& wire) {
    // The kind comes first because the other members only carry meaning for a given kind. Two
    // refusals pass every check below, as all their members are empty.
    if (parsed.kind != wire.kind)
        return std::string("the parser route ") + kindName(parsed.kind) + (parsed.what.empty() ? "" : " (" + parsed.what + ")") +
               ", the wire reader " + kindName(wire.kind) + (wire.what.empty() ? "" : " (" + wire.what + ")");
    if (parsed.what != wire.what) return "texts differ: \"" + parsed.what + "\" and \"" + wire.what + "\"";
    if (parsed.arrays.size() != wire.arrays.size()) return "output counts differ";
    for (size_t i = 0; i < parsed.arrays.size(); ++i)
        if (!sameArray(parsed.arrays[i], wire.arrays[i])) return "array " + std::to_string(i) + " differs";
    // Presence must be compared before the dereferences below, which need both errors to exist.
    if (parsed.error.has_value() != wire.error.has_value()) return "one has an error, the other not";
    if (parsed.error) {
        const pb::CallError &p = *parsed.error, &w = *wire.error;
        if (p.message != w.message || p.identifier != w.identifier || p.report != w.report ||
            !sameFrames(p.stack, w.stack))
            return "the errors differ";
    }
    return "";
}

inline std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The unsigned type keeps bytes from 0x80 up from giving a negative index. Byte 0x3a gives 3
    // and 10, so "3a". Only the first 400 bytes are shown.
    for (unsigned char c : bytes.substr(0, 400)) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return bytes.size() > 400 ? out + "..." : out;
}

// Both entry points on the same bytes: as one array, and as a result.
inline std::string compareRoutes(const std::string& bytes) {
    // Bytes that are no array are still a fair test: both routes refusing them counts as
    // agreement. A difference found here ends the comparison before the result routes run.
    std::string d = difference(parsedArray(bytes), wireArray(bytes));
    if (!d.empty()) return "as ORVANE_Array: " + d;
    d = difference(parsedResult(bytes), wireResult(bytes));
    if (!d.empty()) return "as ORVANE_Result: " + d;
    return "";
}

// Hand-made wire bytes.
namespace wirebytes {
using mutation::varint;
// The shift binds before the or: field 3 with type 2 is 24 | 2 = 26, the single byte 1a. From
// field 16 on the tag takes two bytes.
inline std::string tag(uint32_t field, uint32_t type) { return varint(field << 3 | type); }
inline std::string num(uint32_t field, uint64_t v) { return tag(field, 0) + varint(v); }
inline std::string sub(uint32_t field, const std::string& payload) {
    // The prefix counts payload bytes, not items: sub(1, "ab") gives 0a 02 61 62.
    return tag(field, 2) + varint(payload.size()) + payload;
}
// packed(2, {1, 300}) gives 12 03 01 ac 02, as 300 takes two bytes. An empty list still writes the
// field, with length 0.
inline std::string packed(uint32_t field, std::vector<uint64_t> values) {
    std::string payload;
    for (uint64_t v : values) payload += varint(v);
    return sub(field, payload);
}
inline std::string doubles(std::vector<double> values) {
    std::string out(values.size() * sizeof(double), '\0');
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    // The doubles are copied in the machine's own byte order.
    if (!values.empty()) std::memcpy(out.data(), values.data(), out.size());
    return out;
}
// A 1-by-n double array.
inline std::string row(std::vector<double> values) {
    // Two values give 08 04, then 12 02 01 02 for the dimensions, then 1a 10 and 16 bytes of data,
    // 24 bytes in all.
    return num(1, 4) + packed(2, {1, values.size()}) + sub(3, doubles(values));
}
// Each output becomes its own occurrence of field 1, in the order given. No outputs give an empty
// string.
inline std::string result(const std::vector<std::string>& outputs) {
    std::string out;
    for (const std::string& o : outputs) out += sub(1, o);
    return out;
}
}  // namespace wirebytes

}  // namespace sarnit_test
