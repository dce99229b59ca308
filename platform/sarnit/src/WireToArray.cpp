// ORVANE_Array bytes to Array, checked as they are read: numeric data is copied once, into its body.
#include <cstring>

#include "ArrayChecks.hpp"
#include "ArrayMessages.hpp"
#include "WireFields.hpp"
#include "WireMessages.hpp"

namespace brevant::orvanedata::protobuf::detail {

namespace {

// FieldWalker hands over varint and delimited fields alike, so the number alone is not enough: a
// known number sent with the other wire type must be passed over, as an unknown field would be.
bool isDelimited(const WireField& f, uint32_t number) noexcept {
    return f.number == number && f.wireType == wire::kDelimited;
}

// Entries of a repeated varint field in one occurrence, packed or not; a packed run must be whole.
size_t varintCount(const WireField& f) {
    // An unpacked entry is one varint that the walker has already read, so it counts as one. A
    // packed payload of the three bytes 05 80 01 holds two entries, 5 and 128.
    if (f.wireType == wire::kVarint) return 1;
    size_t n = 0;
    if (!countPackedVarints(f.payload, n)) refuseWire();
    return n;
}

// visit(value) for every entry of a repeated varint field, packed or not, in order; the packed
// runs were counted (and so checked) before.
template <typename Visit>
void forEachVarint(const MessageBytes& in, uint32_t number, Visit&& visit) {
    in.forEachField([&](const WireField& f) {
        if (f.number != number) return;
        if (f.wireType == wire::kVarint) {
            visit(f.varint);
        } else {
            // The packed loop stops quietly at a varint it cannot read. That loses nothing only
            // because varintCount or Fields::take has already refused such a run, so call this
            // only for fields that one of them has seen.
            wire::Reader packed(f.payload.data, f.payload.size);
            uint64_t value = 0;
            while (!packed.atEnd() && packed.varint(value)) visit(value);
        }
    });
}

// visit(payload) for every occurrence of a length-delimited field, in order.
template <typename Visit>
void forEachDelimited(const MessageBytes& in, uint32_t number, Visit&& visit) {
    in.forEachField([&](const WireField& f) {
        if (isDelimited(f, number)) visit(f.payload);
    });
}

// count is what a scan of the same bytes found, never a number the bytes claim.
template <typename T>
std::vector<T> readVarints(const MessageBytes& in, uint32_t number, size_t count) {
    // The reserve is exact, because count comes from a walk that counts entries by the same rule
    // as this one, so the vector does not regrow while it is filled.
    std::vector<T> values;
    values.reserve(count);
    forEachVarint(in, number, [&](uint64_t v) { values.push_back(static_cast<T>(v)); });
    return values;
}

// Each occurrence is copied into its own string, so the result does not depend on the message
// bytes. An occurrence with no bytes still adds an empty string, which keeps the number of texts
// equal to the count.
std::vector<std::string> readTexts(const MessageBytes& in, uint32_t number, size_t count) {
    std::vector<std::string> texts;
    texts.reserve(count);
    forEachDelimited(in, number, [&](Span s) { texts.push_back(textOf(s)); });
    return texts;
}

// The last name of a Property, empty when it has none.
Span propertyName(const MessageBytes& property) {
    // Each later name overwrites the earlier one, as the parser does for a scalar field. The span
    // points into the message bytes, so it may be used only while they live.
    Span name;
    property.forEachField([&](const WireField& f) {
        if (isDelimited(f, kPropertyName)) name = f.payload;
    });
    return name;
}

}  // namespace

// What one walk over an ORVANE_Array's fields tells: its scalars (the last occurrence wins, as in
// the parser) and how many entries each repeated field holds.
struct WireToArray::Fields {
    // The zero defaults stand for absent fields: an array without a type field reads as type 0,
    // and one without data or a class name keeps an empty span with a null pointer.
    int32_t type = 0;
    size_t dims = 0;
    // Only the first two dimensions are kept, while dims counts them all. For 2, 3, 4 this holds
    // {2, 3} with dims at 3, and read() then has to walk the bytes again for the full list.
    uint64_t firstDims[2] = {0, 0};
    Span data;
    Span className;
    size_t strings = 0, elements = 0, fieldNames = 0, externalDims = 0, arrayProperties = 0, objects = 0,
           handleIds = 0, enumNames = 0, sparse = 0;

