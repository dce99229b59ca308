// ORVANE_Array to Array: every count and length is checked against the dimensions before allocating.
#include "ArrayMessages.hpp"

#include <cstring>

#include <sarnit/SerializationContext.hpp>

#include "ArrayChecks.hpp"

namespace brevant::orvanedata::protobuf::detail {

namespace {

using U64Field = ::google::protobuf::RepeatedField<uint64_t>;
// Dimensions in normalised form, together with the element count worked out from the wire's own
// values.
struct Shape {
    std::vector<size_t> dims;
    size_t numel;
};

// The product is checked on the wire's numbers before the dimensions are normalised and before
// anything of that size is allocated.
Shape readShape(const U64Field& wire, const char* what) {
    std::vector<size_t> dims(wire.begin(), wire.end());
    const size_t numel = elementCount(wire.data(), static_cast<size_t>(wire.size()), what);
    return {impl::ArrayImpl::normaliseDims(std::move(dims)), numel};
}

}  // namespace

// Settles the depth and the kind first, then the shape, and leaves the contents to the reader for
// the form. The message is untrusted input, so each reader compares the number of entries with the
// element count before it allocates or indexes by it.
Array MessageToArray::read(const ORVANE_Array& in, unsigned depth) const {
    checkDepth(depth, maxDepth_);
    const int32_t type = in.type();
    const Form form = formOf(type);
    if (form == Form::Unknown) refuseKind(type);
    // Returns before the dimensions are looked at, so other fields in a message of type 0 have no
    // effect. This is also what an array without a body is written as.
    if (form == Form::Empty) return Array();

    const auto kind = static_cast<ArrayType>(type);
    if (form == Form::Flat && in.dims_size() == 2) {
        // Rows by columns, the shape of nearly every flat array (and of every scalar): made
        // without a dimensions vector.
        const size_t numel = elementCount(in.dims().data(), 2, "the element count");
        // The length is checked before the array is created: its memory starts uninitialised, and
        // the copy has to cover all of it.
        const size_t bytes = checkFlatData(in, kind, numel);
        return fillFlat(Array(impl::ArrayImpl::createUninitialized(kind, in.dims(0), in.dims(1))), in, bytes);
    }
    Shape shape = readShape(in.dims(), "the element count");
    // numel is a plain number and stays valid when dims is moved out in the same call.
    switch (form) {
        case Form::Flat: return readFlat(in, kind, std::move(shape.dims), shape.numel);
        case Form::Strings: return readStrings(in, std::move(shape.dims), shape.numel);
        case Form::Cell: return readCell(in, std::move(shape.dims), shape.numel, depth);
        case Form::Struct: return readStruct(in, std::move(shape.dims), shape.numel, depth);
        case Form::ValueObject: return readValueObject(in, std::move(shape.dims), shape.numel, depth);
        case Form::Handles: return readHandles(in, std::move(shape.dims), shape.numel);
        case Form::Enumeration: return readEnumeration(in, std::move(shape.dims), shape.numel);
        case Form::Sparse: return readSparse(in, kind, std::move(shape.dims));
        case Form::Opaque: return Array(impl::ArrayImpl::create(kind, std::move(shape.dims)));
        default: break;
    }
    // No form gets here: Empty and Unknown are dealt with above, and the switch returns for all
    // the others.
    refuseKind(type);
}

// Serves flat arrays whose dimension count is not two. The steps are those of the short path in
// read, with a dimensions vector.
Array MessageToArray::readFlat(const ORVANE_Array& in, ArrayType kind, std::vector<size_t> dims,
                               size_t numel) const {
    const size_t bytes = checkFlatData(in, kind, numel);
    return fillFlat(Array(impl::ArrayImpl::createUninitialized(kind, std::move(dims))), in, bytes);
}

// The byte count of the data of numel elements of kind, once the data is found to hold just that.
size_t MessageToArray::checkFlatData(const ORVANE_Array& in, ArrayType kind, size_t numel) {
    // The qualifier reaches the free function of the same name, which this member would otherwise
    // hide.
    return detail::checkFlatData(kind, numel, in.data().data(), in.data().size());
}

Array MessageToArray::fillFlat(Array out, const ORVANE_Array& in, size_t bytes) {
    // An empty array skips the copy, since its data pointer may be null and memcpy must not be
    // given one.
    if (bytes != 0) std::memcpy(out.mutableImpl()->data(), in.data().data(), bytes);
    return out;
}

Array MessageToArray::readStrings(const ORVANE_Array& in, std::vector<size_t> dims, size_t numel) const {
    // With the count equal to numel, each index in the loop below is in range for both the message
    // and the array.
    expectCount(static_cast<size_t>(in.strings_size()), numel, "strings");
    Array out(impl::ArrayImpl::create(ArrayType::ORVANE_STRING, std::move(dims)));
    auto& strings = out.mutableImpl()->strings();
    for (size_t i = 0; i < numel; ++i) {
        const Text& text = in.strings(static_cast<int>(i));
        // Text without units leaves the element as create made it, so a missing string is not
        // turned into an empty one.
        if (text.has_utf16le()) strings[i] = readUnits(text.utf16le().data(), text.utf16le().size());
    }
    return out;
}

Array MessageToArray::readCell(const ORVANE_Array& in, std::vector<size_t> dims, size_t numel,
                               unsigned depth) const {
    expectCount(static_cast<size_t>(in.elements_size()), numel, "elements");
    // Gathered first and handed over whole, so no element starts as a share of a placeholder.
    std::vector<Array> cells;
    // Reserved after the count check, so the allocation is bounded by the entries the message
    // really holds and not by the dimensions it claims.
    cells.reserve(numel);
    for (size_t i = 0; i < numel; ++i) cells.push_back(read(in.elements(static_cast<int>(i)), depth + 1));
    return Array(impl::ArrayImpl::createCell(std::move(dims), std::move(cells)));
}

Array MessageToArray::readStruct(const ORVANE_Array& in, std::vector<size_t> dims, size_t numel,
                                 unsigned depth) const {
    // The count first: names that can have no values are refused before they are gathered.
    const size_t values = checkedProduct(numel, static_cast<size_t>(in.field_names_size()), "the struct value count");
    // Two elements with three field names need six entries. With no names the product is 0, and a
    // message that still carries values is refused.
    expectCount(static_cast<size_t>(in.elements_size()), values, "elements");
    std::vector<std::string> names(in.field_names().begin(), in.field_names().end());
    // Checked while the names are still a local list, before they are moved into the new struct.
    checkFieldNames(names);
    Array out(impl::ArrayImpl::createStruct(std::move(dims), std::move(names)));
    auto& fieldValues = out.mutableImpl()->fieldValues();
    // Entries are taken in wire order by the same index the writer used, each one level deeper
    // than the struct.
    for (size_t i = 0; i < values; ++i) fieldValues[i] = read(in.elements(static_cast<int>(i)), depth + 1);
    return out;
}

// The class description has to exist before the array and its objects, so the names are gathered
// in a first pass over the message and the values decoded in a second.
Array MessageToArray::readValueObject(const ORVANE_Array& in, std::vector<size_t> dims, size_t numel,
                                      unsigned depth) const {
    expectCount(static_cast<size_t>(in.objects_size()), numel, "objects");
    std::vector<size_t> external;
    // An absent list leaves the external dimensions as createValueObject set them.
    if (in.external_dims_size() > 0) external = readShape(in.external_dims(), "the external element count").dims;

    // One class serves the whole array, so the element names are collected from every object and
    // not just the first.
    NameCollector arrayNames, elementNames;
    for (const Property& p : in.array_properties()) arrayNames.add(p.name());
    for (const ObjectElement& object : in.objects())
        for (const Property& p : object.properties()) elementNames.add(p.name());
    auto cls = ::brevant::orvanedata::detail::IntrusivePtr<impl::ClassInfoImpl>::adopt(
        new impl::ClassInfoImpl(in.class_name(), arrayNames.take(), elementNames.take()));

    Array out(impl::ArrayImpl::createValueObject(std::move(dims), cls));
    impl::ArrayImpl& body = *out.mutableImpl();
    if (!external.empty()) body.externalDims() = std::move(external);
    readProperties(in.array_properties(), body.arrayProperties(), depth);
    auto& objects = body.objects();
    // The index is in range for in.objects because the count was compared with numel above. An
    // element sent without properties gets an object too, just an empty one.
    for (size_t i = 0; i < numel; ++i) {
        auto& object = objects[i];
        // An object shared with other elements gets its own before its properties are written.
        if (!object || object->useCount() != 1)
            object = ::brevant::orvanedata::detail::IntrusivePtr<impl::ObjectImpl>::adopt(
                impl::ObjectImpl::createValue(cls));
        readProperties(in.objects(static_cast<int>(i)).properties(), object->properties(), depth);
    }
    return out;
}

// Names are checked one by one before their values are decoded, so a refused name costs no work on
// a nested array. The value counts as one level deeper, as in writeProperties.
void MessageToArray::readProperties(const ::google::protobuf::RepeatedPtrField<Property>& in,
                                    impl::PropertyList& out, unsigned depth) const {
    PropertyNameCheck names;
    for (const Property& p : in) {
        names.add(p.name());
        out.set(p.name(), read(p.value(), depth + 1));
    }
}

Array MessageToArray::readHandles(const ORVANE_Array& in, std::vector<size_t> dims, size_t numel) const {
    // The ids are taken as they stand; what is checked here is that there is one for each element.
    expectCount(static_cast<size_t>(in.handle_ids_size()), numel, "handle_ids");
    std::vector<uint64_t> ids(in.handle_ids().begin(), in.handle_ids().end());
    return Array(impl::ArrayImpl::createHandleRefs(std::move(dims), in.class_name(), std::move(ids)));
}

Array MessageToArray::readEnumeration(const ORVANE_Array& in, std::vector<size_t> dims, size_t numel) const {
    // One name is needed for each element, so names that repeat are sent repeatedly.
    expectCount(static_cast<size_t>(in.enum_names_size()), numel, "enum_names");
    std::vector<std::string> names(in.enum_names().begin(), in.enum_names().end());
    return Array(impl::ArrayImpl::createEnum(std::move(dims), in.class_name(), std::move(names)));
}

// Takes no element count: the number of stored values comes from the row indices, not from rows
// times columns.
Array MessageToArray::readSparse(const ORVANE_Array& in, ArrayType kind, std::vector<size_t> dims) const {
    // Must come first, as the next line reads dims[0] and dims[1].
    checkSparseDims(dims);
    const size_t rows = dims[0], cols = dims[1];
    // When the field is absent, protobuf returns its default instance with empty lists, and the
    // checks below are run on those.
    const Sparse& wire = in.sparse();
    const auto& starts = wire.column_starts();
    const auto& rowIndices = wire.row_indices();
    // checkSparseLayout receives the column starts as a bare pointer without a length, so their
    // number has to be settled against the columns before that call.
    checkColumnStartCount(static_cast<size_t>(starts.size()), cols);
    checkSparseLayout(kind, rows, cols, rowIndices.data(), static_cast<size_t>(rowIndices.size()), starts.data(),
                      wire.data().size(), wire.data().data());

    // The lists are copied once the layout has been accepted, so a refused message costs no
    // allocation here.
    impl::SparseData sparse;
    sparse.rowIndices.assign(rowIndices.begin(), rowIndices.end());
    sparse.columnStarts.assign(starts.begin(), starts.end());
    sparse.data.assign(wire.data().begin(), wire.data().end());
    return Array(impl::ArrayImpl::createSparse(kind, std::move(dims), std::move(sparse)));
}

}  // namespace brevant::orvanedata::protobuf::detail
