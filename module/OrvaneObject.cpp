// The orvane.object type: allocation, length, size, indexing down to one element, comparison.
#include "module/OrvaneObject.hpp"

#include <limits>
#include <new>
#include <string>
#include <utility>

#include "module/TypeCompare.hpp"
#include "module/support/ErrorBoundary.hpp"
#include "module/support/PythonUtil.hpp"
#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail {

namespace {

namespace od = brevant::orvanedata;
using PythonUtil::guarded;
using PythonUtil::PyObjectWithGuard;

constexpr const char* kTypeDoc = "ORVANE object";
constexpr const char* kSizeDoc = "dimensions of the 'orvane.object' object";

// The dimensions the proxy stands for now: the whole array's, or those not yet indexed.
const std::vector<size_t>& currentDims(const OrvaneObjectData& data) noexcept {
    return data.indices.empty() ? data.dims : data.remainingDims;
}

// The selected object of a fully indexed proxy as a 1-by-1 array of the whole array's kind and
// class. The views are const so that reading never gives the shared array a body of its own.
od::Array makeElement(OrvaneObjectData& data, size_t linear) {
    if (data.type == od::ArrayType::HANDLE_OBJECT_REF) {
        const od::TypedArray<od::HandleObjectRef> handles(data.array);
        const od::HandleObjectRef handle = handles[linear];
        return data.factory.createHandleArray({1, 1}, handle.getClassName(), {handle.getId()});
    }
    const od::ValueObjectArray objects(data.array);
    const od::ValueObject object = objects[linear];
    od::ValueObjectArray element = data.factory.createValueObjectArray({1, 1}, object.getClassInfo(), false);
    element[0] = object;
    return element;
}

void orvaneObject_dealloc(PyObject* self) noexcept {
    auto* object = reinterpret_cast<OrvaneObject*>(self);
    delete object->data;
    object->data = nullptr;
    PythonUtil::ModuleType::deallocate(self);
}

Py_ssize_t orvaneObject_length(PyObject* self) noexcept {
    return guarded("orvane.object.__len__", [&]() -> Py_ssize_t {
        const std::vector<size_t>& dims = currentDims(*orvaneObjectPayload(self));
        if (dims.empty()) return 0;
        if (dims.front() > static_cast<size_t>(std::numeric_limits<Py_ssize_t>::max())) {
            raiseError(PyExc_OverflowError, text::ObjectLengthTooLarge);
            return -1;
        }
        return static_cast<Py_ssize_t>(dims.front());
    });
}

PyObject* orvaneObject_getSize(PyObject* self, void* /*closure*/) noexcept {
    return guarded("orvane.object.size", [&]() -> PyObject* {
        const std::vector<size_t>& dims = currentDims(*orvaneObjectPayload(self));
        PyObjectWithGuard size = PyObjectWithGuard::steal(PyTuple_New(static_cast<Py_ssize_t>(dims.size())));
        if (!size) return nullptr;
        for (size_t i = 0; i < dims.size(); ++i) {
            // Dimensions are counts of up to 64 bits: never narrowed through a C long.
            PyObject* extent = PyLong_FromSize_t(dims[i]);
            if (extent == nullptr) return nullptr;
            PyTuple_SetItem(size.get(), static_cast<Py_ssize_t>(i), extent);  // extent stolen
        }
        return size.release();
    });
}

PyObject* orvaneObject_item(PyObject* self, Py_ssize_t index) noexcept {
    return guarded("orvane.object.__getitem__", [&]() -> PyObject* {
        const OrvaneObjectData& source = *orvaneObjectPayload(self);
        const size_t k = source.indices.size();
        // The interpreter has added the length to a negative index already.
        if (k >= source.dims.size() || index < 0 || static_cast<size_t>(index) >= source.dims[k])
            return raiseError(PyExc_IndexError, IndexExceedsDim, static_cast<int64_t>(index));

        std::vector<size_t> indices = source.indices;
        indices.push_back(static_cast<size_t>(index));
        const bool complete = indices.size() == source.dims.size();
        size_t linear = 0;
        if (complete) {
            linear = od::linearIndexOf(indices, source.dims);
            // The dimensions come from the engine: an object array whose stated shape reaches past
            // the objects it holds is answered like an index past the shape, never read beyond.
            if (linear >= od::raw::storedObjectCount(source.array))
                return raiseError(PyExc_IndexError, IndexExceedsDim, static_cast<int64_t>(index));
        }

        PyObjectWithGuard made = PyObjectWithGuard::steal(orvaneObject_new_internal(orvaneObjectType.get(), nullptr, nullptr));
        if (!made) return nullptr;
        OrvaneObjectData& data = *orvaneObjectPayload(made.get());
        data.array = source.array;
        data.element = source.element;
        data.type = source.type;
        data.dims = source.dims;
        data.remainingDims.assign(source.dims.begin() + static_cast<std::ptrdiff_t>(k) + 1, source.dims.end());
        data.indices = std::move(indices);
        if (complete) {
            data.remainingDims.assign({1, 1});
            data.element = makeElement(data, linear);
        }
        return made.release();
    });
}

PyObject* orvaneObject_compare(PyObject* self, PyObject* other, int op) noexcept {
    return guarded("orvane.object comparison", [&]() -> PyObject* {
        static const std::string typeName = "orvane.object";
        return type_compare<OrvaneObject>(
            reinterpret_cast<OrvaneObject*>(self), other, op, typeName,
            [](PyObject* obj) { return PyOrvaneObject_Check(obj) ? 1 : 0; }, &orvaneObjectsAreEqual);
    });
}

PyGetSetDef orvaneObject_getsetters[] = {
    {"size", &orvaneObject_getSize, nullptr, kSizeDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// Flags 0: the type cannot be subclassed. Without a constructor slot Python cannot call it, and
// comparing without hashing makes its instances unhashable.
PythonUtil::ModuleType orvaneObjectType(
    "orvane.object", sizeof(OrvaneObject), 0,
    {{Py_tp_dealloc, reinterpret_cast<void*>(orvaneObject_dealloc)},
     {Py_tp_doc, const_cast<char*>(kTypeDoc)},
     {Py_sq_length, reinterpret_cast<void*>(orvaneObject_length)},
     {Py_sq_item, reinterpret_cast<void*>(orvaneObject_item)},
     {Py_tp_richcompare, reinterpret_cast<void*>(orvaneObject_compare)},
     {Py_tp_getset, static_cast<void*>(orvaneObject_getsetters)}});

PyObject* orvaneObject_new_internal(PyTypeObject* type, PyObject* /*args*/, PyObject* /*kwargs*/) {
    PyObject* self = type != nullptr ? PythonUtil::ModuleType::allocate(type) : orvaneObjectType.allocate();
    if (self == nullptr) return nullptr;
    auto* object = reinterpret_cast<OrvaneObject*>(self);
    object->data = new (std::nothrow) OrvaneObjectData();
    if (object->data == nullptr) {
        Py_DecRef(self);
        return PyErr_NoMemory();
    }
    return self;
}

bool PyOrvaneObject_Check(PyObject* obj) noexcept {
    return orvaneObjectType.isTypeOf(obj) && orvaneObjectPayload(obj) != nullptr;
}

bool orvaneObjectsAreEqual(OrvaneObject* a, OrvaneObject* b) {
    const OrvaneObjectData& x = *a->data;
    const OrvaneObjectData& y = *b->data;
    return x.type == y.type && x.dims == y.dims && x.indices == y.indices && x.remainingDims == y.remainingDims &&
           x.array == y.array && x.element == y.element;
}

}  // namespace PythonOrvaneDataArray::detail
