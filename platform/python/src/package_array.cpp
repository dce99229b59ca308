// The eleven array types of the package: one implementation, one static type object per element kind.
#include "package_array.hpp"

#include "buffer_to_body.hpp"
#include "guarded.hpp"
#include "py_ref.hpp"
#include "py_compat.hpp"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace oxpy {

namespace {

// Made once per process, at the first import, and kept for its life.
PyTypeObject* gTypes[kPackageKindCount] = {};

using Dims = std::vector<size_t>;

// The package type's index, or kPackageKindCount for any other type.
size_t typeIndex(PyTypeObject* type) noexcept
{
    size_t k = 0;
    while (k < kPackageKindCount && gTypes[k] != type) ++k;
    return k;
}

const PackageKind& kindOf(PyObject* self) noexcept { return kPackageKinds[typeIndex(Py_TYPE(self))]; }

Body* bodyOf(PyObject* self) noexcept { return reinterpret_cast<PackageArrayObject*>(self)->body; }

bool isComplexBody(const Body& body) noexcept
{
    size_t index = 0;
    bool complex = false;
    classifyKind(body.kind(), index, complex);
    return complex;
}

size_t elementBytes(const PackageKind& kind, bool complex) noexcept
{
    return componentSize(kind.component) * (complex ? 2 : 1);
}

// Column-major steps, counted in elements.
std::vector<size_t> elementStrides(const Dims& dims)
{
    std::vector<size_t> strides(dims.size());
    size_t step = 1;
    for (size_t k = 0; k < dims.size(); ++k) {
        strides[k] = step;
        step *= dims[k];
    }
    return strides;
}

// ---- construction ----------------------------------------------------------------------------

constexpr size_t kMaxNesting = 64;  // also stops self-containing lists

bool isNestedSequence(PyObject* obj) noexcept
{
    return PySequence_Check(obj) && !PyUnicode_Check(obj) && !PyBytes_Check(obj) && !PyByteArray_Check(obj);
}

bool parseSize(PyObject* size, Dims& dims)
{
    if (!PyTuple_Check(size) && !PyList_Check(size)) {
        PyErr_SetString(PyExc_TypeError, "size must be a tuple of dimensions");
        return false;
    }
    // A tuple of our own: an item's __index__ may change a list given as the size.
    PyRef items = PyRef::steal(PySequence_Tuple(size));
    if (!items) return false;
    Py_ssize_t n = PyTuple_Size(items.get());
    for (Py_ssize_t k = 0; k < n; ++k) {
        Py_ssize_t d = PyNumber_AsSsize_t(PyTuple_GetItem(items.get(), k), PyExc_OverflowError);
        if (d == -1 && PyErr_Occurred()) return false;
        if (d < 0) {
            PyErr_SetString(PyExc_ValueError, "size must not hold negative dimensions");
            return false;
        }
        dims.push_back(static_cast<size_t>(d));
    }
    dims = Body::normaliseDims(dims);
    return true;
}

// Elements of a nested sequence, placed at their column-major positions.
class NestedSequenceReader {
public:
    bool read(PyObject* obj)
    {
        if (!probeShape(obj)) return false;
        dims_ = shape_.size() == 1 ? Dims{1, shape_[0]} : shape_;
        strides_ = elementStrides(shape_);
        elements_.resize(Body::checkedNumel(Body::normaliseDims(dims_)));
        return fill(obj, 0, 0);
    }
    const Dims& dims() const noexcept { return dims_; }
    const std::vector<Element>& elements() const noexcept { return elements_; }
    bool anyComplex() const noexcept { return anyComplex_; }

private:
    bool probeShape(PyObject* obj)
    {
        PyRef probe = PyRef::borrow(obj);
        while (isNestedSequence(probe.get())) {
            if (shape_.size() == kMaxNesting) {
                PyErr_SetString(PyExc_ValueError, "sequence is nested too deeply");
                return false;
            }
            Py_ssize_t n = PySequence_Size(probe.get());
            if (n < 0) return false;
            shape_.push_back(static_cast<size_t>(n));
            if (n == 0) break;
            probe = PyRef::steal(PySequence_GetItem(probe.get(), 0));
            if (!probe) return false;
        }
        return true;
    }

    static bool notRectangular()
    {
        PyErr_SetString(PyExc_ValueError, "nested sequences must be rectangular");
        return false;
    }