    explicit Fields(const MessageBytes& in) {
        in.forEachField([this](const WireField& f) { take(f); });
    }

    // Called once for each field in wire order. Each counter must follow the same wire type rule
    // as the later walk that fetches the entries, since the readers check these counts and then
    // index by position without a further bounds check.
    [[gnu::always_inline]] void take(const WireField& f) {
        const bool delimited = f.wireType == wire::kDelimited;
        switch (f.number) {
            case kType:
                // The value is cut to its low 32 bits and then taken as signed, as protobuf does
                // for 32-bit fields. A negative number travels as a ten-byte varint, so
                // 0xFFFFFFFFFFFFFFFF becomes -1.
                if (!delimited) type = static_cast<int32_t>(static_cast<uint32_t>(f.varint));
                break;
            case kDims:
                if (!delimited) {
                    addDim(f.varint);
                } else {
                    // Packed and unpacked dimensions can be mixed in one message and append in
                    // order: a packed run of 2 and 3 followed by a single varint 4 gives 2, 3, 4.
                    // Unlike the other varint fields, the values are looked at here while being
                    // counted, so the run is checked in the same loop.
                    wire::Reader packed(f.payload.data, f.payload.size);
                    uint64_t value = 0;
                    while (!packed.atEnd()) {
                        if (!packed.varint(value)) refuseWire();
                        addDim(value);
                    }
                }
                break;
            case kData: if (delimited) data = f.payload; break;
            // Adding the bool counts one for a length-delimited occurrence and nothing for a
            // varint under the same number, which matches what forEachDelimited visits later.
            case kStrings: strings += delimited; break;
            case kElements: elements += delimited; break;
            case kFieldNames: fieldNames += delimited; break;
            case kClassName: if (delimited) className = f.payload; break;
            // varintCount throws on a packed run that ends inside a varint, so the count also
            // vouches for the bytes that readVarints goes over afterwards.
            case kExternalDims: externalDims += varintCount(f); break;
            case kArrayProperties: arrayProperties += delimited; break;
            case kObjects: objects += delimited; break;
            case kHandleIds: handleIds += varintCount(f); break;
            case kEnumNames: enumNames += delimited; break;
            case kSparse: sparse += delimited; break;
            default: break;
        }
    }

    // Nested messages of every field: most arrays hold none.
    size_t messages() const noexcept { return strings + elements + arrayProperties + objects + sparse; }

