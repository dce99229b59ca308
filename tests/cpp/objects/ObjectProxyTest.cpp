// The orvane.object proxy from C++: the selected element shares its object, indexing never reads
// past the stored objects, and the converter refuses what is not an object array.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/to_python/ObjectConverters.hpp"
#include "module/OrvaneObject.hpp"
#include "module/support/PythonUtil.hpp"
#include "quisset/Factories.hpp"
#include "support/EmbeddedPython.hpp"
#include "teldra/TestSupport.hpp"

namespace {

namespace od = brevant::orvanedata;
using PythonOrvaneDataArray::detail::OrvaneObjectData;
using PythonOrvaneDataArray::detail::OrvaneObjectToPyObject;
using PythonOrvaneDataArray::detail::orvaneObjectPayload;
using PythonOrvaneDataArray::detail::orvaneObjectType;
using PythonUtil::PyObjectWithGuard;

struct PendingError {
    PyObject* type = nullptr;
    std::string text;
};

// Takes the pending exception (clearing it) with its str().
PendingError takeError() {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PendingError error{type, {}};
    if (value != nullptr) {
        PyObjectWithGuard text = PyObjectWithGuard::steal(PyObject_Str(value));
        const char* utf8 = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
        if (utf8 != nullptr) error.text = utf8;
    }
    PythonUtil::pyXDecRef(type);
    PythonUtil::pyXDecRef(value);
    PythonUtil::pyXDecRef(traceback);
    PyErr_Clear();
    return error;
}

class ObjectProxy : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(orvaneObjectType.ready()); }

    // A value-object array of class "pkg.Thing" whose element i has the property "x" = i.
    od::ValueObjectArray things(std::vector<size_t> dims) {
        od::ClassInfo cls = factory.createClassInfo(od::OrvaneClassIdentifier("pkg.Thing"));
        od::ValueObjectArray array = factory.createValueObjectArray(std::move(dims), cls, false);
        for (size_t i = 0; i < array.getNumberOfElements(); ++i)
            array[i]["x"] = factory.createScalar<double>(static_cast<double>(i));
        array["shared"] = factory.createScalar<double>(-1.0);
        return array;
    }

    PyObjectWithGuard proxyOf(const od::Array& array) {
        PyObjectWithGuard proxy = PyObjectWithGuard::steal(converter.convert(array));
        EXPECT_TRUE(proxy) << takeError().text;
        return proxy;
    }

    // proxy[i][j]...; empty with the error pending when a step fails.
    static PyObjectWithGuard walk(PyObject* proxy, std::vector<Py_ssize_t> path) {
        PyObjectWithGuard at = PythonUtil::newReference(proxy);
        for (Py_ssize_t index : path) {
            at = PyObjectWithGuard::steal(PySequence_GetItem(at.get(), index));
            if (!at) break;
        }
        return at;
    }

    od::standalone::ClientArrayFactory factory;
    OrvaneObjectToPyObject converter;
};

TEST_F(ObjectProxy, TheSelectedValueObjectIsSharedAndTheArrayIsNotCopied) {
    const od::ValueObjectArray array = things({2, 3});
    const od::impl::ArrayImpl* body = array.getImpl();
    PyObjectWithGuard proxy = proxyOf(array);
    PyObjectWithGuard element = walk(proxy.get(), {1, 2});
    ASSERT_TRUE(element) << takeError().text;

    const OrvaneObjectData& data = *orvaneObjectPayload(element.get());
    EXPECT_EQ(data.array.getImpl(), body);  // the whole array's body, shared
    EXPECT_EQ(data.indices, (std::vector<size_t>{1, 2}));
    EXPECT_EQ(data.remainingDims, (std::vector<size_t>{1, 1}));
    ASSERT_EQ(data.element.getType(), od::ArrayType::VALUE_OBJECT);
    EXPECT_EQ(data.element.getDimensions(), (std::vector<size_t>{1, 1}));
    const od::impl::ArrayImpl& selected = *data.element.getImpl();
    EXPECT_EQ(selected.className(), "pkg.Thing");
    // Linear index 1 + 2 * 2, the very object of the source, and none of the array's own properties.
    EXPECT_EQ(selected.objects().at(0).get(), body->objects().at(5).get());
    EXPECT_EQ(selected.arrayProperties().size(), 0u);
}

