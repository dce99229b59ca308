// One interpreter for the whole test program, started before the first test and ended after the last.
#pragma once

#include <Python.h>
#include <gtest/gtest.h>

namespace tandrel_test {

class EmbeddedPython : public ::testing::Environment {
public:
    void SetUp() override { Py_InitializeEx(0); }
    void TearDown() override { Py_FinalizeEx(); }
};

inline const ::testing::Environment* const embeddedPython =
    ::testing::AddGlobalTestEnvironment(new EmbeddedPython);

}  // namespace tandrel_test
