// Cell arrays to lists and struct elements to dicts, their contents converted recursively.
#include "convert/to_python/ContainerConverters.hpp"

#include "convert/to_python/ScalarConverters.hpp"
#include "module/support/PythonUtil.hpp"
#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail {

namespace {

using PythonUtil::PyObjectWithGuard;

// Nesting is bounded by the interpreter's recursion limit, never by the C stack.
constexpr const char* kWhere = " while converting from ORVANE";

}  // namespace

// Picks the converter by element count, since forceScalar is false. CellToPyList and
// StructToPyDict call this for their contents and are themselves in the factory's table, which
// closes the recursion.
PyObject* convertNested(const Array& array) {
    const ConvertODAToPyObject* converter = ConvertODAToPyObjectFactory::getConverter(array, false);
    if (converter == nullptr) return nullptr;
    return converter->convert(array);
}

PyObject* CellToPyList::convert(const Array& array) const {
    // A 2-by-3 cell stops here with ValueError, before any element is converted.
    if (!isVectorShape(array.getDimensions())) return raiseError(PyExc_ValueError, CellArrayFromOrvane);
    const std::vector<Array>& elements = brevant::orvanedata::raw::cellElements(array);
    // Held until the function returns, so each level of cell or struct nesting counts once against
    // the recursion limit.
    PythonUtil::RecursionGuard nesting(kWhere);
    if (!nesting.entered()) return nullptr;
    // The slots start out null and are filled below; releasing a partly filled list on an early
    // return is allowed.
    PyObjectWithGuard list = PyObjectWithGuard::steal(PyList_New(static_cast<Py_ssize_t>(elements.size())));
    if (!list) return nullptr;
    for (size_t i = 0; i < elements.size(); ++i) {
        // Checked before each element, so that no further conversion starts with an exception
        // pending.
        if (PyErr_Occurred() != nullptr) return nullptr;
        const Array& element = elements[i];
        // An empty element never reaches the factory, so an empty char gives [] and not a str.
        PyObject* item = element.isEmpty() ? PyList_New(0) : convertNested(element);
        if (item == nullptr) return nullptr;
        if (PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item) != 0) return nullptr;  // item stolen
    }
    return list.release();
}

PyObject* StructToPyDict::convert(const Array& array) const {
    const std::vector<std::string>& names = brevant::orvanedata::raw::structFieldNames(array);
    const std::vector<Array>& values = brevant::orvanedata::raw::structFieldValues(array);
    const size_t count = array.getNumberOfElements();
    // Without setIndex the struct must have exactly one element; index_ is then still 0.
    if (!indexSet_ && count != 1) return raiseError(PyExc_ValueError, StructArrayFromOrvane);
    // Also refuses a struct without elements, whatever index was set.
    if (index_ >= count) return raiseError(PyExc_ValueError, StructArrayFromOrvane);
    PythonUtil::RecursionGuard nesting(kWhere);
    if (!nesting.entered()) return nullptr;
    PyObjectWithGuard dict = PyObjectWithGuard::steal(PyDict_New());
    if (!dict) return nullptr;
    for (size_t field = 0; field < names.size(); ++field) {
        const std::string& name = names[field];
        PyObjectWithGuard key = PyObjectWithGuard::steal(
            PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size())));
        if (!key) return nullptr;
        // Values lie element by element, each with its fields in name order: with 3 fields, field
        // 1 of element 2 is at 2 * 3 + 1 = 7. Unlike in a cell, an empty value goes through the
        // factory and its matrix converter.
        PyObjectWithGuard value = PyObjectWithGuard::steal(convertNested(values.at(index_ * names.size() + field)));
        if (!value) return nullptr;
        // PyDict_SetItem takes its own references, unlike PyList_SetItem, so both guards still
        // release theirs.
        if (PyDict_SetItem(dict.get(), key.get(), value.get()) != 0) return nullptr;
    }
    return dict.release();
}

}  // namespace PythonOrvaneDataArray::detail