    bool fill(PyObject* obj, size_t depth, size_t offset)
    {
        // The items are held by a tuple of our own while they are read: an element's __float__ or
        // __index__ may change or empty the caller's list.
        PyRef items = PyRef::steal(PySequence_Tuple(obj));
        if (!items) return false;
        const size_t n = static_cast<size_t>(PyTuple_Size(items.get()));
        if (n != shape_[depth]) return notRectangular();
        const bool leaf = depth + 1 == shape_.size();
        for (size_t i = 0; i < n; ++i) {
            PyObject* item = PyTuple_GetItem(items.get(), static_cast<Py_ssize_t>(i));  // borrowed from items
            const size_t at = offset + i * strides_[depth];
            if (isNestedSequence(item) != !leaf) return notRectangular();
            if (!leaf) {
                if (!fill(item, depth + 1, at)) return false;
                continue;
            }
            if (!elementFromPython(item, elements_[at])) return false;
            anyComplex_ = anyComplex_ || elements_[at].complex;
        }
        return true;
    }

    Dims shape_;
    Dims dims_;
    std::vector<size_t> strides_;
    std::vector<Element> elements_;
    bool anyComplex_ = false;
};

BodyPtr complexForLogical()
{
    PyErr_SetString(PyExc_TypeError, "orvane.logical arrays cannot hold complex values");
    return BodyPtr();
}

bool checkCount(size_t given, const Dims& dims)
{
    const size_t wanted = Body::checkedNumel(dims);
    if (given == wanted) return true;
    PyErr_Format(PyExc_ValueError, "size needs %zu elements but %zu were given", wanted, given);
    return false;
}

BodyPtr newBody(const PackageKind& kind, bool complex, const Dims& dims)
{
    return BodyPtr::adopt(Body::createUninitialized(complex ? kind.complexKind : kind.realKind, dims));
}

BodyPtr bodyFromElements(const PackageKind& kind, bool complex, const Dims& dims,
                         const std::vector<Element>& elements, bool broadcast)
{
    if (!broadcast && !checkCount(elements.size(), dims)) return BodyPtr();
    BodyPtr body = newBody(kind, complex, dims);
    const size_t step = elementBytes(kind, complex);
    unsigned char* dst = body->data();
    for (size_t i = 0; i < body->numel(); ++i, dst += step) {
        if (!writeElement(kind.component, complex, dst, elements[broadcast ? 0 : i], kind.typeName))
            return BodyPtr();
    }
    return body;
}

BodyPtr bodyFromBody(const PackageKind& kind, bool requestComplex, const Body& source, const Dims& dims)
{
    size_t sourceIndex = 0;
    bool sourceComplex = false;
    if (!classifyKind(source.kind(), sourceIndex, sourceComplex)) {
        PyErr_SetString(PyExc_TypeError, "array kind has no package type");
        return BodyPtr();
    }
    if (sourceComplex && kind.complexKind == ArrayType::UNKNOWN) return complexForLogical();
    if (!checkCount(source.numel(), dims)) return BodyPtr();
    const bool complex = requestComplex || sourceComplex;
    BodyPtr body = newBody(kind, complex, dims);
    if (body->kind() == source.kind()) {
        if (body->dataSize() != 0) std::memcpy(body->data(), source.data(), body->dataSize());
        return body;
    }
    const PackageKind& from = kPackageKinds[sourceIndex];
    const size_t fromStep = elementBytes(from, sourceComplex);
    const size_t toStep = elementBytes(kind, complex);
    const unsigned char* src = source.data();
    unsigned char* dst = body->data();
    for (size_t i = 0; i < body->numel(); ++i, src += fromStep, dst += toStep) {
        Element e = readElement(from.component, sourceComplex, src);
        if (!writeElement(kind.component, complex, dst, e, kind.typeName)) return BodyPtr();
    }
    return body;
}

BodyPtr bodyFromInitializer(const PackageKind& kind, PyObject* init, bool requestComplex,
                            const std::optional<Dims>& size)
{
    if (!init || init == Py_None) {
        return BodyPtr::adopt(Body::create(requestComplex ? kind.complexKind : kind.realKind,
                                           size ? *size : Dims{0, 0}));
    }
    if (Body* source = packageArrayBody(init))
        return bodyFromBody(kind, requestComplex, *source, size ? *size : source->dims());
    if (PyUnicode_Check(init)) {
        PyErr_Format(PyExc_TypeError, "%s cannot be made from a str", kind.typeName);
        return BodyPtr();
    }
    if (PyObject_CheckBuffer(init)) {
        BodyPtr source = bodyFromBuffer(init);
        if (!source) return source;
        return bodyFromBody(kind, requestComplex, *source, size ? *size : source->dims());
    }
    if (isNestedSequence(init)) {
        NestedSequenceReader reader;
        if (!reader.read(init)) return BodyPtr();
        const bool complex = requestComplex || reader.anyComplex();
        if (reader.anyComplex() && kind.complexKind == ArrayType::UNKNOWN) return complexForLogical();
        return bodyFromElements(kind, complex, size ? *size : reader.dims(), reader.elements(), false);
    }
    std::vector<Element> one(1);
    if (!elementFromPython(init, one[0])) return BodyPtr();
    if (one[0].complex && kind.complexKind == ArrayType::UNKNOWN) return complexForLogical();
    return bodyFromElements(kind, requestComplex || one[0].complex, size ? *size : Dims{1, 1}, one, true);
}

PyObject* allocateArray(PyTypeObject* type, BodyPtr body)
{
    auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
    PyObject* self = alloc(type, 0);
    if (!self) return nullptr;
    reinterpret_cast<PackageArrayObject*>(self)->body = body.detach();
    return self;
}

PyObject* newArray(PyTypeObject* type, PyObject* args, PyObject* kwds)
{
    static const char* keywords[] = {"initializer", "size", "is_complex", nullptr};
    PyObject* init = nullptr;
    PyObject* sizeArg = nullptr;
    PyObject* isComplexArg = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "|O$OO", const_cast<char**>(keywords), &init, &sizeArg,
                                     &isComplexArg))
        return nullptr;
    const PackageKind& kind = kPackageKinds[typeIndex(type)];
    return guarded(
        [&]() -> PyObject* {
            bool requestComplex = false;
            if (isComplexArg) {
                int truth = PyObject_IsTrue(isComplexArg);
                if (truth < 0) return nullptr;
                requestComplex = truth != 0;
            }
            if (requestComplex && kind.complexKind == ArrayType::UNKNOWN) {
                complexForLogical();
                return nullptr;
            }
            std::optional<Dims> size;
            if (sizeArg && sizeArg != Py_None) {
                size.emplace();
                if (!parseSize(sizeArg, *size)) return nullptr;
            }
            BodyPtr body = bodyFromInitializer(kind, init, requestComplex, size);
            return body ? allocateArray(type, std::move(body)) : nullptr;
        },
        static_cast<PyObject*>(nullptr));
}

