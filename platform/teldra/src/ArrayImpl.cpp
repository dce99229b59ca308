// Array bodies: storage, creation, copying and deep comparison for every kind of the library.
#include "teldra/ArrayImpl.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <variant>

namespace brevant::orvanedata::impl {

namespace storage {

constexpr std::align_val_t kAlignment{16};

// Flat element bytes, 16-byte aligned so that complex and every numeric view of them is aligned.
// Up to kInline bytes (any scalar) live in the buffer itself, which saves an allocation per scalar.
// Never null, so that copies into an empty array stay valid.
class AlignedBuffer {
public:
    static constexpr size_t kInline = 16;

    explicit AlignedBuffer(size_t size)
        : size_(size),
          bytes_(size <= kInline ? inline_ : static_cast<unsigned char*>(::operator new(size, kAlignment))) {}
    AlignedBuffer(const AlignedBuffer& other) : AlignedBuffer(other.size_) {
        if (size_ != 0) std::memcpy(bytes_, other.bytes_, size_);
    }
    AlignedBuffer(AlignedBuffer&& other) noexcept : size_(other.size_), bytes_(other.bytes_) {
        if (other.isInline()) {
            bytes_ = inline_;
            std::memcpy(inline_, other.inline_, kInline);
        }
        other.size_ = 0;
        other.bytes_ = other.inline_;
    }
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(AlignedBuffer&&) = delete;
    ~AlignedBuffer() {
        if (!isInline()) ::operator delete(bytes_, kAlignment);
    }
    unsigned char* bytes() const noexcept { return bytes_; }
    size_t size() const noexcept { return size_; }

private:
    bool isInline() const noexcept { return bytes_ == inline_; }

