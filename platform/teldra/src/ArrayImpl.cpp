// Array bodies: storage, creation, copying and deep comparison for every kind of the library.
#include "teldra/ArrayImpl.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <variant>

#include "BodySlab.hpp"
#include "LargeStorage.hpp"

namespace brevant::orvanedata::impl {

namespace storage {

constexpr std::align_val_t kAlignment{16};

// Flat element bytes. Up to kInline bytes (any scalar) live in the buffer itself, which saves an
// allocation per scalar; the body places them 16 bytes into its own allocation, so they share its
// alignment. Larger data is allocated 16-byte aligned so that complex and every numeric view of it
// is aligned, and large data on huge pages of its own. Never null, so that copies into an empty
// array stay valid.
class AlignedBuffer {
public:
    static constexpr size_t kInline = 16;

    explicit AlignedBuffer(size_t size) : size_(size) {
        if (isLarge())
            heap_ = allocateLarge(size);
        else if (!isInline())
            heap_ = static_cast<unsigned char*>(::operator new(size, kAlignment));
    }
    AlignedBuffer(const AlignedBuffer& other) : AlignedBuffer(other.size_) {
        if (size_ != 0) std::memcpy(bytes(), other.bytes(), size_);
    }
    AlignedBuffer(AlignedBuffer&& other) noexcept : size_(other.size_) {
        if (isInline())
            std::memcpy(inline_, other.inline_, kInline);
        else
            heap_ = other.heap_;
        other.size_ = 0;
    }
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(AlignedBuffer&&) = delete;
    ~AlignedBuffer() {
        if (isLarge())
            freeLarge(heap_, size_);
        else if (!isInline())
            ::operator delete(heap_, kAlignment);
    }
    unsigned char* bytes() noexcept { return isInline() ? inline_ : heap_; }
    const unsigned char* bytes() const noexcept { return isInline() ? inline_ : heap_; }
    size_t size() const noexcept { return size_; }

private:
    bool isInline() const noexcept { return size_ <= kInline; }
    bool isLarge() const noexcept { return size_ >= kLargeStorageBytes; }

