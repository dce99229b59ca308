// Array to the bytes of its ORVANE_Array message, written directly: one pass measures, one writes.
#include "ArrayMessages.hpp"

#include <cstring>

#include <sarnit/SerializationContext.hpp>
#include <sarnit/WireFormat.hpp>

#include "WireFields.hpp"

namespace brevant::orvanedata::protobuf {

namespace {

using namespace detail;  // the forms and the field numbers
using wire::kDelimited;
using wire::kVarint;
using wire::putVarint;
using wire::varintSize;

constexpr uint8_t tag(unsigned field, wire::WireType type) { return static_cast<uint8_t>(wire::makeTag(field, type)); }
// A protobuf tag is the field number times 8 plus the wire type, stored as a varint with seven
// bits to a byte. Field 15 with type 2 gives 122 and fits one byte; field 16 gives 130 and needs
// two. The cast in tag relies on this, and so does delimitedSize, which measures every field with
// the tag of kSparse.
static_assert(kSparse < 16, "every tag written here takes one byte");

// A length-delimited field of `payload` bytes, tag and length included.
size_t delimitedSize(size_t payload) noexcept { return wire::delimitedSize(kSparse, payload); }

// Bytes fields without presence are left out when empty, as the generated code does.
size_t bytesFieldSize(size_t length) noexcept { return length == 0 ? 0 : delimitedSize(length); }

// Writes the field even when it is empty, as repeated entries and present but empty texts need.
// The copy is skipped at length 0 because memcpy must not be given a null pointer, which an empty
// container may hand out.
uint8_t* putBytes(unsigned field, const void* data, size_t length, uint8_t* out) noexcept {
    *out++ = tag(field, kDelimited);
    out = putVarint(length, out);
    if (length != 0) std::memcpy(out, data, length);
    return out + length;
}

// Pairs with bytesFieldSize: both leave out an empty field, and they have to agree or the
// enclosing length would be wrong.
uint8_t* putBytesField(unsigned field, const void* data, size_t length, uint8_t* out) noexcept {
    return length == 0 ? out : putBytes(field, data, length, out);
}

// Sums the varint lengths without tag or length prefix: the values 1 and 300 take 1 and 2 bytes,
// so the payload is 3.
template <typename Values>
size_t packedPayload(const Values& values) noexcept {
    size_t n = 0;
    for (auto v : values) n += varintSize(static_cast<uint64_t>(v));
    return n;
}

// For the values 1 and 300 this is 5: one byte of tag, one of length and three of payload. An
// empty list takes no bytes.
template <typename Values>
size_t packedSize(const Values& values) noexcept {
    return values.empty() ? 0 : delimitedSize(packedPayload(values));
}

// Goes through the values twice, once for the length prefix and once to write them. It must
// produce exactly the number of bytes packedSize reported.
template <typename Values>
uint8_t* putPacked(unsigned field, const Values& values, uint8_t* out) noexcept {
    if (values.empty()) return out;
    *out++ = tag(field, kDelimited);
    out = putVarint(packedPayload(values), out);
    for (auto v : values) out = putVarint(static_cast<uint64_t>(v), out);
    return out;
}

// The payload of one Text message, without the tag and length of its entry in the strings field. A
// missing string gives 0 and an empty one 2, its inner tag and zero length. "ab" gives 6: those
// two bytes and four of units.
size_t textSize(const optional<std::u16string>& text) noexcept {
    return text ? delimitedSize(text->size() * sizeof(char16_t)) : 0;
}

// Used both to measure and as the length prefix while writing, so it has to match the three fields
// that write puts into the Sparse message.
size_t sparseSize(const impl::SparseData& sparse) noexcept {
    return packedSize(sparse.rowIndices) + packedSize(sparse.columnStarts) + bytesFieldSize(sparse.data.size());
}

}  // namespace

// Measuring happens here, so an array that is too deep or of an unknown kind throws before a
// single byte is written. The array must stay unchanged until write has run, as the recorded sizes
// describe it as it is now.
ArrayWireWriter::ArrayWireWriter(const Array& array, unsigned maxDepth) : array_(array), maxDepth_(maxDepth) {
    size_ = measure(array, 0);
}

// Returns the length of the message body, without the tag and length around it. On the way it
// records in sizes_ the lengths that write will need, in the order write will ask for them.
size_t ArrayWireWriter::measure(const Array& array, unsigned depth) {
    const impl::ArrayImpl* body = array.getImpl();
    if (body == nullptr) return 0;  // every field at its default: type 0
    // The depth is enforced in this pass; write recurses without a check of its own.
    if (depth > maxDepth_) throw MalformedArrayMessage("arrays nested deeper than the limit");

    const auto kind = static_cast<int32_t>(body->kind());
    // Type 0 is the default and is left out. A 2 by 3 array of kind 25 starts with 6 bytes: two
    // for the type, then tag, length and two dimensions.
    size_t size = (kind != 0 ? 1 + varintSize(static_cast<uint64_t>(static_cast<int64_t>(kind))) : 0) +
                  packedSize(body->dims());
    switch (formOf(kind)) {
        case Form::Empty:
        case Form::Opaque:
            break;
        case Form::Flat:
            size += bytesFieldSize(body->dataSize());
            break;
        case Form::Strings:
            // Text lengths get no slot in sizes_, as they are cheap to work out again when
            // written.
            for (const auto& s : body->strings()) size += delimitedSize(textSize(s));
            break;
        case Form::Cell:
            for (const Array& cell : body->cells()) size += delimitedSize(measureNested(cell, depth + 1));
            break;
        case Form::Struct:
            // Only the nested values take slots here; field names do not. Whichever order the
            // fields have, the values must be visited in the same sequence as in write.
            for (const Array& value : body->fieldValues()) size += delimitedSize(measureNested(value, depth + 1));
            for (const std::string& name : body->fieldNames()) size += delimitedSize(name.size());
            break;
        case Form::ValueObject: {
            size += bytesFieldSize(body->className().size()) + packedSize(body->externalDims());
            size += measureProperties(body->arrayProperties(), depth);
            for (const auto& object : body->objects()) {
                // The element's size is needed before its properties are written.
                const size_t slot = reserveSlot();
                // A null object counts as an empty element but keeps its slot, since write reads
                // one for each object.
                const size_t element = object ? measureProperties(object->properties(), depth) : 0;
                sizes_[slot] = element;
                size += delimitedSize(element);
            }
            break;
        }
        case Form::Handles:
            size += bytesFieldSize(body->className().size()) + packedSize(body->handleIds());
            break;
        case Form::Enumeration:
            size += bytesFieldSize(body->className().size());
            for (const std::string& name : body->enumNames()) size += delimitedSize(name.size());
            break;
        case Form::Sparse:
            // The Sparse message is counted even when its three fields are empty, and then takes
            // two bytes. write puts it out under the same rule.
            size += delimitedSize(sparseSize(body->sparse()));
            break;
        case Form::Unknown:
            throw MalformedArrayMessage("cannot write array type " + std::to_string(kind));
    }
    return size;
}

size_t ArrayWireWriter::reserveSlot() {
    // The index is handed out rather than a reference, because measuring the contents adds further
    // slots before this one is filled.
    return sizes_.add();
}

// Takes the slot before going down, so a parent's length stands ahead of those of its children.
// For a cell holding A and C, with B inside A, the slots are A, B, C, which is the order in which
// putNested reads them.
size_t ArrayWireWriter::measureNested(const Array& array, unsigned depth) {
    const size_t slot = reserveSlot();
    const size_t size = measure(array, depth);
    sizes_[slot] = size;
    return size;
}

// Each property is a message of its own: its size is kept for writing its length.
size_t ArrayWireWriter::measureProperties(const impl::PropertyList& list, unsigned depth) {
    size_t size = 0;
    for (const auto& entry : list.entries()) {
        const size_t slot = reserveSlot();
        // An empty name is left out, but the value is counted even when it has no body: its tag
        // and a zero length take two bytes.
        const size_t property = bytesFieldSize(entry.first.size()) + delimitedSize(measureNested(entry.second, depth + 1));
        sizes_[slot] = property;
        size += delimitedSize(property);
    }
    return size;
}

// Starts again from the first slot on each call, so the same bytes can be written more than once.
// Nothing here tests for the end of the buffer: `out` must have room for size_ bytes.
uint8_t* ArrayWireWriter::write(uint8_t* out) const {
    size_t next = 0;
    return write(array_, out, next);
}

uint8_t* ArrayWireWriter::putNested(unsigned field, const Array& array, uint8_t* out, size_t& next) const {
    *out++ = tag(field, kDelimited);
    // The slot is consumed before the recursion, which then reads the slots of the array's own
    // children.
    out = putVarint(sizes_[next++], out);
    return write(array, out, next);
}

// Mirrors measure case by case and returns the position just past the last byte written. A change
// to the fields or their conditions in one of the two has to be made in the other, or the length
// prefixes no longer fit the content.
uint8_t* ArrayWireWriter::write(const Array& array, uint8_t* out, size_t& next) const {
    const impl::ArrayImpl* body = array.getImpl();
    // No bytes at all, matching the 0 that measure returned. An enclosing field has already
    // written a zero length.
    if (body == nullptr) return out;

    const auto kind = static_cast<int32_t>(body->kind());
    if (kind != 0) {
        *out++ = tag(kType, kVarint);
        out = putVarint(static_cast<uint64_t>(static_cast<int64_t>(kind)), out);
    }
    out = putPacked(kDims, body->dims(), out);
    switch (formOf(kind)) {
        case Form::Empty:
        case Form::Opaque:
        case Form::Unknown:  // refused while measuring
            break;
        case Form::Flat:
            out = putBytesField(kData, body->data(), body->dataSize(), out);
            break;
        case Form::Strings:
            for (const auto& s : body->strings()) {
                *out++ = tag(kStrings, kDelimited);
                out = putVarint(textSize(s), out);
                // Uses putBytes rather than putBytesField, so that an empty string still shows its
                // tag and is read back as present.
                if (s) out = putBytes(kTextUnits, s->data(), s->size() * sizeof(char16_t), out);
            }
            break;
        case Form::Cell:
            for (const Array& cell : body->cells()) out = putNested(kElements, cell, out, next);
            break;
        case Form::Struct:
            for (const Array& value : body->fieldValues()) out = putNested(kElements, value, out, next);
            // Empty names are written too, because the reader multiplies the number of names by
            // the number of elements.
            for (const std::string& name : body->fieldNames()) out = putBytes(kFieldNames, name.data(), name.size(), out);
            break;
        case Form::ValueObject: {
            const std::string& className = body->className();
            out = putBytesField(kClassName, className.data(), className.size(), out);
            out = putPacked(kExternalDims, body->externalDims(), out);
            out = putProperties(kArrayProperties, body->arrayProperties(), out, next);
            for (const auto& object : body->objects()) {
                *out++ = tag(kObjects, kDelimited);
                // One slot is read for each object, null or not, in step with measure; skipping it
                // would shift the lengths of all that follows.
                out = putVarint(sizes_[next++], out);
                if (object) out = putProperties(kObjectProperties, object->properties(), out, next);
            }
            break;
        }
        case Form::Handles: {
            const std::string& className = body->className();
            out = putBytesField(kClassName, className.data(), className.size(), out);
            out = putPacked(kHandleIds, body->handleIds(), out);
            break;
        }
        case Form::Enumeration: {
            const std::string& className = body->className();
            out = putBytesField(kClassName, className.data(), className.size(), out);
            for (const std::string& name : body->enumNames()) out = putBytes(kEnumNames, name.data(), name.size(), out);
            break;
        }
        case Form::Sparse: {
            const impl::SparseData& sparse = body->sparse();
            *out++ = tag(kSparse, kDelimited);
            out = putVarint(sparseSize(sparse), out);
            out = putPacked(kRowIndices, sparse.rowIndices, out);
            out = putPacked(kColumnStarts, sparse.columnStarts, out);
            out = putBytesField(kSparseData, sparse.data.data(), sparse.data.size(), out);
            break;
        }
    }
    return out;
}

// For each property two slots are used, first the length of the Property message and then, in
// putNested, that of its value. measureProperties reserves them in this order.
uint8_t* ArrayWireWriter::putProperties(unsigned field, const impl::PropertyList& list, uint8_t* out,
                                        size_t& next) const {
    for (const auto& [name, value] : list.entries()) {
        *out++ = tag(field, kDelimited);
        out = putVarint(sizes_[next++], out);
        out = putBytesField(kPropertyName, name.data(), name.size(), out);
        out = putNested(kPropertyValue, value, out, next);
    }
    return out;
}

}  // namespace brevant::orvanedata::protobuf