void deallocArray(PyObject* self)
{
    PyTypeObject* type = Py_TYPE(self);
    if (Body* body = bodyOf(self)) body->release();
    reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free))(self);
    if (PyType_GetFlags(type) & Py_TPFLAGS_HEAPTYPE) Py_DECREF(type);  // instances own their heap type
}

// ---- reading -----------------------------------------------------------------------------------

PyObject* elementAt(PyObject* self, size_t linear)
{
    const PackageKind& kind = kindOf(self);
    const Body& body = *bodyOf(self);
    const bool complex = isComplexBody(body);
    return elementToPython(kind.component, complex, body.data() + linear * elementBytes(kind, complex));
}

// Nested lists with the first dimension outermost: rows of a matrix come out as inner lists.
PyObject* nestedList(PyObject* self, const Dims& dims, const std::vector<size_t>& strides, size_t level,
                     size_t offset)
{
    PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(dims[level])));
    if (!list) return nullptr;
    for (size_t j = 0; j < dims[level]; ++j) {
        const size_t at = offset + j * strides[level];
        PyObject* item = level + 1 == dims.size() ? elementAt(self, at)
                                                  : nestedList(self, dims, strides, level + 1, at);
        if (!item || PyList_SetItem(list.get(), static_cast<Py_ssize_t>(j), item) < 0) return nullptr;
    }
    return list.release();
}

PyObject* toList(PyObject* self, PyObject*)
{
    return guarded(
        [&]() -> PyObject* {
            const Dims& dims = bodyOf(self)->dims();
            return nestedList(self, dims, elementStrides(dims), 0, 0);
        },
        static_cast<PyObject*>(nullptr));
}

