// The array library's bodies: reference-counted storage for every array kind.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brevant::orvanedata {

enum class ArrayType : int32_t {
    UNKNOWN = 0,
    LOGICAL = 1,
    CHAR = 2,
    ORVANE_STRING = 3,
    DOUBLE = 4,
    SINGLE = 5,
    INT8 = 6,
    UINT8 = 7,
    INT16 = 8,
    UINT16 = 9,
    INT32 = 10,
    UINT32 = 11,
    INT64 = 12,
    UINT64 = 13,
    COMPLEX_DOUBLE = 14,
    COMPLEX_SINGLE = 15,
    COMPLEX_INT8 = 16,
    COMPLEX_UINT8 = 17,
    COMPLEX_INT16 = 18,
    COMPLEX_UINT16 = 19,
    COMPLEX_INT32 = 20,
    COMPLEX_UINT32 = 21,
    COMPLEX_INT64 = 22,
    COMPLEX_UINT64 = 23,
    CELL = 24,
    STRUCT = 25,
    VALUE_OBJECT = 27,
    HANDLE_OBJECT_REF = 28,
    ENUM = 29,
    SPARSE_LOGICAL = 30,
    SPARSE_DOUBLE = 31,
    SPARSE_COMPLEX_DOUBLE = 32,
    SPARSE_SINGLE = 36,
    SPARSE_COMPLEX_SINGLE = 37,
};

// A string element: a UTF-16 text or missing (default constructed).
template <typename T>
using optional = std::optional<T>;

namespace impl {
class ArrayImpl;

// The library's own error: a clear text, derived from std::exception directly so that callers
// catching std::exception see every failure of the library.
class LibraryError : public std::exception {
public:
    explicit LibraryError(std::string text) : text_(std::move(text)) {}
    ~LibraryError() override;
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};
}  // namespace impl

namespace detail {

// Intrusive count shared by every body of the library. addRef() must stay the first virtual.
class RefCounted {
public:
    virtual void addRef() noexcept;
    virtual void release() noexcept;  // deletes the body when the last share goes
    virtual ~RefCounted();
    uint64_t useCount() const noexcept { return count_.load(std::memory_order_acquire); }

protected:
    RefCounted() noexcept = default;
    RefCounted(const RefCounted&) noexcept : count_(1) {}
    RefCounted& operator=(const RefCounted&) = delete;

private:
    std::atomic<uint64_t> count_{1};
};

// Owning pointer to a RefCounted body.
template <typename T>
class IntrusivePtr {
public:
    IntrusivePtr() noexcept = default;
    static IntrusivePtr adopt(T* p) noexcept { IntrusivePtr r; r.p_ = p; return r; }
    static IntrusivePtr share(T* p) noexcept { if (p) p->addRef(); return adopt(p); }
    IntrusivePtr(const IntrusivePtr& o) noexcept : p_(o.p_) { if (p_) p_->addRef(); }
    IntrusivePtr(IntrusivePtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    IntrusivePtr& operator=(IntrusivePtr o) noexcept { std::swap(p_, o.p_); return *this; }
    ~IntrusivePtr() { if (p_) p_->release(); }
    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    T* detach() noexcept { T* p = p_; p_ = nullptr; return p; }

private:
    T* p_ = nullptr;
};

}  // namespace detail

// Element references, defined by the array layer (arraymodel/TypedArray.hpp).
template <bool ReadOnly>
class ArrayElementRef;

// The value handle on an array body. Copies share the body; writes go through mutableImpl(),
// which gives a shared body a copy of its own first (copy-on-write).
class Array {
public:
    Array() noexcept = default;                          // kind 0, no elements
    explicit Array(impl::ArrayImpl* body) noexcept;      // adopts the one reference handed in
    Array(const Array& other) noexcept;
    Array(Array&& other) noexcept;
    Array& operator=(const Array& other) noexcept;
    Array& operator=(Array&& other) noexcept;
    ~Array();

    ArrayType getType() const noexcept;
    std::vector<size_t> getDimensions() const;
    size_t getNumberOfElements() const noexcept;
    bool isEmpty() const noexcept;
    bool isSparse() const noexcept;

    // Element i (column-major); the writable form first gives the handle a body of its own.
    ArrayElementRef<false> operator[](size_t index);
    ArrayElementRef<true> operator[](size_t index) const;

    bool operator==(const Array& other) const;
    bool operator!=(const Array& other) const { return !(*this == other); }