    void addDim(uint64_t value) noexcept {
        // Past the second dimension only the counter moves, so a long list cannot write outside
        // firstDims.
        if (dims < 2) firstDims[dims] = value;
        ++dims;
    }
};

// The nested messages a form does not decode, which the parser parses all the same.
void WireToArray::checkUnread(const MessageBytes& in, const Fields& f, Form form) const {
    // Each flag means that the messages are there and this form's reader will not open them. A
    // field the form does decode is left out, because its reader checks the bytes on the way.
    const bool strings = f.strings > 0 && form != Form::Strings;
    const bool elements = f.elements > 0 && form != Form::Cell && form != Form::Struct;
    const bool objects = (f.arrayProperties > 0 || f.objects > 0) && form != Form::ValueObject;
    const bool sparse = f.sparse > 0 && form != Form::Sparse;
    // With nothing left to check, the second walk over the fields is saved.
    if (!strings && !elements && !objects && !sparse) return;
    in.forEachField([&](const WireField& field) {
        if (field.wireType != wire::kDelimited) return;
        switch (field.number) {
            case kStrings: if (strings) checkUnreadMessage(in, field.payload, WireMessage::Text); break;
            case kElements: if (elements) checkUnreadMessage(in, field.payload, WireMessage::Array); break;
            case kArrayProperties: if (objects) checkUnreadMessage(in, field.payload, WireMessage::Property); break;
            case kObjects: if (objects) checkUnreadMessage(in, field.payload, WireMessage::ObjectElement); break;
            case kSparse: if (sparse) checkUnreadMessage(in, field.payload, WireMessage::Sparse); break;
            default: break;
        }
    });
}

// One walk gathers scalars and counts, the type picks the form, and the form's reader then walks
// again for its own fields. Two limits apply side by side: depth counts nested arrays up from 0
// against maxDepth_, while the nesting budget inside in counts every message level down.
Array WireToArray::read(const MessageBytes& in, unsigned depth) const {
    checkDepth(depth, maxDepth_);
    const Fields f(in);
    const Form form = formOf(f.type);
    if (form == Form::Unknown) refuseKind(f.type);
    if (f.messages() != 0) checkUnread(in, f, form);
    // This comes after checkUnread, so malformed messages nested in an empty array are still
    // refused although nothing of them is kept.
    if (form == Form::Empty) return Array();

    // The cast must follow the refusal of Form::Unknown, since f.type is whatever number the bytes
    // gave.
    const auto kind = static_cast<ArrayType>(f.type);
    if (form == Form::Flat && f.dims == 2) {
        // Rows by columns, as nearly every flat array: made without a dimensions vector.
        const size_t numel = elementCount(f.firstDims, 2, "the element count");
        const size_t bytes = checkFlatData(kind, numel, f.data.data, f.data.size);
        Array out(impl::ArrayImpl::createUninitialized(kind, f.firstDims[0], f.firstDims[1]));
        // The body starts out uninitialised and this copy fills it. The guard matters for empty
        // arrays: without a data field the source pointer is null, which memcpy must not be given
        // even for zero bytes.
        if (bytes != 0) std::memcpy(out.mutableImpl()->data(), f.data.data, bytes);
        return out;
    }
    // Up to two dimensions were kept by the first walk.
    const std::vector<uint64_t> wireDims = f.dims <= 2 ? std::vector<uint64_t>(f.firstDims, f.firstDims + f.dims)
                                                       : readVarints<uint64_t>(in, kDims, f.dims);
    // The product is taken over the dimensions as sent, before normaliseDims is given them, and
    // this same numel is what each form's entry count is compared with.
    const size_t numel = elementCount(wireDims.data(), wireDims.size(), "the element count");
    std::vector<size_t> dims = impl::ArrayImpl::normaliseDims(std::vector<size_t>(wireDims.begin(), wireDims.end()));
    switch (form) {
        case Form::Flat: {
            const size_t bytes = checkFlatData(kind, numel, f.data.data, f.data.size);
            Array out(impl::ArrayImpl::createUninitialized(kind, std::move(dims)));
            if (bytes != 0) std::memcpy(out.mutableImpl()->data(), f.data.data, bytes);
            return out;
        }
        case Form::Strings: return readStrings(in, f, std::move(dims), numel);
        case Form::Cell: return readCell(in, f, std::move(dims), numel, depth);
        case Form::Struct: return readStruct(in, f, std::move(dims), numel, depth);
        case Form::ValueObject: return readValueObject(in, f, std::move(dims), numel, depth);
        case Form::Handles: return readHandles(in, f, std::move(dims), numel);
        case Form::Enumeration: return readEnumeration(in, f, std::move(dims), numel);
        case Form::Sparse: return readSparse(in, kind, std::move(dims));
        case Form::Opaque: return Array(impl::ArrayImpl::create(kind, std::move(dims)));
        default: break;
    }
    // Reached only through the default case. Unknown and Empty were dealt with above, so this
    // catches a form that has no case in the switch.
    refuseKind(f.type);
}

Array WireToArray::readStrings(const MessageBytes& in, const Fields& f, std::vector<size_t> dims,
                               size_t numel) const {
    expectCount(f.strings, numel, "strings");
    Array out(impl::ArrayImpl::create(ArrayType::ORVANE_STRING, std::move(dims)));
    auto& strings = out.mutableImpl()->strings();
    // i advances for each text, with or without units, so later strings keep their places.
    // expectCount has already compared the number of texts with numel.
    size_t i = 0;
    forEachDelimited(in, kStrings, [&](Span text) {
        bool present = false;
        Span units;
        in.child(text).forEachField([&](const WireField& t) {
            if (isDelimited(t, kTextUnits)) {
                present = true;
                units = t.payload;
            }
        });
        // A text without units leaves the element as create() made it, while one whose units field
        // is there but empty still goes through readUnits. If the field is repeated, the last one
        // counts.
        if (present) strings[i] = readUnits(units.data, units.size);
        ++i;
    });
    return out;
}

Array WireToArray::readCell(const MessageBytes& in, const Fields& f, std::vector<size_t> dims, size_t numel,
                            unsigned depth) const {
    expectCount(f.elements, numel, "elements");
    // Gathered first and handed over whole, so no element starts as a share of a placeholder.
    std::vector<Array> cells;
    cells.reserve(numel);
    // in.child takes one level from the parser's nesting budget and depth + 1 one from the
    // decoder's, so recursion ends at whichever limit is met first.
    forEachDelimited(in, kElements, [&](Span element) { cells.push_back(read(in.child(element), depth + 1)); });
    return Array(impl::ArrayImpl::createCell(std::move(dims), std::move(cells)));
}

Array WireToArray::readStruct(const MessageBytes& in, const Fields& f, std::vector<size_t> dims, size_t numel,
                              unsigned depth) const {
    // The count first: names that can have no values are refused before they are gathered.
    const size_t values = checkedProduct(numel, f.fieldNames, "the struct value count");
    // Every element needs a value for each field: 2 elements with 3 field names call for 6 entries
    // in the elements field.
    expectCount(f.elements, values, "elements");
    std::vector<std::string> names = readTexts(in, kFieldNames, f.fieldNames);
    checkFieldNames(names);
    Array out(impl::ArrayImpl::createStruct(std::move(dims), std::move(names)));
    auto& fieldValues = out.mutableImpl()->fieldValues();
    size_t i = 0;
    // Values are stored in wire order. The index stays in range because the count of entries was
    // compared with the same product that sizes the struct.
    forEachDelimited(in, kElements, [&](Span value) { fieldValues[i++] = read(in.child(value), depth + 1); });
    return out;
}

Array WireToArray::readValueObject(const MessageBytes& in, const Fields& f, std::vector<size_t> dims,
                                   size_t numel, unsigned depth) const {
    // Names and values take separate passes over the same bytes: the class information needs the
    // complete name lists before the array can be created, and the property values are written
    // into that array.
    expectCount(f.objects, numel, "objects");
    std::vector<size_t> external;
    if (f.externalDims > 0) {
        const std::vector<uint64_t> wire = readVarints<uint64_t>(in, kExternalDims, f.externalDims);
        (void)elementCount(wire.data(), wire.size(), "the external element count");
        external = impl::ArrayImpl::normaliseDims(std::vector<size_t>(wire.begin(), wire.end()));
    }

    NameCollector arrayNames, elementNames;
    forEachDelimited(in, kArrayProperties, [&](Span p) { arrayNames.add(viewOf(propertyName(in.child(p)))); });
    forEachDelimited(in, kObjects, [&](Span object) {
        const MessageBytes element = in.child(object);
        forEachDelimited(element, kObjectProperties,
                         [&](Span p) { elementNames.add(viewOf(propertyName(element.child(p)))); });
    });
    auto cls = ::brevant::orvanedata::detail::IntrusivePtr<impl::ClassInfoImpl>::adopt(
        new impl::ClassInfoImpl(textOf(f.className), arrayNames.take(), elementNames.take()));

    // cls is passed without a move, because the loop below may still need it to create objects.
    Array out(impl::ArrayImpl::createValueObject(std::move(dims), cls));
    impl::ArrayImpl& body = *out.mutableImpl();
    if (!external.empty()) body.externalDims() = std::move(external);
    readProperties(in, kArrayProperties, body.arrayProperties(), depth);
    auto& objects = body.objects();
    size_t i = 0;
    forEachDelimited(in, kObjects, [&](Span element) {
        auto& object = objects[i++];
        // An object shared with other elements gets its own before its properties are written.
        if (!object || object->useCount() != 1)
            object = ::brevant::orvanedata::detail::IntrusivePtr<impl::ObjectImpl>::adopt(
                impl::ObjectImpl::createValue(cls));
        // depth goes on unchanged, since an object element is a message but not an array;
        // readProperties adds the one level for each value it reads.
        readProperties(in.child(element), kObjectProperties, object->properties(), depth);
    });
    return out;
}

void WireToArray::readProperties(const MessageBytes& list, uint32_t field, impl::PropertyList& out,
                                 unsigned depth) const {
    PropertyNameCheck names;  // views into the bytes, which outlive the check
    forEachDelimited(list, field, [&](Span bytes) {
        const MessageBytes property = list.child(bytes);
        Span name;
        MessageBytes value = MessageBytes::mergedChildOf(property);  // every occurrence, merged
        property.forEachField([&](const WireField& p) {
            if (isDelimited(p, kPropertyName)) name = p.payload;
            else if (isDelimited(p, kPropertyValue)) value.add(p.payload);
        });
        // The name is checked before its value is decoded, so a refused name is reported ahead of
        // anything wrong inside the value.
        names.add(viewOf(name));
        // A property without a value field leaves value empty, and read() then sees an array with
        // no fields at all, that is type 0 and no dimensions.
        out.set(textOf(name), read(value, depth + 1));
    });
}

Array WireToArray::readHandles(const MessageBytes& in, const Fields& f, std::vector<size_t> dims,
                               size_t numel) const {
    expectCount(f.handleIds, numel, "handle_ids");
    return Array(impl::ArrayImpl::createHandleRefs(std::move(dims), textOf(f.className),
                                                   readVarints<uint64_t>(in, kHandleIds, f.handleIds)));
}

Array WireToArray::readEnumeration(const MessageBytes& in, const Fields& f, std::vector<size_t> dims,
                                   size_t numel) const {
    expectCount(f.enumNames, numel, "enum_names");
    return Array(impl::ArrayImpl::createEnum(std::move(dims), textOf(f.className),
                                             readTexts(in, kEnumNames, f.enumNames)));
}

Array WireToArray::readSparse(const MessageBytes& in, ArrayType kind, std::vector<size_t> dims) const {
    // Must come before the next line, which indexes dims[0] and dims[1].
    checkSparseDims(dims);
    const size_t rows = dims[0], cols = dims[1];
    MessageBytes sparse = MessageBytes::mergedChildOf(in);  // every occurrence, merged
    forEachDelimited(in, kSparse, [&](Span s) { sparse.add(s); });
    size_t rowCount = 0, startCount = 0;
    Span data;
    sparse.forEachField([&](const WireField& f) {
        if (f.number == kRowIndices) rowCount += varintCount(f);
        else if (f.number == kColumnStarts) startCount += varintCount(f);
        else if (isDelimited(f, kSparseData)) data = f.payload;
    });
    // Both run lengths are known from the walk above, so a wrong number of column starts is
    // refused before any index is copied.
    checkColumnStartCount(startCount, cols);

    impl::SparseData layout;
    layout.rowIndices = readVarints<uint64_t>(sparse, kRowIndices, rowCount);
    layout.columnStarts = readVarints<uint64_t>(sparse, kColumnStarts, startCount);
    // The layout is checked against the data still lying in the message, and the values are copied
    // only once it has passed.
    checkSparseLayout(kind, rows, cols, layout.rowIndices.data(), layout.rowIndices.size(),
                      layout.columnStarts.data(), data.size, data.data);
    layout.data.assign(data.data, data.data + data.size);
    return Array(impl::ArrayImpl::createSparse(kind, std::move(dims), std::move(layout)));
}

}  // namespace brevant::orvanedata::protobuf::detail