bool appendRepr(std::string& out, PyObject* value)
{
    PyRef text = PyRef::steal(PyObject_Repr(value));
    if (!text) return false;
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text.get(), &size);
    if (!utf8) return false;
    out.append(utf8, static_cast<size_t>(size));
    return true;
}

bool appendNested(std::string& out, PyObject* self, const Dims& dims, const std::vector<size_t>& strides,
                  size_t level, size_t offset)
{
    out += '[';
    for (size_t j = 0; j < dims[level]; ++j) {
        if (j) out += ',';
        const size_t at = offset + j * strides[level];
        if (level + 1 < dims.size()) {
            if (!appendNested(out, self, dims, strides, level + 1, at)) return false;
            continue;
        }
        PyRef item = PyRef::steal(elementAt(self, at));
        if (!item || !appendRepr(out, item.get())) return false;
    }
    out += ']';
    return true;
}

// Evaluates back to an equal array: empty arrays name their size, since no nesting shows it.
PyObject* reprArray(PyObject* self)
{
    return guarded(
        [&]() -> PyObject* {
            const Body& body = *bodyOf(self);
            std::string out = kindOf(self).typeName;
            out += '(';
            if (body.numel() == 0) {
                out += "[], size=(";
                for (size_t k = 0; k < body.dims().size(); ++k)
                    out += (k ? ", " : "") + std::to_string(body.dims()[k]);
                out += ')';
                if (isComplexBody(body)) out += ", is_complex=True";
            } else if (!appendNested(out, self, body.dims(), elementStrides(body.dims()), 0, 0)) {
                return nullptr;
            }
            out += ')';
            return PyUnicode_FromStringAndSize(out.data(), static_cast<Py_ssize_t>(out.size()));
        },
        static_cast<PyObject*>(nullptr));
}

Py_ssize_t arrayLength(PyObject* self) { return static_cast<Py_ssize_t>(bodyOf(self)->numel()); }

// Linear, column-major indices; negative ones count from the end.
PyObject* subscript(PyObject* self, PyObject* key)
{
    if (!PyIndex_Check(key)) {
        PyRef name = typeNameOf(key);
        if (name)
            PyErr_Format(PyExc_TypeError, "%s indices must be integers, not '%U'", kindOf(self).typeName, name.get());
        return nullptr;
    }
    Py_ssize_t index = PyNumber_AsSsize_t(key, PyExc_IndexError);
    if (index == -1 && PyErr_Occurred()) return nullptr;
    const Py_ssize_t n = arrayLength(self);
    if (index < 0) index += n;
    if (index < 0 || index >= n) {
        PyErr_SetString(PyExc_IndexError, "array index out of range");
        return nullptr;
    }
    return elementAt(self, static_cast<size_t>(index));
}

PyObject* richCompare(PyObject* self, PyObject* other, int op)
{
    if ((op != Py_EQ && op != Py_NE) || Py_TYPE(self) != Py_TYPE(other)) Py_RETURN_NOTIMPLEMENTED;
    return guarded(
        [&]() -> PyObject* {
            bool equal = bodyOf(self)->equals(*bodyOf(other));
            return PyBool_FromLong((op == Py_EQ) == equal);
        },
        static_cast<PyObject*>(nullptr));
}

PyObject* getSize(PyObject* self, void*)
{
    const Dims& dims = bodyOf(self)->dims();
    PyRef tuple = PyRef::steal(PyTuple_New(static_cast<Py_ssize_t>(dims.size())));
    if (!tuple) return nullptr;
    for (size_t k = 0; k < dims.size(); ++k) {
        PyObject* d = PyLong_FromSize_t(dims[k]);
        if (!d || PyTuple_SetItem(tuple.get(), static_cast<Py_ssize_t>(k), d) < 0) return nullptr;
    }
    return tuple.release();
}

PyObject* getIsComplex(PyObject* self, void*) { return PyBool_FromLong(isComplexBody(*bodyOf(self))); }

// ---- buffer export -----------------------------------------------------------------------------

// Column-major data is also row-major when at most one dimension exceeds one.
bool rowMajorToo(const Body& body) noexcept
{
    if (body.numel() == 0) return true;
    size_t longer = 0;
    for (size_t d : body.dims()) longer += d > 1;
    return longer <= 1;
}