    impl::ArrayImpl* getImpl() const noexcept { return body_; }  // borrowed; null for a default Array
    impl::ArrayImpl* mutableImpl();                               // unshared body; throws for a default Array
    impl::ArrayImpl* releaseImpl() noexcept;                      // hands the one reference to the caller

private:
    impl::ArrayImpl* body_ = nullptr;
};

namespace impl {

// Ordered name -> value pairs: struct-like property lists keep their order of creation.
class PropertyList {
public:
    const Array* find(const std::string& name) const noexcept;
    Array* find(const std::string& name) noexcept;
    void set(const std::string& name, Array value);  // replaces, or appends a new name at the end
    bool has(const std::string& name) const noexcept { return find(name) != nullptr; }
    size_t size() const noexcept { return entries_.size(); }
    const std::vector<std::pair<std::string, Array>>& entries() const noexcept { return entries_; }
    bool operator==(const PropertyList& other) const;

private:
    std::vector<std::pair<std::string, Array>> entries_;
};

// Class of value objects: name plus the declared array-level and element property names.
class ClassInfoImpl : public detail::RefCounted {
public:
    ClassInfoImpl(std::string className, std::vector<std::string> arrayProperties,
                  std::vector<std::string> elementProperties);
    const std::string& className() const noexcept { return className_; }
    const std::vector<std::string>& arrayProperties() const noexcept { return arrayProperties_; }
    const std::vector<std::string>& elementProperties() const noexcept { return elementProperties_; }

private:
    std::string className_;
    std::vector<std::string> arrayProperties_;
    std::vector<std::string> elementProperties_;
};

// One object element: a value object (class plus properties) or a handle reference (class plus id).
class ObjectImpl : public detail::RefCounted {
public:
    static ObjectImpl* createValue(detail::IntrusivePtr<ClassInfoImpl> cls);
    static ObjectImpl* createHandle(std::string className, uint64_t id);
    ObjectImpl* clone() const;

    bool isHandle() const noexcept { return isHandle_; }
    const std::string& className() const noexcept;
    const detail::IntrusivePtr<ClassInfoImpl>& classInfo() const noexcept { return cls_; }
    PropertyList& properties() noexcept { return properties_; }
    const PropertyList& properties() const noexcept { return properties_; }
    uint64_t handleId() const noexcept { return id_; }
    bool equals(const ObjectImpl& other) const;

private:
    ObjectImpl() = default;
    bool isHandle_ = false;
    detail::IntrusivePtr<ClassInfoImpl> cls_;
    std::string handleClass_;
    uint64_t id_ = 0;
    PropertyList properties_;
};

struct SparseData {
    std::vector<uint64_t> rowIndices;    // one per non-zero, column by column
    std::vector<uint64_t> columnStarts;  // number of columns + 1 entries
    std::vector<unsigned char> data;     // the non-zero values, element size of the dense kind
};

// An array body. Every accessor checks the kind and throws a std::exception-derived error with a
// clear text on a mismatch; every element access by index is bounds-checked.
class ArrayImpl : public detail::RefCounted {
public:
    // Dimensions are normalised: {} -> {1,1}, {n} -> {1,n}, trailing singletons beyond the second
    // dropped; the element count is checked for overflow.
    static std::vector<size_t> normaliseDims(std::vector<size_t> dims);
    static size_t checkedNumel(const std::vector<size_t>& dims);
    static size_t elementSizeOf(ArrayType kind) noexcept;  // 0 for kinds without flat storage
    static size_t sparseElementSizeOf(ArrayType kind) noexcept;  // 0 for non-sparse kinds
    static bool isSparseKind(ArrayType kind) noexcept;           // 30, 31, 32, 36, 37
    static bool isOpaqueKind(ArrayType kind) noexcept;           // 26, 33, 34, 35

    // New arrays hold 0 / false / char 0, missing strings, 0-by-0 double cells.
    // Kinds: 1..25 (a struct without fields), 26 and 33..35 (dimensions only).
    static ArrayImpl* create(ArrayType kind, std::vector<size_t> dims);
    // Numeric, logical and char kinds only; the bytes are left unwritten for the caller to fill.
    static ArrayImpl* createUninitialized(ArrayType kind, std::vector<size_t> dims);
    // The same for a rows-by-columns shape, without a dimensions vector to build (scalars, rows).
    static ArrayImpl* createUninitialized(ArrayType kind, size_t rows, size_t columns);
    // A cell holding the given elements, column-major; there must be one per element of dims.
    static ArrayImpl* createCell(std::vector<size_t> dims, std::vector<Array> elements);
    static ArrayImpl* createStruct(std::vector<size_t> dims, std::vector<std::string> fieldNames);
    // Every element an empty object of the class; external dimensions start as the dimensions.
    static ArrayImpl* createValueObject(std::vector<size_t> dims,
                                        detail::IntrusivePtr<ClassInfoImpl> cls);
    static ArrayImpl* createHandleRefs(std::vector<size_t> dims, std::string className,
                                       std::vector<uint64_t> ids);
    static ArrayImpl* createEnum(std::vector<size_t> dims, std::string className,
                                 std::vector<std::string> names);
    // kind is one of the five sparse kinds; dims are rows x columns.
    static ArrayImpl* createSparse(ArrayType kind, std::vector<size_t> dims, SparseData data);

