// Python containers to cell arrays and dicts to structs, one converted array per element.
#include "convert/to_array/ContainerConverters.hpp"

#include <string>
#include <vector>

#include "module/support/PythonUtil.hpp"
#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail {

namespace {

using PythonUtil::PyObjectWithGuard;

constexpr const char* kWhere = " while converting to ORVANE";

// A 1-by-count cell of the converted items itemAt(0) … itemAt(count - 1). itemAt gives a held item,
// or an empty holder with the Python error set. The elements are gathered in order and handed to the
// cell whole: each store is a plain move, and no element starts as a share of a placeholder.
template <typename ItemAt>
std::optional<Array> fillCell(brevant::orvanedata::ArrayFactory& factory, Py_ssize_t count, ItemAt&& itemAt) {
    if (count < 0) return std::nullopt;
    std::vector<Array> elements;
    elements.reserve(static_cast<size_t>(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObjectWithGuard item = itemAt(i);
        if (!item) return std::nullopt;
        std::optional<Array> element = convertElement(item.get());
        if (!element) return std::nullopt;
        elements.push_back(std::move(*element));
    }
    return factory.createCellFromElements({1, static_cast<size_t>(count)}, std::move(elements));
}

// The dict key as a field name: empty when the key is not text or has no UTF-8 form (the
// caller tells the two apart by the str test).
std::string fieldNameOf(PyObject* key) {
    PyObjectWithGuard utf8 = PyObjectWithGuard::steal(PyUnicode_AsUTF8String(key));
    if (!utf8) {
        // A key without a UTF-8 form (a lone surrogate) counts as empty.
        PyErr_Clear();
        return {};
    }
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(utf8.get(), &data, &size) != 0) {
        PyErr_Clear();
        return {};
    }
    return std::string(data, static_cast<size_t>(size));
}

}  // namespace

std::optional<Array> convertElement(PyObject* item) {
    std::optional<Array> element = ConvertToOrvaneDataArrayFactory::getConverter(item).convert(item, std::nullopt);
    if (!isValidArr(element)) return std::nullopt;
    return element;
}

std::optional<Array> PyListToCell::convert(PyObject* obj, const std::optional<Options>&) {
    if (obj == nullptr) return std::nullopt;
    if (!PyList_Check(obj)) return refuseUnsupportedType(obj);
    PythonUtil::RecursionGuard depth(kWhere);
    if (!depth.entered()) return std::nullopt;
    return fillCell(getFactory(), PyList_Size(obj), [obj](Py_ssize_t i) {
        // Code run by an element's conversion may change the list: the item is held by a
        // reference of our own, and a list that has shrunk ends the walk with IndexError.
        PyObjectWithGuard item = PythonUtil::newReference(PyList_GetItem(obj, i));
        if (item.get() == obj) {
            raiseError(PyExc_ValueError, RecurListNotSupported);
            return PyObjectWithGuard();
        }
        return item;
    });
}

std::optional<Array> PyTupleToCell::convert(PyObject* obj, const std::optional<Options>&) {
    if (obj == nullptr) return std::nullopt;
    if (!PyTuple_Check(obj)) return refuseUnsupportedType(obj);
    PythonUtil::RecursionGuard depth(kWhere);
    if (!depth.entered()) return std::nullopt;
    return fillCell(getFactory(), PyTuple_Size(obj), [obj](Py_ssize_t i) {
        // Borrowed: a tuple's items never change, and the tuple is held by whoever passed it in.
        return PyObjectWithGuard::borrow(PyTuple_GetItem(obj, i));
    });
}

std::optional<Array> PySetToCell::convert(PyObject* obj, const std::optional<Options>&) {
    if (obj == nullptr) return std::nullopt;
    if (!PyAnySet_Check(obj)) return refuseUnsupportedType(obj);
    PythonUtil::RecursionGuard depth(kWhere);
    if (!depth.entered()) return std::nullopt;
    // Items are popped from a private copy, so the caller's set stays unchanged and code run
    // during the conversion cannot change what is walked.
    PyObjectWithGuard copy = PyObjectWithGuard::steal(PySet_New(obj));
    if (!copy) return std::nullopt;
    return fillCell(getFactory(), PySet_Size(copy.get()),
                    [&copy](Py_ssize_t) { return PyObjectWithGuard::steal(PySet_Pop(copy.get())); });
}

std::optional<Array> PyDictToStruct::convert(PyObject* obj, const std::optional<Options>&) {
    if (obj == nullptr) return std::nullopt;
    if (!PyDict_Check(obj)) return refuseUnsupportedType(obj);
    PythonUtil::RecursionGuard depth(kWhere);
    if (!depth.entered()) return std::nullopt;
    // The keys list holds every key for the whole conversion, whatever the values' code does.
    PyObjectWithGuard keys = PyObjectWithGuard::steal(PyDict_Keys(obj));
    if (!keys) return std::nullopt;
    const Py_ssize_t count = PyList_Size(keys.get());
    if (count < 0) return std::nullopt;

    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* key = PyList_GetItem(keys.get(), i);  // borrowed from keys
        if (key == nullptr) return std::nullopt;
        if (!PyUnicode_Check(key)) return raiseError(PyExc_ValueError, NonTextFieldName);
        std::string name = fieldNameOf(key);
        if (name.empty()) return raiseError(PyExc_ValueError, EmptyStructFieldName);
        names.push_back(std::move(name));
    }

    // One element: field i of element 0 is value i. Gathered in order and handed over whole.
    std::vector<Array> values;
    values.reserve(static_cast<size_t>(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* key = PyList_GetItem(keys.get(), i);  // borrowed from keys
        if (key == nullptr) return std::nullopt;
        // A key's own hash or comparison may raise, and a value's conversion may have removed a
        // later key: either is reported, never passed over.
        PyObjectWithGuard value = PythonUtil::newReference(PyDict_GetItemWithError(obj, key));
        if (!value) {
            if (PyErr_Occurred() == nullptr) PyErr_SetObject(PyExc_KeyError, key);
            return std::nullopt;
        }
        if (value.get() == obj) return raiseError(PyExc_ValueError, RecurDictNotSupported);
        std::optional<Array> element = convertElement(value.get());
        if (!element) return std::nullopt;
        values.push_back(std::move(*element));
    }
    return Array(getFactory().createStructFromValues({1, 1}, std::move(names), std::move(values)));
}

}  // namespace PythonOrvaneDataArray::detail