    union {
        unsigned char inline_[kInline];
        unsigned char* heap_;
    };
    size_t size_;
};

// Kinds a long cell rarely holds many of keep their storage behind one pointer, so that every body
// stays small. Copies are deep, like those of the storage held in place.
template <typename Body>
class Boxed {
public:
    explicit Boxed(Body&& body) : body_(new Body(std::move(body))) {}
    Boxed(const Boxed& other) : body_(new Body(*other.body_)) {}
    Boxed(Boxed&& other) noexcept = default;
    Boxed& operator=(const Boxed&) = delete;
    Boxed& operator=(Boxed&&) = delete;
    Body& operator*() const noexcept { return *body_; }

private:
    std::unique_ptr<Body> body_;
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

using Variant = std::variant<OpaqueBody, FlatBody, StringBody, CellBody, Boxed<StructBody>,
                             Boxed<ObjectBody>, Boxed<HandleBody>, Boxed<EnumBody>, Boxed<SparseBody>>;

// The variant's alternative that holds a body.
template <typename Body>
struct HeldAs { using type = Body; };
template <> struct HeldAs<StructBody> { using type = Boxed<StructBody>; };
template <> struct HeldAs<ObjectBody> { using type = Boxed<ObjectBody>; };
template <> struct HeldAs<HandleBody> { using type = Boxed<HandleBody>; };
template <> struct HeldAs<EnumBody> { using type = Boxed<EnumBody>; };
template <> struct HeldAs<SparseBody> { using type = Boxed<SparseBody>; };
template <typename Body>
using Held = typename HeldAs<Body>::type;

template <typename Alternative>
struct IsBoxed : std::false_type {};
template <typename Body>
struct IsBoxed<Boxed<Body>> : std::true_type {};

// The body an alternative holds, in place or behind its box.
template <typename Alternative>
const auto& unbox(const Alternative& held) {
    if constexpr (IsBoxed<Alternative>::value)
        return *held;
    else
        return held;
}

template <typename Body>
Body* find(Variant& v) {
    auto* held = std::get_if<Held<Body>>(&v);
    if constexpr (IsBoxed<Held<Body>>::value)
        return held ? &**held : nullptr;
    else
        return held;
}

template <typename Body>
const Body* find(const Variant& v) {
    const auto* held = std::get_if<Held<Body>>(&v);
    if constexpr (IsBoxed<Held<Body>>::value)
        return held ? &**held : nullptr;
    else
        return held;
}

[[noreturn]] void failKind(ArrayType kind, const char* what) {
    throw LibraryError("An array of kind " + std::to_string(static_cast<int32_t>(kind)) +
                       " has no " + what + ".");
}

template <typename Body>
Body& bodyOf(Variant& v, ArrayType kind, const char* what) {
    if (auto* body = find<Body>(v)) return *body;
    failKind(kind, what);
}

template <typename Body>
const Body& bodyOf(const Variant& v, ArrayType kind, const char* what) {
    if (auto* body = find<Body>(v)) return *body;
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

// Dimensions vectors of the small two-dimensional shapes (scalars, short rows of text), made on
// first use and shared by every body of that shape. Never freed, so that bodies released during
// the process's exit still find them; bounded by the size of the table.
class SharedDims {
public:
    static constexpr size_t kRows = 16;
    static constexpr size_t kColumns = 128;

    // Null for a shape outside the table.
    static const std::vector<size_t>* find(size_t rows, size_t columns) {
        if (rows > kRows || columns > kColumns) return nullptr;
        std::atomic<const std::vector<size_t>*>& slot = table_[rows][columns];
        if (const auto* dims = slot.load(std::memory_order_acquire)) return dims;
        auto made = std::make_unique<const std::vector<size_t>>(std::initializer_list<size_t>{rows, columns});
        const std::vector<size_t>* expected = nullptr;
        if (slot.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
            return made.release();
        return expected;  // another thread made it first
    }

private:
    static std::atomic<const std::vector<size_t>*> table_[kRows + 1][kColumns + 1];
};

std::atomic<const std::vector<size_t>*> SharedDims::table_[SharedDims::kRows + 1][SharedDims::kColumns + 1];

}  // namespace

// Constructs the storage once; a failure leaves the body without one, which its destructor skips.
template <typename... Args>
void ArrayImpl::place(Args&&... args) {
    new (storageSpace_) Storage{Variant(std::forward<Args>(args)...)};
    hasStorage_ = true;
}

ArrayImpl::ArrayImpl(ArrayType kind, std::vector<size_t> dims) : kind_(kind) {
    std::vector<size_t> normalised = normaliseDims(std::move(dims));
    numel_ = checkedNumel(normalised);
    useDims(std::move(normalised));
}

ArrayImpl::ArrayImpl(ArrayType kind, size_t rows, size_t columns) : kind_(kind) {
    if (const auto* shared = SharedDims::find(rows, columns)) {
        dims_ = shared;
        numel_ = rows * columns;
    } else {
        std::vector<size_t> dims{rows, columns};
        numel_ = checkedNumel(dims);
        useDims(std::move(dims));
    }
}

void ArrayImpl::useDims(std::vector<size_t> normalised) {
    if (normalised.size() == 2) {
        if (const auto* shared = SharedDims::find(normalised[0], normalised[1])) {
            dims_ = shared;
            return;
        }
    }
    dims_ = new std::vector<size_t>(std::move(normalised));
    ownsDims_ = true;
}

void* ArrayImpl::operator new(size_t size) { return BodySlab::allocate(size); }

void ArrayImpl::operator delete(void* body, size_t size) noexcept { BodySlab::free(body, size); }

ArrayImpl::~ArrayImpl() {
    static_assert(sizeof(Storage) <= kStorageSpace && alignof(Storage) <= 8,
                  "the storage must fit the space the body keeps for it");
    if (hasStorage_) store().~Storage();
    if (ownsDims_) delete dims_;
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
        a->place(std::in_place_type<FlatBody>, bytes);
        std::memset(a->data(), 0, bytes);
    } else if (kind == ArrayType::ORVANE_STRING) {
        a->place(std::in_place_type<StringBody>,
                 StringBody{std::vector<optional<std::u16string>>(a->numel_)});
    } else if (kind == ArrayType::CELL) {
        // One empty body shared by every element: each write gives its element a body of its own.
        a->place(std::in_place_type<CellBody>, CellBody{std::vector<Array>(a->numel_, emptyDouble())});
    } else if (kind == ArrayType::STRUCT) {
        a->place(std::in_place_type<Held<StructBody>>, StructBody{});
    } else if (isOpaqueKind(kind)) {
        a->place(std::in_place_type<OpaqueBody>);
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
    a->place(std::in_place_type<FlatBody>, bytes);
    return a.release();
}

ArrayImpl* ArrayImpl::createUninitialized(ArrayType kind, size_t rows, size_t columns) {
    if (!isFlatKind(kind))
        throw LibraryError("Only numeric, logical and char arrays can be created unfilled, not kind " +
                           std::to_string(static_cast<int32_t>(kind)) + ".");
    std::unique_ptr<ArrayImpl> a(new ArrayImpl(kind, rows, columns));
    const size_t bytes = checkedProduct(a->numel_, elementSizeOf(kind), "byte size");
    a->place(std::in_place_type<FlatBody>, bytes);
    return a.release();
}

ArrayImpl* ArrayImpl::createCell(std::vector<size_t> dims, std::vector<Array> elements) {
    std::unique_ptr<ArrayImpl> a(new ArrayImpl(ArrayType::CELL, std::move(dims)));
    if (elements.size() != a->numel_)
        throw LibraryError("A cell of " + std::to_string(a->numel_) + " elements needs as many arrays, not " +
                           std::to_string(elements.size()) + ".");
    a->place(std::in_place_type<CellBody>, CellBody{std::move(elements)});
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
    a->place(std::in_place_type<Held<StructBody>>, std::move(body));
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
    a->place(std::in_place_type<Held<ObjectBody>>, std::move(body));
    return a.release();
}

ArrayImpl* ArrayImpl::createHandleRefs(std::vector<size_t> dims, std::string className,
                                       std::vector<uint64_t> ids) {
    std::unique_ptr<ArrayImpl> a(new ArrayImpl(ArrayType::HANDLE_OBJECT_REF, std::move(dims)));
    if (ids.size() != a->numel_)
        throw LibraryError("A handle reference array of " + std::to_string(a->numel_) +
                           " elements needs as many ids, not " + std::to_string(ids.size()) + ".");
    a->place(std::in_place_type<Held<HandleBody>>, HandleBody{std::move(className), std::move(ids)});
    return a.release();
}

ArrayImpl* ArrayImpl::createEnum(std::vector<size_t> dims, std::string className,
                                 std::vector<std::string> names) {
    std::unique_ptr<ArrayImpl> a(new ArrayImpl(ArrayType::ENUM, std::move(dims)));
    if (names.size() != a->numel_)
        throw LibraryError("An enumeration array of " + std::to_string(a->numel_) +
                           " elements needs as many names, not " + std::to_string(names.size()) + ".");
    a->place(std::in_place_type<Held<EnumBody>>, EnumBody{std::move(className), std::move(names)});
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
    a->place(std::in_place_type<Held<SparseBody>>, SparseBody{std::move(data)});
    return a.release();
}

ArrayImpl* ArrayImpl::clone() const {
    std::unique_ptr<ArrayImpl> a(new ArrayImpl(kind_, *dims_));
    a->place(store().v);
    // Object elements are bodies the array writes in place: each copy needs its own.
    if (auto* objects = find<ObjectBody>(a->store().v))
        for (auto& object : objects->objects)
            object = detail::IntrusivePtr<ObjectImpl>::adopt(object->clone());
    return a.release();
}

bool ArrayImpl::equals(const ArrayImpl& other) const {
    if (this == &other) return true;
    if (kind_ != other.kind_ || *dims_ != *other.dims_) return false;
    return std::visit(
        [&](const auto& mine) {
            using Alternative = std::decay_t<decltype(mine)>;
            const Alternative* theirs = std::get_if<Alternative>(&other.store().v);
            return theirs && sameBody(unbox(mine), unbox(*theirs), kind_);
        },
        store().v);
}

void ArrayImpl::checkIndex(size_t index) const {
    if (index >= numel_)
        throw LibraryError("Index " + std::to_string(index) + " is out of range for an array of " +
                           std::to_string(numel_) + " elements.");
}

size_t ArrayImpl::elementSize() const {
    bodyOf<FlatBody>(store().v, kind_, "flat element data");
    return elementSizeOf(kind_);
}

unsigned char* ArrayImpl::data() {
    return bodyOf<FlatBody>(store().v, kind_, "flat element data").bytes.bytes();
}

const unsigned char* ArrayImpl::data() const {
    return bodyOf<FlatBody>(store().v, kind_, "flat element data").bytes.bytes();
}

size_t ArrayImpl::dataSize() const {
    return bodyOf<FlatBody>(store().v, kind_, "flat element data").bytes.size();
}

std::vector<optional<std::u16string>>& ArrayImpl::strings() {
    return bodyOf<StringBody>(store().v, kind_, "string elements").values;
}

const std::vector<optional<std::u16string>>& ArrayImpl::strings() const {
    return bodyOf<StringBody>(store().v, kind_, "string elements").values;
}

std::vector<Array>& ArrayImpl::cells() {
    return bodyOf<CellBody>(store().v, kind_, "cell elements").values;
}

const std::vector<Array>& ArrayImpl::cells() const {
    return bodyOf<CellBody>(store().v, kind_, "cell elements").values;
}

const std::vector<std::string>& ArrayImpl::fieldNames() const {
    return bodyOf<StructBody>(store().v, kind_, "struct fields").names;
}

size_t ArrayImpl::fieldIndex(const std::string& name) const {
    const auto& names = fieldNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    throw LibraryError("The struct has no field '" + name + "'.");
}

void ArrayImpl::addField(const std::string& name) {
    auto& body = bodyOf<StructBody>(store().v, kind_, "struct fields");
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
    return bodyOf<StructBody>(store().v, kind_, "struct fields").values;
}

const std::vector<Array>& ArrayImpl::fieldValues() const {
    return bodyOf<StructBody>(store().v, kind_, "struct fields").values;
}

const detail::IntrusivePtr<ClassInfoImpl>& ArrayImpl::classInfo() const {
    return bodyOf<ObjectBody>(store().v, kind_, "class information").cls;
}

std::vector<size_t>& ArrayImpl::externalDims() {
    return bodyOf<ObjectBody>(store().v, kind_, "external dimensions").externalDims;
}

const std::vector<size_t>& ArrayImpl::externalDims() const {
    return bodyOf<ObjectBody>(store().v, kind_, "external dimensions").externalDims;
}

PropertyList& ArrayImpl::arrayProperties() {
    return bodyOf<ObjectBody>(store().v, kind_, "array properties").arrayProperties;
}

const PropertyList& ArrayImpl::arrayProperties() const {
    return bodyOf<ObjectBody>(store().v, kind_, "array properties").arrayProperties;
}

std::vector<detail::IntrusivePtr<ObjectImpl>>& ArrayImpl::objects() {
    return bodyOf<ObjectBody>(store().v, kind_, "value object elements").objects;
}

const std::vector<detail::IntrusivePtr<ObjectImpl>>& ArrayImpl::objects() const {
    return bodyOf<ObjectBody>(store().v, kind_, "value object elements").objects;
}

const std::string& ArrayImpl::className() const {
    if (const auto* objects = find<ObjectBody>(store().v)) return objects->cls->className();
    if (const auto* handles = find<HandleBody>(store().v)) return handles->className;
    if (const auto* enums = find<EnumBody>(store().v)) return enums->className;
    failKind(kind_, "class name");
}

std::vector<uint64_t>& ArrayImpl::handleIds() {
    return bodyOf<HandleBody>(store().v, kind_, "handle ids").ids;
}

const std::vector<uint64_t>& ArrayImpl::handleIds() const {
    return bodyOf<HandleBody>(store().v, kind_, "handle ids").ids;
}

std::vector<std::string>& ArrayImpl::enumNames() {
    return bodyOf<EnumBody>(store().v, kind_, "enumeration names").names;
}

const std::vector<std::string>& ArrayImpl::enumNames() const {
    return bodyOf<EnumBody>(store().v, kind_, "enumeration names").names;
}

SparseData& ArrayImpl::sparse() {
    return bodyOf<SparseBody>(store().v, kind_, "sparse data").sparse;
}

const SparseData& ArrayImpl::sparse() const {
    return bodyOf<SparseBody>(store().v, kind_, "sparse data").sparse;
}

}  // namespace brevant::orvanedata::impl
