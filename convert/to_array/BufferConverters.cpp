// Package arrays, buffer-protocol objects and numpy arrays to arrays, through the array package's capsule.
#include "convert/to_array/BufferConverters.hpp"

#include <cstdio>
#include <string>

#include "convert/to_array/DateTimeConverters.hpp"
#include "convert/to_array/ScalarConverters.hpp"
#include "module/support/Libraries.hpp"
#include "module/support/MessageLimits.hpp"
#include "module/support/OxPyCapsule.hpp"
#include "module/support/PythonUtil.hpp"
#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail {

namespace {

using PythonUtil::PyObjectGuardGetter;
using PythonUtil::PyObjectWithGuard;

// A table without the slot is as unusable as no table.
template <typename Slot>
bool hasSlot(Slot PythonOxPyArray::OxPyCapsuleTable::*slot) {
    return PythonOxPyArray::oxpyCapsule != nullptr && PythonOxPyArray::oxpyCapsule->*slot != nullptr;
}

std::optional<Array> refuseNoCapsule() { return raiseError(PyExc_TypeError, CapsuleIsNull); }

// Hands an object made by slot 2 back to slot 3 exactly once, however the scope is left.
class PackageArrayRelease {
public:
    explicit PackageArrayRelease(PyObject* obj) noexcept : obj_(obj) {}
    PackageArrayRelease(const PackageArrayRelease&) = delete;
    PackageArrayRelease& operator=(const PackageArrayRelease&) = delete;
    ~PackageArrayRelease() { PythonOxPyArray::oxpyCapsule->releasePyArray(obj_); }

private:
    PyObject* obj_;
};

void writeToStandardError(const char* const (&record)[2]) {
    std::fprintf(stderr, "%s\n", record[0]);
    std::fflush(stderr);
}

// Whether the buffer's data alone is larger than any parameters message can be, so that it is
// refused before the package copies it (a broadcast numpy array can describe gigabytes in a few
// bytes). An exporter that does not answer this request is left to the package to judge.
bool exceedsMessageLimit(PyObject* obj) {
    Py_buffer view{};
    if (PyObject_GetBuffer(obj, &view, PyBUF_RECORDS_RO) != 0) {
        PyErr_Clear();
        return false;
    }
    const bool tooLarge = view.len > 0 && static_cast<size_t>(view.len) > kMaxMessageBytes;
    PyBuffer_Release(&view);
    return tooLarge;
}

}  // namespace

std::optional<Array> ConvertOxPyArray::toODA(PyObject* obj, ArrayType) {
    if (!hasSlot(&PythonOxPyArray::OxPyCapsuleTable::getImplFromPyArray)) return refuseNoCapsule();
    if (obj == nullptr) return raiseError(PyExc_TypeError, NullNotSupported);
    // The body comes with one reference of ours, which the handle adopts.
    OxPyArrayBody* body = PythonOxPyArray::oxpyCapsule->getImplFromPyArray(obj);
    if (body == nullptr) return raiseError(PyExc_TypeError, CapsuleUnableToRetrieveObject);
    return Array(body);
}

std::optional<bool> ConvertOxPyArray::isComplex(PyObject* obj) {
    const PyObjectWithGuard attribute = PyObjectGuardGetter::getAttrString(obj, "_is_complex", true);
    if (!attribute) {
        // The getter raises for a missing attribute; a null object reaches here with nothing set.
        if (PyErr_Occurred() == nullptr) {
            raiseError(PyExc_AttributeError, AttributeNotRetrieved, "_is_complex");
        }
        return std::nullopt;
    }
    // A truth test that raises decides nothing: the conversion fails with its exception.
    const int truth = PyObject_IsTrue(attribute.get());
    if (truth < 0) return std::nullopt;
    return truth != 0;
}

std::optional<Array> OxPyLogicalToLogical::convert(PyObject* obj, const std::optional<Options>&) {
    return toODA(obj, ArrayType::LOGICAL);
}

std::optional<Array> BufferProtocolObjectToBuffer::convert(PyObject* obj, const std::optional<Options>& options) {
    return convertBufferToODA(obj, options);
}

std::optional<Array> NumpyNDArrayObjectToBuffer::convert(PyObject* obj, const std::optional<Options>& options) {
    const char kind = numPyDtypeKindAsChar(obj);
    if (kind == 0) {
        if (PyErr_Occurred() == nullptr) {
            raiseError(PyExc_AttributeError, AttributeNotRetrieved, text::UnreadableDtypeKind);
        }
        return std::nullopt;
    }
    // Date and time arrays hold counts of a unit, not values the engine could take as numbers.
    if (kind == 'M') {
        static PyNumpyDatetime64ArrayToDatetime datetimes;
        return datetimes.convert(obj, std::nullopt);
    }
    if (kind == 'm') {
        static PyNumpyTimedelta64ToDuration durations;
        return durations.convert(obj, options);
    }
    return convertBufferToODA(obj, options);
}