// The buffer protocol counts in Py_ssize_t: an empty array may have a dimension (from a result)
// beyond that, and the strides of its leading dimensions may not fit either.
bool layoutFitsBuffer(const Body& body, size_t itemsize) noexcept
{
    constexpr size_t limit = static_cast<size_t>(PY_SSIZE_T_MAX);
    const std::vector<size_t>& dims = body.dims();
    size_t step = itemsize;
    for (size_t k = 0; k < dims.size(); ++k) {
        if (dims[k] > limit) return false;
        if (k + 1 == dims.size()) break;
        if (dims[k] != 0 && step > limit / dims[k]) return false;
        step *= dims[k];
    }
    return true;
}

int getBuffer(PyObject* self, Py_buffer* view, int flags)
{
    view->obj = nullptr;
    const PackageKind& kind = kindOf(self);
    const Body& body = *bodyOf(self);
    const bool complex = isComplexBody(body);
    if (flags & PyBUF_WRITABLE) {
        PyErr_Format(PyExc_BufferError, "%s arrays are read-only", kind.typeName);
        return -1;
    }
    const char* format = complex ? kind.complexFormat : kind.format;
    if (!format) {
        PyErr_Format(PyExc_BufferError, "complex %s arrays have no buffer format", kind.typeName);
        return -1;
    }
    const bool wantsStrides = (flags & PyBUF_STRIDES) == PyBUF_STRIDES;
    const bool wantsRowMajor = (flags & PyBUF_C_CONTIGUOUS) == PyBUF_C_CONTIGUOUS;
    if ((flags & PyBUF_ND) && (!wantsStrides || wantsRowMajor) && !rowMajorToo(body)) {
        PyErr_Format(PyExc_BufferError, "%s arrays are column-major: ask for strides", kind.typeName);
        return -1;
    }
    static unsigned char noData = 0;  // consumers expect a pointer even for no elements
    const size_t itemsize = elementBytes(kind, complex);
    if ((flags & PyBUF_ND) && !layoutFitsBuffer(body, itemsize)) {
        PyErr_Format(PyExc_BufferError, "%s array dimensions are too large for a buffer", kind.typeName);
        return -1;
    }
    const int ndim = static_cast<int>(body.dims().size());
    Py_ssize_t* layout = nullptr;
    if (flags & PyBUF_ND) {
        layout = static_cast<Py_ssize_t*>(PyMem_Malloc(sizeof(Py_ssize_t) * 2 * static_cast<size_t>(ndim)));
        if (!layout) {
            PyErr_NoMemory();
            return -1;
        }
        size_t step = itemsize;
        for (int k = 0; k < ndim; ++k) {
            layout[k] = static_cast<Py_ssize_t>(body.dims()[k]);
            layout[ndim + k] = static_cast<Py_ssize_t>(step);
            step *= body.dims()[k];
        }
    }
    view->buf = body.dataSize() ? const_cast<unsigned char*>(body.data()) : &noData;
    view->obj = Py_NewRef(self);
    view->len = static_cast<Py_ssize_t>(body.dataSize());
    view->itemsize = static_cast<Py_ssize_t>(itemsize);
    view->readonly = 1;
    view->ndim = layout ? ndim : 1;
    view->format = (flags & PyBUF_FORMAT) ? const_cast<char*>(format) : nullptr;
    view->shape = layout;
    view->strides = layout && wantsStrides ? layout + ndim : nullptr;
    view->suboffsets = nullptr;
    view->internal = layout;
    return 0;
}

void releaseBuffer(PyObject*, Py_buffer* view) { PyMem_Free(view->internal); }

// ---- type objects ------------------------------------------------------------------------------

