// "dictionary" value objects to orvane.dictionary proxies, pair by pair from their Key and Value.
#include "convert/to_python/DictionaryConverters.hpp"

#include <string>
#include <vector>

#include "convert/to_python/ElementVisitor.hpp"
#include "convert/to_python/ObjectConverters.hpp"
#include "module/OrvaneDictionary.hpp"
#include "module/support/PythonUtil.hpp"
#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail {

namespace {

namespace od = brevant::orvanedata;
using PythonUtil::PyObjectWithGuard;

constexpr const char* kWhere = " while converting an ORVANE dictionary to Python";

// The form written for a dictionary without pairs: no fields, or a field "Unconfigured".
bool isUnconfigured(const od::StructArray& data) {
    static const od::OrvaneFieldIdentifier unconfigured(std::string("Unconfigured"));
    for (const od::OrvaneFieldIdentifier& name : data.getFieldNames()) {
        if (name == unconfigured) return true;
    }
    return data.getNumberOfFields() == 0;
}

}  // namespace

bool setDictionaryPairs(PyObject* dict, const Array& keys, const Array& values) {
    const ConvertElementToPythonVisitor::ConverterPtr keyConverter = ConvertODAToPyObjectFactory::getConverter(keys, true);
    if (keyConverter == nullptr) return false;
    const ConvertElementToPythonVisitor::ConverterPtr valueConverter =
        ConvertODAToPyObjectFactory::getConverter(values, true);
    if (valueConverter == nullptr) return false;
    // Pair i is key i and value i: sides of two lengths are no dictionary.
    if (values.getNumberOfElements() != keys.getNumberOfElements()) {
        raiseError(PyExc_ValueError, UnspecifiedTypeNotConvertibleToORVANEDotDictionary);
        return false;
    }
    std::vector<PyObjectWithGuard> pythonKeys;
    pythonKeys.reserve(keys.getNumberOfElements());
    const bool keysMade = applyElementVisitorToEach(keys, keyConverter, [&pythonKeys](size_t, PyObjectWithGuard key) {
        pythonKeys.push_back(std::move(key));
        return true;
    });
    if (!keysMade) return false;
    return applyElementVisitorToEach(values, valueConverter, [&](size_t i, PyObjectWithGuard value) {
        return PyDict_SetItem(dict, pythonKeys[i].get(), value.get()) == 0;
    });
}

PyObject* OrvaneObjectToPyObject::convertDictionary(const Array& array) const {
    // Only one object is one dictionary; an array of any other size comes back as it is.
    if (array.getNumberOfElements() != 1 || od::raw::storedObjectCount(array) != 1)
        return convertToGenericOrvaneDotObject(array);
    PythonUtil::RecursionGuard nesting(kWhere);
    if (!nesting.entered()) return nullptr;

    const od::ValueObjectArray objects(array);
    const od::StructArray data(objects[0]["data"]);
    PyObjectWithGuard proxy =
        PyObjectWithGuard::steal(orvaneDictionary_new_internal(orvaneDictionaryType.get(), nullptr, nullptr));
    if (!proxy) return nullptr;
    PyObject* dict = PyDict_New();
    if (dict == nullptr) return nullptr;
    setOrvaneDictionaryDict(proxy.get(), dict);
    if (isUnconfigured(data)) return proxy.release();
    if (!setDictionaryPairs(dict, data[0]["Key"], data[0]["Value"])) return nullptr;
    return proxy.release();
}

}  // namespace PythonOrvaneDataArray::detail
