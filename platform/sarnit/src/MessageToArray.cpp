// ORVANE_Array to Array: every count and length is checked against the dimensions before allocating.
#include "ArrayMessages.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include <sarnit/SerializationContext.hpp>

namespace brevant::orvanedata::protobuf::detail {

namespace {

using U64Field = ::google::protobuf::RepeatedField<uint64_t>;
using Malformed = MalformedArrayMessage;

static_assert(sizeof(size_t) == sizeof(uint64_t), "dimensions travel as 64-bit values");

std::string str(size_t n) { return std::to_string(n); }

size_t checkedProduct(size_t a, size_t b, const char* what) {
    size_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) throw Malformed(std::string(what) + " overflows");
    return r;
}

// The product of all dimensions. The non-zero ones must multiply without overflow even beside a zero,
// as the array library requires of every shape.
template <typename Dims>
size_t elementCount(const Dims& dims, const char* what) {
    size_t n = 1;
    bool zero = false;
    for (size_t d : dims) {
        if (d == 0) zero = true;
        else n = checkedProduct(n, d, what);
    }
    return zero ? 0 : n;
}

struct Shape {
    std::vector<size_t> dims;
    size_t numel;
};

Shape readShape(const U64Field& wire, const char* what) {
    std::vector<size_t> dims(wire.begin(), wire.end());
    const size_t numel = elementCount(dims, what);
    return {impl::ArrayImpl::normaliseDims(std::move(dims)), numel};
}

void expectCount(size_t actual, size_t expected, const char* what) {
    if (actual != expected)
        throw Malformed(std::string(what) + " holds " + str(actual) + " entries where the dimensions need " +
                        str(expected));
}

void expectBooleans(const std::string& bytes, const char* what) {
    if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) > 1; }))
        throw Malformed(std::string(what) + " holds a logical value other than 0 or 1");
}

std::u16string readUnits(const std::string& bytes) {
    if (bytes.size() % sizeof(char16_t) != 0) throw Malformed("a UTF-16LE text has an odd number of bytes");
    std::u16string text(bytes.size() / sizeof(char16_t), u'\0');
    if (!bytes.empty()) std::memcpy(text.data(), bytes.data(), bytes.size());
    return text;
}

// Ordered, duplicate-free names: the order is that of their first appearance.
class NameCollector {
public:
    void add(const std::string& name) {
        if (seen_.insert(name).second) names_.push_back(name);
    }
    std::vector<std::string> take() { return std::move(names_); }

private:
    std::unordered_set<std::string> seen_;
    std::vector<std::string> names_;
};

}  // namespace

Array MessageToArray::read(const ORVANE_Array& in, unsigned depth) const {
    if (depth > maxDepth_) throw Malformed("arrays nested deeper than " + str(maxDepth_) + " levels");
    const int32_t type = in.type();
    const Form form = formOf(type);
    if (form == Form::Unknown) throw Malformed("unknown array type " + std::to_string(type));
    if (form == Form::Empty) return Array();

    const auto kind = static_cast<ArrayType>(type);
    if (form == Form::Flat && in.dims_size() == 2) {
        // Rows by columns, the shape of nearly every flat array (and of every scalar): made
        // without a dimensions vector.
        const size_t numel = elementCount(in.dims(), "the element count");
        const size_t bytes = checkFlatData(in, kind, numel);
        return fillFlat(Array(impl::ArrayImpl::createUninitialized(kind, in.dims(0), in.dims(1))), in, bytes);
    }
    Shape shape = readShape(in.dims(), "the element count");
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
    throw Malformed("unknown array type " + std::to_string(type));
}

Array MessageToArray::readFlat(const ORVANE_Array& in, ArrayType kind, std::vector<size_t> dims,
                               size_t numel) const {
    const size_t bytes = checkFlatData(in, kind, numel);
    return fillFlat(Array(impl::ArrayImpl::createUninitialized(kind, std::move(dims))), in, bytes);
}

// The byte count of the data of numel elements of kind, once the data is found to hold just that.
size_t MessageToArray::checkFlatData(const ORVANE_Array& in, ArrayType kind, size_t numel) {
    const size_t bytes = checkedProduct(numel, impl::ArrayImpl::elementSizeOf(kind), "the data size");
    const std::string& data = in.data();
    if (data.size() != bytes)
        throw Malformed("data holds " + str(data.size()) + " bytes where the dimensions need " + str(bytes));
    if (kind == ArrayType::LOGICAL) expectBooleans(data, "data");
    return bytes;
}

Array MessageToArray::fillFlat(Array out, const ORVANE_Array& in, size_t bytes) {
    if (bytes != 0) std::memcpy(out.mutableImpl()->data(), in.data().data(), bytes);
    return out;
}

Array MessageToArray::readStrings(const ORVANE_Array& in, std::vector<size_t> dims, size_t numel) const {
    expectCount(static_cast<size_t>(in.strings_size()), numel, "strings");
    Array out(impl::ArrayImpl::create(ArrayType::ORVANE_STRING, std::move(dims)));
    auto& strings = out.mutableImpl()->strings();
    for (size_t i = 0; i < numel; ++i) {
        const Text& text = in.strings(static_cast<int>(i));
        if (text.has_utf16le()) strings[i] = readUnits(text.utf16le());
    }
    return out;
}

