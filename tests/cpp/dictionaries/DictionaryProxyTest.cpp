// The orvane.dictionary proxy from C++: a dictionary whose internal creation was never completed
// (which Python never sees) is refused by every reader with a Python error, never read.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <gtest/gtest.h>

#include <string>

#include "convert/to_array/DictionaryConverters.hpp"
#include "module/OrvaneDictionary.hpp"
#include "module/support/PythonUtil.hpp"
#include "support/EmbeddedPython.hpp"
#include "support/PythonErrors.hpp"

namespace {

using namespace PythonOrvaneDataArray::detail;
using PythonUtil::PyObjectWithGuard;

using tandrel_test::takeError;

// The form takeError gives an error: the exception's type, a colon, its message. One constant
// serves the two readers and the slots below, so they must all raise the same text.
const std::string kUninitialized = "IndexError: field in orvane.dictionary object has not been initialized";

// Each test starts with a proxy that passes the type check but has no dict behind it, and must
// take any error it provokes before it ends.
class DictionaryProxy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(orvaneDictionaryType.ready());
        ASSERT_TRUE(orvaneDictionaryIter_Type.ready());
        // Null arguments give an object whose dict is not set; the same function called with an
        // argument tuple converts that argument instead, as a later test does.
        unfinished = PyObjectWithGuard::steal(orvaneDictionary_new_internal(orvaneDictionaryType.get(), nullptr, nullptr));
        ASSERT_TRUE(unfinished);
    }
    void TearDown() override { EXPECT_EQ(takeError(), "none"); }

    PyObjectWithGuard unfinished;
};

// The type check still accepts such an object, so passing it does not prove that there is a dict
// to read. The error is taken once, after both readers have run.
TEST_F(DictionaryProxy, InternalCreationGivesADictionaryWithoutADict) {
    EXPECT_TRUE(PyOrvaneDictionary_Check(unfinished.get()));
    EXPECT_EQ(getOrvaneDictionaryAsPyObjectFromPyObject(unfinished.get()), nullptr);
    DictSource source = getDictPtr(unfinished.get());
    EXPECT_FALSE(source.dict);
    EXPECT_FALSE(source.isSequence);
    EXPECT_EQ(takeError(), kUninitialized);
}

TEST_F(DictionaryProxy, TheSlotsRefuseADictionaryWithoutADict) {
    // The length slot signals failure with -1, the others with null. Taking the error after each
    // call leaves none pending, so each slot has to raise its own.
    EXPECT_EQ(PyObject_Length(unfinished.get()), -1);
    EXPECT_EQ(takeError(), kUninitialized);
    EXPECT_FALSE(PyObjectWithGuard::steal(PyObject_Repr(unfinished.get())));
    EXPECT_EQ(takeError(), kUninitialized);
    EXPECT_FALSE(PyObjectWithGuard::steal(PyObject_GetIter(unfinished.get())));
    EXPECT_EQ(takeError(), kUninitialized);
    EXPECT_FALSE(PyObjectWithGuard::steal(PyObject_CallMethod(unfinished.get(), "keys", nullptr)));
    EXPECT_EQ(takeError(), kUninitialized);
}

TEST_F(DictionaryProxy, TheConverterAndTheConstructorRefuseIt) {
    PyDictionaryToDictionary converter;
    EXPECT_FALSE(converter.convert(unfinished.get(), std::nullopt));
    // The converter and the constructor report the missing dict in words of their own, not with
    // the text the slots use.
    EXPECT_EQ(takeError(), "IndexError: passing null Python object pointer to ORVANE not supported");

    PyObjectWithGuard args = PyObjectWithGuard::steal(PyTuple_Pack(1, unfinished.get()));
    EXPECT_FALSE(PyObjectWithGuard::steal(orvaneDictionary_new_internal(orvaneDictionaryType.get(), args.get(), nullptr)));
    EXPECT_EQ(takeError(), "TypeError: conversion of object of type 'orvane.dictionary' to a orvane.dictionary not supported");
}

TEST_F(DictionaryProxy, ADictGivenLaterIsHeld) {
    PyObject* dict = PyDict_New();
    ASSERT_NE(dict, nullptr);
    ASSERT_EQ(PyDict_SetItemString(dict, "k", Py_None), 0);
    setOrvaneDictionaryDict(unfinished.get(), dict);
    EXPECT_EQ(PyObject_Length(unfinished.get()), 1);
    DictSource source = getDictPtr(unfinished.get());
    EXPECT_EQ(source.dict.get(), dict);
    // The source only borrows the dict, so it must not outlive what keeps the dict alive.
    EXPECT_FALSE(source.dict.owned);
}

}  // namespace