std::optional<Array> convertBufferToODA(PyObject* obj, const std::optional<Options>&) {
    if (!hasSlot(&PythonOxPyArray::OxPyCapsuleTable::createPyArrayFromBuffer) ||
        !hasSlot(&PythonOxPyArray::OxPyCapsuleTable::releasePyArray)) {
        return refuseNoCapsule();
    }
    if (exceedsMessageLimit(obj)) return raiseError(PyExc_ValueError, text::ParamsNotSerialized);
    int kind = 0;
    PyObject* packageArray = PythonOxPyArray::oxpyCapsule->createPyArrayFromBuffer(obj, &kind);
    if (packageArray == nullptr) {
        // A refusal without a reason must still fail loudly, never as a silent empty result.
        if (PyErr_Occurred() == nullptr) {
            PythonUtil::setPythonErrorStr(
                PyExc_ValueError,
                formatMessage(text::BufferNotConverted, PythonUtil::getTypeKey(obj).value_or("NULL")));
        }
        return std::nullopt;
    }
    const PackageArrayRelease release(packageArray);
    // The handle takes its own reference to the body, so it outlives the package object.
    return ConvertOxPyArray::toODA(packageArray, static_cast<ArrayType>(kind));
}

char numPyDtypeKindAsChar(PyObject* obj) {
    const auto unreadable = [](const char* name) {
        if (PyErr_Occurred() == nullptr) {
            raiseError(PyExc_AttributeError, AttributeNotRetrieved, name);
        }
        return '\0';
    };
    const PyObjectWithGuard dtype = PyObjectGuardGetter::getAttrString(obj, "dtype", true);
    if (!dtype) return unreadable("dtype");
    const PyObjectWithGuard kind = PyObjectGuardGetter::getAttrString(dtype.get(), "kind", true);
    if (!kind) return unreadable("kind");
    const std::optional<std::string> text = convertPyStrToString(kind.get());
    if (!text || text->size() != 1) {
        raiseError(PyExc_AttributeError, AttributeNotRetrieved, text::UnreadableDtypeKind);
        return '\0';
    }
    return (*text)[0];
}

FlattenedNumPyArrayInfo getFlattenedNumPyArrayInfo(PyObject* obj) {
    FlattenedNumPyArrayInfo info;
    if (obj == nullptr) {
        raiseError(PyExc_TypeError, NullNotSupported);
        return info;
    }
    PyObject* numpy = PythonUtil::Libraries::module(PythonUtil::Library::Numpy, true);  // borrowed
    if (numpy == nullptr) return info;

    const PyObjectWithGuard size = PyObjectWithGuard::steal(PyObject_GetAttrString(obj, "size"));
    if (!size) {
        raiseError(PyExc_IndexError, AttributeNotRetrieved, "size");
        return info;
    }
    info.numberOfElements = PyLong_AsSize_t(size.get());
    if (info.numberOfElements == static_cast<size_t>(-1)) {
        // PyLong_AsSize_t has raised (OverflowError or TypeError).
        writeToStandardError(text::NumpySizeNotRead);
        info.numberOfElements = 0;
        return info;
    }

    const PyObjectWithGuard shape = PyObjectWithGuard::steal(PyObject_GetAttrString(obj, "shape"));
    if (!shape) {
        raiseError(PyExc_IndexError, AttributeNotRetrieved, "shape");
        return info;
    }
    if (!PySequence_Check(shape.get())) {
        writeToStandardError(text::NumpyShapeNotRead);
        raiseError(PyExc_TypeError, text::NumpyShapeNotSequence);
        return info;
    }
    const Py_ssize_t ndim = PySequence_Size(shape.get());
    if (ndim < 0) return info;
    info.dims.reserve(static_cast<size_t>(ndim));
    for (Py_ssize_t k = 0; k < ndim; ++k) {
        const PyObjectWithGuard item = PyObjectWithGuard::steal(PySequence_GetItem(shape.get(), k));
        if (!item) return info;
        const size_t extent = PyLong_AsSize_t(item.get());
        if (extent == static_cast<size_t>(-1) && PyErr_Occurred() != nullptr) return info;
        info.dims.push_back(extent);
    }

    // One numpy call makes the column-major copy; no element passes through Python.
    const PyObjectWithGuard ndarray = PyObjectWithGuard::steal(PyObject_GetAttrString(numpy, "ndarray"));
    if (!ndarray) return info;
    const PyObjectWithGuard flatten = PyObjectWithGuard::steal(PyObject_GetAttrString(ndarray.get(), "flatten"));
    if (!flatten) return info;
    const PyObjectWithGuard args = PyObjectWithGuard::steal(PyTuple_Pack(1, obj));
    if (!args) return info;
    const PyObjectWithGuard kwargs = PyObjectWithGuard::steal(PyDict_New());
    const PyObjectWithGuard order = PyObjectWithGuard::steal(PyUnicode_FromString("F"));
    if (!kwargs || !order || PyDict_SetItemString(kwargs.get(), "order", order.get()) != 0) return info;
    info.flattened = PyObject_Call(flatten.get(), args.get(), kwargs.get());
    return info;
}

}  // namespace PythonOrvaneDataArray::detail