Array MessageToArray::readCell(const ORVANE_Array& in, std::vector<size_t> dims, size_t numel,
                               unsigned depth) const {
    expectCount(static_cast<size_t>(in.elements_size()), numel, "elements");
    // Gathered first and handed over whole, so no element starts as a share of a placeholder.
    std::vector<Array> cells;
    cells.reserve(numel);
    for (size_t i = 0; i < numel; ++i) cells.push_back(read(in.elements(static_cast<int>(i)), depth + 1));
    return Array(impl::ArrayImpl::createCell(std::move(dims), std::move(cells)));
}

Array MessageToArray::readStruct(const ORVANE_Array& in, std::vector<size_t> dims, size_t numel,
                                 unsigned depth) const {
    std::vector<std::string> names(in.field_names().begin(), in.field_names().end());
    std::unordered_set<std::string_view> seen;
    for (const std::string& name : names) {
        if (name.empty()) throw Malformed("a struct field name is empty");
        if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7f; }))
            throw Malformed("struct field name is not ASCII");
        if (!seen.insert(name).second) throw Malformed("struct field name \"" + name + "\" appears twice");
    }
    const size_t values = checkedProduct(numel, names.size(), "the struct value count");
    expectCount(static_cast<size_t>(in.elements_size()), values, "elements");
    Array out(impl::ArrayImpl::createStruct(std::move(dims), std::move(names)));
    auto& fieldValues = out.mutableImpl()->fieldValues();
    for (size_t i = 0; i < values; ++i) fieldValues[i] = read(in.elements(static_cast<int>(i)), depth + 1);
    return out;
}

Array MessageToArray::readValueObject(const ORVANE_Array& in, std::vector<size_t> dims, size_t numel,
                                      unsigned depth) const {
    expectCount(static_cast<size_t>(in.objects_size()), numel, "objects");
    std::vector<size_t> external;
    if (in.external_dims_size() > 0) external = readShape(in.external_dims(), "the external element count").dims;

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

void MessageToArray::readProperties(const ::google::protobuf::RepeatedPtrField<Property>& in,
                                    impl::PropertyList& out, unsigned depth) const {
    std::unordered_set<std::string_view> seen;
    for (const Property& p : in) {
        if (!seen.insert(p.name()).second) throw Malformed("property \"" + p.name() + "\" appears twice");
        out.set(p.name(), read(p.value(), depth + 1));
    }
}

Array MessageToArray::readHandles(const ORVANE_Array& in, std::vector<size_t> dims, size_t numel) const {
    expectCount(static_cast<size_t>(in.handle_ids_size()), numel, "handle_ids");
    std::vector<uint64_t> ids(in.handle_ids().begin(), in.handle_ids().end());
    return Array(impl::ArrayImpl::createHandleRefs(std::move(dims), in.class_name(), std::move(ids)));
}

Array MessageToArray::readEnumeration(const ORVANE_Array& in, std::vector<size_t> dims, size_t numel) const {
    expectCount(static_cast<size_t>(in.enum_names_size()), numel, "enum_names");
    std::vector<std::string> names(in.enum_names().begin(), in.enum_names().end());
    return Array(impl::ArrayImpl::createEnum(std::move(dims), in.class_name(), std::move(names)));
}

Array MessageToArray::readSparse(const ORVANE_Array& in, ArrayType kind, std::vector<size_t> dims) const {
    if (dims.size() != 2) throw Malformed("a sparse array needs exactly two dimensions");
    const size_t rows = dims[0], cols = dims[1];
    const Sparse& wire = in.sparse();
    const auto& starts = wire.column_starts();
    const auto& rowIndices = wire.row_indices();
    if (starts.empty() || static_cast<size_t>(starts.size()) - 1 != cols)
        throw Malformed("column_starts holds " + str(static_cast<size_t>(starts.size())) + " entries for " +
                        str(cols) + " columns");
    const size_t nnz = static_cast<size_t>(rowIndices.size());
    if (starts[0] != 0 || starts[starts.size() - 1] != nnz)
        throw Malformed("column_starts does not span the " + str(nnz) + " row indices");
    for (size_t c = 0; c < cols; ++c) {
        const uint64_t begin = starts[static_cast<int>(c)], end = starts[static_cast<int>(c + 1)];
        if (end < begin || end > nnz) throw Malformed("column_starts is not ascending");
        for (uint64_t k = begin; k < end; ++k) {
            const uint64_t row = rowIndices[static_cast<int>(k)];
            if (row >= rows) throw Malformed("a row index lies outside the rows");
            if (k > begin && row <= rowIndices[static_cast<int>(k - 1)])
                throw Malformed("row indices within a column are not strictly ascending");
        }
    }
    const size_t bytes = checkedProduct(nnz, sparseValueSize(kind), "the sparse data size");
    if (wire.data().size() != bytes)
        throw Malformed("sparse data holds " + str(wire.data().size()) + " bytes where " + str(nnz) +
                        " non-zeros need " + str(bytes));
    if (kind == ArrayType::SPARSE_LOGICAL) expectBooleans(wire.data(), "sparse data");

    impl::SparseData sparse;
    sparse.rowIndices.assign(rowIndices.begin(), rowIndices.end());
    sparse.columnStarts.assign(starts.begin(), starts.end());
    sparse.data.assign(wire.data().begin(), wire.data().end());
    return Array(impl::ArrayImpl::createSparse(kind, std::move(dims), std::move(sparse)));
}

}  // namespace brevant::orvanedata::protobuf::detail