    alignas(16) unsigned char inline_[kInline];
    size_t size_;
    unsigned char* bytes_;
};

struct OpaqueBody {};
struct FlatBody {
    explicit FlatBody(size_t size) : bytes(size) {}
    AlignedBuffer bytes;
};
struct StringBody {
    std::vector<optional<std::u16string>> values;
};
struct CellBody {
    std::vector<Array> values;
};
struct StructBody {
    std::vector<std::string> names;
    std::vector<Array> values;
};
struct ObjectBody {
    detail::IntrusivePtr<ClassInfoImpl> cls;
    std::vector<size_t> externalDims;
    PropertyList arrayProperties;
    std::vector<detail::IntrusivePtr<ObjectImpl>> objects;
};
struct HandleBody {
    std::string className;
    std::vector<uint64_t> ids;
};
struct EnumBody {
    std::string className;
    std::vector<std::string> names;
};
struct SparseBody {
    SparseData sparse;
};

using Variant = std::variant<OpaqueBody, FlatBody, StringBody, CellBody, StructBody, ObjectBody,
                             HandleBody, EnumBody, SparseBody>;

[[noreturn]] void failKind(ArrayType kind, const char* what) {
    throw LibraryError("An array of kind " + std::to_string(static_cast<int32_t>(kind)) +
                       " has no " + what + ".");
}

template <typename Body>
Body& bodyOf(Variant& v, ArrayType kind, const char* what) {
    if (auto* body = std::get_if<Body>(&v)) return *body;
    failKind(kind, what);
}

template <typename Body>
const Body& bodyOf(const Variant& v, ArrayType kind, const char* what) {
    if (auto* body = std::get_if<Body>(&v)) return *body;
    failKind(kind, what);
}

size_t checkedProduct(size_t a, size_t b, const char* what) {
    if (a != 0 && b > std::numeric_limits<size_t>::max() / a)
        throw LibraryError(std::string("The ") + what + " of the array is too large (overflow).");
    return a * b;
}

Array emptyDouble() { return Array(ArrayImpl::create(ArrayType::DOUBLE, {0, 0})); }

bool isFlatKind(ArrayType kind) { return ArrayImpl::elementSizeOf(kind) != 0; }

// Floating values compare by value with NaN equal to NaN; the bit patterns of NaNs do not matter.
template <typename F>
bool sameFloats(const unsigned char* a, const unsigned char* b, size_t bytes) {
    for (size_t off = 0; off < bytes; off += sizeof(F)) {
        F x, y;
        std::memcpy(&x, a + off, sizeof(F));
        std::memcpy(&y, b + off, sizeof(F));
        if (!(x == y || (std::isnan(x) && std::isnan(y)))) return false;
    }
    return true;
}

// Element bytes of a flat kind (the dense kind for sparse data).
bool sameElements(ArrayType kind, const unsigned char* a, const unsigned char* b, size_t bytes) {
    switch (kind) {
        case ArrayType::DOUBLE:
        case ArrayType::COMPLEX_DOUBLE:
            return sameFloats<double>(a, b, bytes);
        case ArrayType::SINGLE:
        case ArrayType::COMPLEX_SINGLE:
            return sameFloats<float>(a, b, bytes);
        case ArrayType::LOGICAL:
            for (size_t i = 0; i < bytes; ++i)
                if ((a[i] != 0) != (b[i] != 0)) return false;
            return true;
        default:
            return bytes == 0 || std::memcmp(a, b, bytes) == 0;
    }
}

ArrayType denseKindOf(ArrayType sparseKind) {
    switch (sparseKind) {
        case ArrayType::SPARSE_LOGICAL: return ArrayType::LOGICAL;
        case ArrayType::SPARSE_DOUBLE: return ArrayType::DOUBLE;
        case ArrayType::SPARSE_COMPLEX_DOUBLE: return ArrayType::COMPLEX_DOUBLE;
        case ArrayType::SPARSE_SINGLE: return ArrayType::SINGLE;
        case ArrayType::SPARSE_COMPLEX_SINGLE: return ArrayType::COMPLEX_SINGLE;
        default: return ArrayType::UNKNOWN;
    }
}

bool sameBody(const OpaqueBody&, const OpaqueBody&, ArrayType) { return true; }
bool sameBody(const FlatBody& a, const FlatBody& b, ArrayType kind) {
    return a.bytes.size() == b.bytes.size() &&
           sameElements(kind, a.bytes.bytes(), b.bytes.bytes(), a.bytes.size());
}
bool sameBody(const StringBody& a, const StringBody& b, ArrayType) { return a.values == b.values; }
bool sameBody(const CellBody& a, const CellBody& b, ArrayType) { return a.values == b.values; }
bool sameBody(const StructBody& a, const StructBody& b, ArrayType) {
    return a.names == b.names && a.values == b.values;
}
bool sameBody(const ObjectBody& a, const ObjectBody& b, ArrayType) {
    if (a.cls->className() != b.cls->className() || a.externalDims != b.externalDims ||
        !(a.arrayProperties == b.arrayProperties) || a.objects.size() != b.objects.size())
        return false;
    for (size_t i = 0; i < a.objects.size(); ++i)
        if (!a.objects[i]->equals(*b.objects[i])) return false;
    return true;
}
bool sameBody(const HandleBody& a, const HandleBody& b, ArrayType) {
    return a.className == b.className && a.ids == b.ids;
}
bool sameBody(const EnumBody& a, const EnumBody& b, ArrayType) {
    return a.className == b.className && a.names == b.names;
}
bool sameBody(const SparseBody& a, const SparseBody& b, ArrayType kind) {
    const SparseData& x = a.sparse;
    const SparseData& y = b.sparse;
    return x.rowIndices == y.rowIndices && x.columnStarts == y.columnStarts &&
           x.data.size() == y.data.size() &&
           sameElements(denseKindOf(kind), x.data.data(), y.data.data(), x.data.size());
}

void checkFieldName(const std::vector<std::string>& names, const std::string& name) {
    if (name.empty()) throw LibraryError("A struct field name must not be empty.");
    for (const auto& existing : names)
        if (existing == name) throw LibraryError("Duplicate struct field name '" + name + "'.");
}

}  // namespace storage

struct ArrayImpl::Storage {
    storage::Variant v;
};

using namespace storage;

namespace {

// Never destroyed, so that bodies released during the process's exit still find it.
const std::vector<size_t>& scalarDims() {
    static const std::vector<size_t>* const dims = new std::vector<size_t>{1, 1};
    return *dims;
}

}  // namespace

ArrayImpl::ArrayImpl(ArrayType kind, std::vector<size_t> dims) : kind_(kind) {
    useDims(normaliseDims(std::move(dims)));
    numel_ = checkedNumel(*dims_);
}

ArrayImpl::ArrayImpl(ArrayType kind, size_t rows, size_t columns) : kind_(kind) {
    if (rows == 1 && columns == 1) {
        dims_ = &scalarDims();
        numel_ = 1;
    } else {
        useDims({rows, columns});
        numel_ = checkedNumel(*dims_);
    }
}

void ArrayImpl::useDims(std::vector<size_t> normalised) {
    if (normalised.size() == 2 && normalised[0] == 1 && normalised[1] == 1) {
        dims_ = &scalarDims();
    } else {
        ownDims_ = std::move(normalised);
        dims_ = &ownDims_;
    }
}

ArrayImpl::~ArrayImpl() {
    static_assert(sizeof(Storage) <= kStorageSpace && alignof(Storage) <= 16,
                  "the storage must fit the space the body keeps for it");
    if (storage_) storage_->~Storage();
}

std::vector<size_t> ArrayImpl::normaliseDims(std::vector<size_t> dims) {
    if (dims.empty()) return {1, 1};
    if (dims.size() == 1) return {1, dims[0]};
    while (dims.size() > 2 && dims.back() == 1) dims.pop_back();
    return dims;
}

size_t ArrayImpl::checkedNumel(const std::vector<size_t>& dims) {
    // The non-zero dimensions must multiply without overflow even when another one is 0, so that
    // strides and byte counts derived from them are always representable.
    size_t product = 1;
    bool zero = false;
    for (size_t d : dims) {
        if (d == 0) {
            zero = true;
            continue;
        }
        product = checkedProduct(product, d, "number of elements");
    }
    return zero ? 0 : product;
}

size_t ArrayImpl::elementSizeOf(ArrayType kind) noexcept {
    switch (kind) {
        case ArrayType::LOGICAL:
        case ArrayType::INT8:
        case ArrayType::UINT8:
            return 1;
        case ArrayType::CHAR:
        case ArrayType::INT16:
        case ArrayType::UINT16:
        case ArrayType::COMPLEX_INT8:
        case ArrayType::COMPLEX_UINT8:
            return 2;
        case ArrayType::SINGLE:
        case ArrayType::INT32:
        case ArrayType::UINT32:
        case ArrayType::COMPLEX_INT16:
        case ArrayType::COMPLEX_UINT16:
            return 4;
        case ArrayType::DOUBLE:
        case ArrayType::INT64:
        case ArrayType::UINT64:
        case ArrayType::COMPLEX_SINGLE:
        case ArrayType::COMPLEX_INT32:
        case ArrayType::COMPLEX_UINT32:
            return 8;
        case ArrayType::COMPLEX_DOUBLE:
        case ArrayType::COMPLEX_INT64:
        case ArrayType::COMPLEX_UINT64:
            return 16;
        default:
            return 0;
    }
}

size_t ArrayImpl::sparseElementSizeOf(ArrayType kind) noexcept {
    return isSparseKind(kind) ? elementSizeOf(denseKindOf(kind)) : 0;
}

bool ArrayImpl::isSparseKind(ArrayType kind) noexcept {
    return denseKindOf(kind) != ArrayType::UNKNOWN;
}

bool ArrayImpl::isOpaqueKind(ArrayType kind) noexcept {
    const auto code = static_cast<int32_t>(kind);
    return code == 26 || (code >= 33 && code <= 35);
}

ArrayImpl* ArrayImpl::create(ArrayType kind, std::vector<size_t> dims) {
    std::unique_ptr<ArrayImpl> a(new ArrayImpl(kind, std::move(dims)));
    if (isFlatKind(kind)) {
        const size_t bytes = checkedProduct(a->numel_, elementSizeOf(kind), "byte size");
        a->storage_ = new (a->storageSpace_) Storage{Variant(std::in_place_type<FlatBody>, bytes)};
        std::memset(a->data(), 0, bytes);
    } else if (kind == ArrayType::ORVANE_STRING) {
        a->storage_ = new (a->storageSpace_) Storage{StringBody{std::vector<optional<std::u16string>>(a->numel_)}};
    } else if (kind == ArrayType::CELL) {
        // One empty body shared by every element: each write gives its element a body of its own.
        a->storage_ = new (a->storageSpace_) Storage{CellBody{std::vector<Array>(a->numel_, emptyDouble())}};
    } else if (kind == ArrayType::STRUCT) {
        a->storage_ = new (a->storageSpace_) Storage{StructBody{}};
    } else if (isOpaqueKind(kind)) {
        a->storage_ = new (a->storageSpace_) Storage{OpaqueBody{}};
    } else {
        throw LibraryError("Arrays of kind " + std::to_string(static_cast<int32_t>(kind)) +
                           " cannot be created without their own data.");
    }
    return a.release();
}

ArrayImpl* ArrayImpl::createUninitialized(ArrayType kind, std::vector<size_t> dims) {
    if (!isFlatKind(kind))
        throw LibraryError("Only numeric, logical and char arrays can be created unfilled, not kind " +
                           std::to_string(static_cast<int32_t>(kind)) + ".");
    std::unique_ptr<ArrayImpl> a(new ArrayImpl(kind, std::move(dims)));
    const size_t bytes = checkedProduct(a->numel_, elementSizeOf(kind), "byte size");
    a->storage_ = new (a->storageSpace_) Storage{Variant(std::in_place_type<FlatBody>, bytes)};
    return a.release();
}

ArrayImpl* ArrayImpl::createUninitialized(ArrayType kind, size_t rows, size_t columns) {
    if (!isFlatKind(kind))
        throw LibraryError("Only numeric, logical and char arrays can be created unfilled, not kind " +
                           std::to_string(static_cast<int32_t>(kind)) + ".");
    std::unique_ptr<ArrayImpl> a(new ArrayImpl(kind, rows, columns));
    const size_t bytes = checkedProduct(a->numel_, elementSizeOf(kind), "byte size");
    a->storage_ = new (a->storageSpace_) Storage{Variant(std::in_place_type<FlatBody>, bytes)};
    return a.release();
}

ArrayImpl* ArrayImpl::createCell(std::vector<size_t> dims, std::vector<Array> elements) {
    std::unique_ptr<ArrayImpl> a(new ArrayImpl(ArrayType::CELL, std::move(dims)));
    if (elements.size() != a->numel_)
        throw LibraryError("A cell of " + std::to_string(a->numel_) + " elements needs as many arrays, not " +
                           std::to_string(elements.size()) + ".");
    a->storage_ = new (a->storageSpace_) Storage{CellBody{std::move(elements)}};
    return a.release();
}

ArrayImpl* ArrayImpl::createStruct(std::vector<size_t> dims, std::vector<std::string> fieldNames) {
    std::unique_ptr<ArrayImpl> a(new ArrayImpl(ArrayType::STRUCT, std::move(dims)));
    StructBody body;
    body.names.reserve(fieldNames.size());
    for (auto& name : fieldNames) {
        checkFieldName(body.names, name);
        body.names.push_back(std::move(name));
    }
    const size_t count = checkedProduct(a->numel_, body.names.size(), "number of field values");
    body.values.assign(count, emptyDouble());
    a->storage_ = new (a->storageSpace_) Storage{std::move(body)};
    return a.release();
}

ArrayImpl* ArrayImpl::createValueObject(std::vector<size_t> dims,
                                        detail::IntrusivePtr<ClassInfoImpl> cls) {
    if (!cls) throw LibraryError("A value object array needs class information.");
    std::unique_ptr<ArrayImpl> a(new ArrayImpl(ArrayType::VALUE_OBJECT, std::move(dims)));
    ObjectBody body;
    body.externalDims = a->dims();
    body.objects.reserve(a->numel_);
    for (size_t i = 0; i < a->numel_; ++i)
        body.objects.push_back(detail::IntrusivePtr<ObjectImpl>::adopt(ObjectImpl::createValue(cls)));
    body.cls = std::move(cls);
    a->storage_ = new (a->storageSpace_) Storage{std::move(body)};
    return a.release();
}

ArrayImpl* ArrayImpl::createHandleRefs(std::vector<size_t> dims, std::string className,
                                       std::vector<uint64_t> ids) {
    std::unique_ptr<ArrayImpl> a(new ArrayImpl(ArrayType::HANDLE_OBJECT_REF, std::move(dims)));
    if (ids.size() != a->numel_)
        throw LibraryError("A handle reference array of " + std::to_string(a->numel_) +
                           " elements needs as many ids, not " + std::to_string(ids.size()) + ".");
    a->storage_ = new (a->storageSpace_) Storage{HandleBody{std::move(className), std::move(ids)}};
    return a.release();
}

ArrayImpl* ArrayImpl::createEnum(std::vector<size_t> dims, std::string className,
                                 std::vector<std::string> names) {
    std::unique_ptr<ArrayImpl> a(new ArrayImpl(ArrayType::ENUM, std::move(dims)));
    if (names.size() != a->numel_)
        throw LibraryError("An enumeration array of " + std::to_string(a->numel_) +
                           " elements needs as many names, not " + std::to_string(names.size()) + ".");
    a->storage_ = new (a->storageSpace_) Storage{EnumBody{std::move(className), std::move(names)}};
    return a.release();
}

ArrayImpl* ArrayImpl::createSparse(ArrayType kind, std::vector<size_t> dims, SparseData data) {
    if (!isSparseKind(kind))
        throw LibraryError("Kind " + std::to_string(static_cast<int32_t>(kind)) + " is not a sparse kind.");
    std::unique_ptr<ArrayImpl> a(new ArrayImpl(kind, std::move(dims)));
    if (a->dims().size() != 2) throw LibraryError("A sparse array must have two dimensions.");
    const size_t rows = a->dims()[0];
    const size_t columns = a->dims()[1];
    const auto& starts = data.columnStarts;
    if (columns == std::numeric_limits<size_t>::max() || starts.size() != columns + 1)
        throw LibraryError("A sparse array needs one column start more than its columns.");
    if (starts[0] != 0) throw LibraryError("The first column of a sparse array must start at 0.");
    for (size_t c = 1; c < starts.size(); ++c)
        if (starts[c] < starts[c - 1])
            throw LibraryError("The column starts of a sparse array must not decrease.");
    const size_t nnz = data.rowIndices.size();
    if (starts.back() != nnz)
        throw LibraryError("The last column start of a sparse array must equal its number of non-zeros.");
    for (uint64_t row : data.rowIndices)
        if (row >= rows) throw LibraryError("A row index of a sparse array is out of range.");
    if (data.data.size() / sparseElementSizeOf(kind) != nnz ||
        data.data.size() % sparseElementSizeOf(kind) != 0)
        throw LibraryError("The data of a sparse array must hold one value per non-zero.");
    a->storage_ = new (a->storageSpace_) Storage{SparseBody{std::move(data)}};
    return a.release();
}

ArrayImpl* ArrayImpl::clone() const {
    std::unique_ptr<ArrayImpl> a(new ArrayImpl(kind_, *dims_));
    a->storage_ = new (a->storageSpace_) Storage{storage_->v};
    // Object elements are bodies the array writes in place: each copy needs its own.
    if (auto* objects = std::get_if<ObjectBody>(&a->storage_->v))
        for (auto& object : objects->objects)
            object = detail::IntrusivePtr<ObjectImpl>::adopt(object->clone());
    return a.release();
}

bool ArrayImpl::equals(const ArrayImpl& other) const {
    if (this == &other) return true;
    if (kind_ != other.kind_ || *dims_ != *other.dims_) return false;
    return std::visit(
        [&](const auto& mine) {
            using Body = std::decay_t<decltype(mine)>;
            const Body* theirs = std::get_if<Body>(&other.storage_->v);
            return theirs && sameBody(mine, *theirs, kind_);
        },
        storage_->v);
}

void ArrayImpl::checkIndex(size_t index) const {
    if (index >= numel_)
        throw LibraryError("Index " + std::to_string(index) + " is out of range for an array of " +
                           std::to_string(numel_) + " elements.");
}

size_t ArrayImpl::elementSize() const {
    bodyOf<FlatBody>(storage_->v, kind_, "flat element data");
    return elementSizeOf(kind_);
}

unsigned char* ArrayImpl::data() {
    return bodyOf<FlatBody>(storage_->v, kind_, "flat element data").bytes.bytes();
}

const unsigned char* ArrayImpl::data() const {
    return bodyOf<FlatBody>(storage_->v, kind_, "flat element data").bytes.bytes();
}

size_t ArrayImpl::dataSize() const {
    return bodyOf<FlatBody>(storage_->v, kind_, "flat element data").bytes.size();
}

std::vector<optional<std::u16string>>& ArrayImpl::strings() {
    return bodyOf<StringBody>(storage_->v, kind_, "string elements").values;
}

const std::vector<optional<std::u16string>>& ArrayImpl::strings() const {
    return bodyOf<StringBody>(storage_->v, kind_, "string elements").values;
}

std::vector<Array>& ArrayImpl::cells() {
    return bodyOf<CellBody>(storage_->v, kind_, "cell elements").values;
}

const std::vector<Array>& ArrayImpl::cells() const {
    return bodyOf<CellBody>(storage_->v, kind_, "cell elements").values;
}

const std::vector<std::string>& ArrayImpl::fieldNames() const {
    return bodyOf<StructBody>(storage_->v, kind_, "struct fields").names;
}

size_t ArrayImpl::fieldIndex(const std::string& name) const {
    const auto& names = fieldNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    throw LibraryError("The struct has no field '" + name + "'.");
}

void ArrayImpl::addField(const std::string& name) {
    auto& body = bodyOf<StructBody>(storage_->v, kind_, "struct fields");
    checkFieldName(body.names, name);
    const size_t fields = body.names.size();
    const size_t count = checkedProduct(numel_, fields + 1, "number of field values");
    std::vector<Array> values;
    values.reserve(count);
    const Array empty = emptyDouble();
    for (size_t e = 0; e < numel_; ++e) {
        for (size_t f = 0; f < fields; ++f) values.push_back(std::move(body.values[e * fields + f]));
        values.push_back(empty);
    }
    body.names.push_back(name);
    body.values = std::move(values);
}

std::vector<Array>& ArrayImpl::fieldValues() {
    return bodyOf<StructBody>(storage_->v, kind_, "struct fields").values;
}

const std::vector<Array>& ArrayImpl::fieldValues() const {
    return bodyOf<StructBody>(storage_->v, kind_, "struct fields").values;
}

const detail::IntrusivePtr<ClassInfoImpl>& ArrayImpl::classInfo() const {
    return bodyOf<ObjectBody>(storage_->v, kind_, "class information").cls;
}

std::vector<size_t>& ArrayImpl::externalDims() {
    return bodyOf<ObjectBody>(storage_->v, kind_, "external dimensions").externalDims;
}

const std::vector<size_t>& ArrayImpl::externalDims() const {
    return bodyOf<ObjectBody>(storage_->v, kind_, "external dimensions").externalDims;
}

PropertyList& ArrayImpl::arrayProperties() {
    return bodyOf<ObjectBody>(storage_->v, kind_, "array properties").arrayProperties;
}

const PropertyList& ArrayImpl::arrayProperties() const {
    return bodyOf<ObjectBody>(storage_->v, kind_, "array properties").arrayProperties;
}

std::vector<detail::IntrusivePtr<ObjectImpl>>& ArrayImpl::objects() {
    return bodyOf<ObjectBody>(storage_->v, kind_, "value object elements").objects;
}

const std::vector<detail::IntrusivePtr<ObjectImpl>>& ArrayImpl::objects() const {
    return bodyOf<ObjectBody>(storage_->v, kind_, "value object elements").objects;
}

const std::string& ArrayImpl::className() const {
    if (const auto* objects = std::get_if<ObjectBody>(&storage_->v)) return objects->cls->className();
    if (const auto* handles = std::get_if<HandleBody>(&storage_->v)) return handles->className;
    if (const auto* enums = std::get_if<EnumBody>(&storage_->v)) return enums->className;
    failKind(kind_, "class name");
}

std::vector<uint64_t>& ArrayImpl::handleIds() {
    return bodyOf<HandleBody>(storage_->v, kind_, "handle ids").ids;
}

const std::vector<uint64_t>& ArrayImpl::handleIds() const {
    return bodyOf<HandleBody>(storage_->v, kind_, "handle ids").ids;
}

std::vector<std::string>& ArrayImpl::enumNames() {
    return bodyOf<EnumBody>(storage_->v, kind_, "enumeration names").names;
}

const std::vector<std::string>& ArrayImpl::enumNames() const {
    return bodyOf<EnumBody>(storage_->v, kind_, "enumeration names").names;
}

SparseData& ArrayImpl::sparse() {
    return bodyOf<SparseBody>(storage_->v, kind_, "sparse data").sparse;
}

const SparseData& ArrayImpl::sparse() const {
    return bodyOf<SparseBody>(storage_->v, kind_, "sparse data").sparse;
}

}  // namespace brevant::orvanedata::impl
