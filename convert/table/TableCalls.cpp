// The few numpy and pandas calls of the way back to frames, made without format strings.
#include "convert/table/TableCalls.hpp"

#include "convert/to_python/ScalarConverters.hpp"

namespace PythonOrvaneDataArray::detail::table_calls {

// Builds argument tuples and keyword dicts by hand and passes each call to the interpreter. A
// failure travels as an empty guard with the exception pending, so a caller may nest these helpers
// and test just the last result. callMethod ends in call unless it has no arguments at all, and
// arrayOfItems uses call, keywords and text to make an array, look at its dtype and, where needed,
// make it again.
PyObjectWithGuard call(PyObject* function, std::initializer_list<PyObject*> args, PyObject* kwargs) {
    if (function == nullptr) return {};
    PyObjectWithGuard tuple = PyObjectWithGuard::steal(PyTuple_New(static_cast<Py_ssize_t>(args.size())));
    if (!tuple) return {};
    Py_ssize_t position = 0;
    for (PyObject* arg : args) {
        if (arg == nullptr) return {};
        Py_IncRef(arg);
        if (PyTuple_SetItem(tuple.get(), position++, arg) != 0) return {};  // the tuple took arg over
    }
    return PyObjectWithGuard::steal(PyObject_Call(function, tuple.get(), kwargs));
}

PyObjectWithGuard callMethod(PyObject* obj, const char* name, std::initializer_list<PyObject*> args,
                             PyObject* kwargs) {
    if (obj == nullptr) return {};
    const PyObjectWithGuard method = PyObjectWithGuard::steal(PyObject_GetAttrString(obj, name));
    if (!method) return {};
    // Without arguments no tuple is built.
    if (args.size() == 0 && kwargs == nullptr) return PyObjectWithGuard::steal(PyObject_CallNoArgs(method.get()));
    return call(method.get(), args, kwargs);
}

PyObjectWithGuard keywords(const char* key, PyObject* value) {
    if (value == nullptr) return {};
    PyObjectWithGuard dict = PyObjectWithGuard::steal(PyDict_New());
    if (!dict || PyDict_SetItemString(dict.get(), key, value) != 0) return {};
    return dict;
}

PyObjectWithGuard text(const char* value) { return PyObjectWithGuard::steal(PyUnicode_FromString(value)); }

PyObjectWithGuard size(size_t value) { return PyObjectWithGuard::steal(PyLong_FromSize_t(value)); }

namespace {

bool allTexts(PyObject* data) {
    // A lone str counts as all texts, which also ends the recursion for nested lists. An empty
    // list passes, and an item that is neither str nor list fails the whole.
    if (PyUnicode_Check(data)) return true;
    if (!PyList_Check(data)) return false;
    const Py_ssize_t count = PyList_Size(data);
    for (Py_ssize_t i = 0; i < count; ++i) {
        if (!allTexts(PyList_GetItem(data, i))) return false;  // borrowed
    }
    return true;
}

// Whether numpy made an array of texts (dtype kind "U").
int isTextArray(PyObject* array) {
    const PyObjectWithGuard dtype = PyObjectWithGuard::steal(PyObject_GetAttrString(array, "dtype"));
    const PyObjectWithGuard kind = dtype ? PyObjectWithGuard::steal(PyObject_GetAttrString(dtype.get(), "kind")) : PyObjectWithGuard();
    const PyObjectWithGuard textKind = text("U");
    // Three results: 1 for texts, 0 for another dtype, -1 with the exception set.
    if (!kind || !textKind) return -1;
    return PyObject_RichCompareBool(kind.get(), textKind.get(), Py_EQ);
}

}  // namespace

PyObjectWithGuard arrayOfItems(PyObject* arrayFunction, PyObject* data) {
    PyObjectWithGuard array = call(arrayFunction, {data});
    // Mixed items are looked for in lists alone; for other data, such as a numpy vector, the first
    // array is the answer.
    if (!array || !PyList_Check(data)) return array;
    const int texts = isTextArray(array.get());
    if (texts < 0) return {};
    // The walk through the items runs just when numpy chose a text dtype, so numeric columns never
    // pay for it.
    if (texts == 0 || allTexts(data)) return array;
    const PyObjectWithGuard object = text("object");
    const PyObjectWithGuard objectKeywords = keywords("dtype", object.get());
    return call(arrayFunction, {data}, objectKeywords.get());
}

PyObjectWithGuard utf16Text(const std::u16string& value) {
    return PyObjectWithGuard::steal(utf16ToPyStr(value.data(), value.size()));
}

}  // namespace PythonOrvaneDataArray::detail::table_calls