PyMethodDef gMethods[] = {
    {"tolist", toList, METH_NOARGS,
     "The elements as nested lists, the first dimension outermost (a matrix gives a list of rows)."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef gNumericGetSet[] = {
    {"size", getSize, nullptr, "The dimensions, as a tuple.", nullptr},
    {"_is_complex", getIsComplex, nullptr, "Whether the elements are complex.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef gLogicalGetSet[] = {
    {"size", getSize, nullptr, "The dimensions, as a tuple.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const char kDoc[] =
    "Column-major array of one element kind.\n\n"
    "(initializer=None, *, size=None, is_complex=False)\n\n"
    "initializer: a number (filling the whole size when one is given), a nested sequence\n"
    "(rows of a matrix: [[1, 2, 3], [4, 5, 6]] is 2-by-3), an object offering the buffer\n"
    "protocol, or another package array. size: a tuple of dimensions; data given with it\n"
    "is taken in column-major order and must fill it exactly. is_complex: store complex\n"
    "elements even when every value given is real. len() is the number of elements and\n"
    "a[k] reads element k in column-major order.";

// How a type object is made is the one thing that differs between the builds. The full build
// makes static types, as CPython's own: their tp_name "orvane.double" is the whole name, with no
// "__module__" entry in the type's dictionary, and the module keys its converters by exactly that.
// The stable ABI has no static types: there a heap type is made from a spec of the same name, whose
// __module__ and __name__ give the same full name.
#ifdef Py_LIMITED_API
PyTypeObject* makeType(size_t k)
{
    const PackageKind& kind = kPackageKinds[k];
    PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(deallocArray)},
        {Py_tp_repr, reinterpret_cast<void*>(reprArray)},
        {Py_mp_length, reinterpret_cast<void*>(arrayLength)},
        {Py_mp_subscript, reinterpret_cast<void*>(subscript)},
        {Py_tp_hash, reinterpret_cast<void*>(PyObject_HashNotImplemented)},
        {Py_bf_getbuffer, reinterpret_cast<void*>(getBuffer)},
        {Py_bf_releasebuffer, reinterpret_cast<void*>(releaseBuffer)},
        {Py_tp_doc, const_cast<char*>(kDoc)},
        {Py_tp_richcompare, reinterpret_cast<void*>(richCompare)},
        {Py_tp_methods, gMethods},
        {Py_tp_getset, kind.complexKind == ArrayType::UNKNOWN ? gLogicalGetSet : gNumericGetSet},
        {Py_tp_new, reinterpret_cast<void*>(newArray)},
        {0, nullptr},
    };
    PyType_Spec spec = {
        kind.typeName,  // kept by the type: a literal
        static_cast<int>(sizeof(PackageArrayObject)),
        0,
        // no Py_TPFLAGS_BASETYPE: every instance is exactly one of these
        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
        slots,
    };
    return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}
#else
PyMappingMethods gMapping = {arrayLength, subscript, nullptr};

PyBufferProcs gBuffer = {getBuffer, releaseBuffer};

PyTypeObject gStaticTypes[kPackageKindCount];

PyTypeObject* makeType(size_t k)
{
    const PackageKind& kind = kPackageKinds[k];
    PyTypeObject& type = gStaticTypes[k];
    Py_SET_REFCNT(reinterpret_cast<PyObject*>(&type), 1);
    type.tp_name = kind.typeName;
    type.tp_basicsize = sizeof(PackageArrayObject);
    type.tp_dealloc = deallocArray;
    type.tp_repr = reprArray;
    type.tp_as_mapping = &gMapping;
    type.tp_hash = PyObject_HashNotImplemented;
    type.tp_as_buffer = &gBuffer;
    type.tp_flags = Py_TPFLAGS_DEFAULT;  // no subclasses: every instance is exactly one of these
    type.tp_doc = kDoc;
    type.tp_richcompare = richCompare;
    type.tp_methods = gMethods;
    type.tp_getset = kind.complexKind == ArrayType::UNKNOWN ? gLogicalGetSet : gNumericGetSet;
    type.tp_new = newArray;
    return PyType_Ready(&type) < 0 ? nullptr : &type;
}
#endif

}  // namespace

Body* packageArrayBody(PyObject* obj) noexcept
{
    if (!obj || typeIndex(Py_TYPE(obj)) == kPackageKindCount) return nullptr;
    return bodyOf(obj);
}

PyObject* wrapBody(BodyPtr body)
{
    if (!body) {
        PyErr_SetString(PyExc_ValueError, "array body is null");
        return nullptr;
    }
    size_t index = 0;
    bool complex = false;
    if (!classifyKind(body->kind(), index, complex)) {
        PyErr_Format(PyExc_TypeError, "arrays of kind %d have no package type", static_cast<int>(body->kind()));
        return nullptr;
    }
    return allocateArray(gTypes[index], std::move(body));
}

bool addPackageTypes(PyObject* module)
{
    for (size_t k = 0; k < kPackageKindCount; ++k) {
        const PackageKind& kind = kPackageKinds[k];
        if (!gTypes[k] && !(gTypes[k] = makeType(k))) return false;  // first import in this process
        if (PyModule_AddObjectRef(module, kind.attrName, reinterpret_cast<PyObject*>(gTypes[k])) < 0) return false;
    }
    return true;
}

}  // namespace oxpy