    ArrayImpl* clone() const;  // new body (count 1); nested arrays are shared, copy-on-write
    bool equals(const ArrayImpl& other) const;

    ArrayType kind() const noexcept { return kind_; }
    const std::vector<size_t>& dims() const noexcept { return *dims_; }
    size_t numel() const noexcept { return numel_; }
    void checkIndex(size_t index) const;  // throws unless index < numel()

    // Numeric, logical (one byte per element) and char (UTF-16 units): column-major, complex
    // interleaved real/imaginary.
    size_t elementSize() const;
    unsigned char* data();
    const unsigned char* data() const;
    size_t dataSize() const;  // numel * elementSize

    std::vector<optional<std::u16string>>& strings();
    const std::vector<optional<std::u16string>>& strings() const;

    std::vector<Array>& cells();
    const std::vector<Array>& cells() const;

    // Struct: values()[element * numberOfFields + field].
    const std::vector<std::string>& fieldNames() const;
    size_t fieldIndex(const std::string& name) const;  // throws for an unknown field
    void addField(const std::string& name);             // throws for a duplicate or empty name
    std::vector<Array>& fieldValues();
    const std::vector<Array>& fieldValues() const;

    // Value objects.
    const detail::IntrusivePtr<ClassInfoImpl>& classInfo() const;
    std::vector<size_t>& externalDims();
    const std::vector<size_t>& externalDims() const;
    PropertyList& arrayProperties();
    const PropertyList& arrayProperties() const;
    std::vector<detail::IntrusivePtr<ObjectImpl>>& objects();
    const std::vector<detail::IntrusivePtr<ObjectImpl>>& objects() const;

    // Handle references and enumerations (and value objects): the class name.
    const std::string& className() const;
    std::vector<uint64_t>& handleIds();
    const std::vector<uint64_t>& handleIds() const;
    std::vector<std::string>& enumNames();
    const std::vector<std::string>& enumNames() const;

    SparseData& sparse();
    const SparseData& sparse() const;

private:
    ArrayImpl(ArrayType kind, std::vector<size_t> dims);
    ArrayImpl(ArrayType kind, size_t rows, size_t columns);
    void useDims(std::vector<size_t> normalised);
    struct Storage;
    Storage& store() noexcept { return *reinterpret_cast<Storage*>(storageSpace_); }
    const Storage& store() const noexcept { return *reinterpret_cast<const Storage*>(storageSpace_); }
    template <typename... Args>
    void place(Args&&... args);  // once, by the creating function
    // Bytes for the storage inside the body, so that a body is one small allocation (a long cell
    // holds one per element); the library's source checks that its storage fits. It comes first,
    // right after the shared count, so that inline element bytes sit 16 bytes into the allocation.
    static constexpr size_t kStorageSpace = 32;
    alignas(8) unsigned char storageSpace_[kStorageSpace];  // holds a Storage once hasStorage_
    // Common small shapes share one never-freed dimensions vector; the others own theirs.
    const std::vector<size_t>* dims_ = nullptr;
    size_t numel_ = 0;
    ArrayType kind_ = ArrayType::UNKNOWN;
    bool ownsDims_ = false;
    bool hasStorage_ = false;
public:
    ~ArrayImpl() override;
    // Bodies come from slabs of their own (the library's source says why).
    static void* operator new(size_t size);
    static void operator delete(void* body, size_t size) noexcept;
};

}  // namespace impl

// The handle's share operations are inline: a long cell moves and drops one handle per element.
inline Array::Array(impl::ArrayImpl* body) noexcept : body_(body) {}

inline Array::Array(const Array& other) noexcept : body_(other.body_) {
    if (body_) body_->addRef();
}

inline Array::Array(Array&& other) noexcept : body_(other.body_) { other.body_ = nullptr; }

inline Array& Array::operator=(const Array& other) noexcept {
    // Take the new share before dropping the old one: other may be held only through this body.
    if (other.body_) other.body_->addRef();
    if (body_) body_->release();
    body_ = other.body_;
    return *this;
}

inline Array& Array::operator=(Array&& other) noexcept {
    if (this != &other) {
        if (body_) body_->release();
        body_ = other.body_;
        other.body_ = nullptr;
    }
    return *this;
}

inline Array::~Array() {
    if (body_) body_->release();
}

inline ArrayType Array::getType() const noexcept { return body_ ? body_->kind() : ArrayType::UNKNOWN; }

inline size_t Array::getNumberOfElements() const noexcept { return body_ ? body_->numel() : 0; }

inline bool Array::isEmpty() const noexcept { return getNumberOfElements() == 0; }

}  // namespace brevant::orvanedata

namespace orvane {
namespace data = brevant::orvanedata;
}