TEST_F(ObjectProxy, TheSelectedHandleKeepsItsClassAndId) {
    const od::Array handles = od::testing::makeHandleRefs("pkg.Counter", {2, 2}, {10, 11, 12, 13});
    PyObjectWithGuard proxy = proxyOf(handles);
    PyObjectWithGuard element = walk(proxy.get(), {0, 1});
    ASSERT_TRUE(element) << takeError().text;
    const od::Array& selected = orvaneObjectPayload(element.get())->element;
    ASSERT_EQ(selected.getType(), od::ArrayType::HANDLE_OBJECT_REF);
    EXPECT_EQ(selected.getDimensions(), (std::vector<size_t>{1, 1}));
    EXPECT_EQ(selected.getImpl()->className(), "pkg.Counter");
    EXPECT_EQ(selected.getImpl()->handleIds(), (std::vector<uint64_t>{12}));
}

TEST_F(ObjectProxy, AShapeReachingPastTheStoredObjectsIsAnIndexErrorNotARead) {
    // An object array that states more elements than it stores.
    od::ValueObjectArray array = things({1, 3});
    array.mutableImpl()->objects().resize(2);
    od::Array handles = od::testing::makeHandleRefs("pkg.Counter", {1, 3}, {1, 2, 3});
    handles.mutableImpl()->handleIds().resize(1);

    for (const od::Array& source : std::vector<od::Array>{array, handles}) {
        PyObjectWithGuard proxy = proxyOf(source);
        EXPECT_FALSE(walk(proxy.get(), {0, 2}));
        const PendingError error = takeError();
        EXPECT_EQ(error.type, PyExc_IndexError);
        EXPECT_EQ(error.text, "index 2 exceeds matrix dimensions");
        // The stored ones stay reachable.
        EXPECT_TRUE(walk(proxy.get(), {0, 0})) << takeError().text;
    }
}

TEST_F(ObjectProxy, OtherKindsAreRefusedByTheConverterItself) {
    const struct {
        const char* name;
        od::Array array;
        PyObject* type;
        std::string text;
    } cases[] = {
        {"struct", factory.createStructArray({1, 1}, {"a"}), PyExc_TypeError,
         "conversion of ORVANE data type 25 to Python not supported"},
        {"double", factory.createScalar<double>(1.0), PyExc_TypeError,
         "conversion of ORVANE data type 4 to Python not supported"},
        {"default", od::Array(), PyExc_TypeError, "conversion of ORVANE data type 0 to Python not supported"},
        {"sparse", od::testing::makeSparse(), PyExc_TypeError,
         "conversion of ORVANE sparse array to Python not supported"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(converter.convert(c.array), nullptr) << c.name;
        const PendingError error = takeError();
        EXPECT_EQ(error.type, c.type) << c.name;
        EXPECT_EQ(error.text, c.text) << c.name;
    }
}

TEST_F(ObjectProxy, AFailureInsideASlotBecomesValueError) {
    // A payload whose array is not of its stated kind: the array layer throws, the slot reports it.
    PyObjectWithGuard proxy = PyObjectWithGuard::steal(
        PythonOrvaneDataArray::detail::orvaneObject_new_internal(orvaneObjectType.get(), nullptr, nullptr));
    ASSERT_TRUE(proxy);
    OrvaneObjectData& data = *orvaneObjectPayload(proxy.get());
    data.array = factory.createScalar<double>(1.0);
    data.type = od::ArrayType::VALUE_OBJECT;
    data.dims = {1, 1};
    EXPECT_FALSE(walk(proxy.get(), {0, 0}));
    const PendingError error = takeError();
    EXPECT_EQ(error.type, PyExc_ValueError);
    EXPECT_NE(error.text.find("cannot be viewed"), std::string::npos) << error.text;
}

}  // namespace
