// Python containers to cell arrays, one converted array per element.
#pragma once

#include <optional>

#include "convert/to_array/ConvertToOrvaneDataArray.hpp"

namespace PythonOrvaneDataArray::detail {

// A tuple of n items to a 1-by-n cell; items are converted with no options.
class PyTupleToCell : public ConvertToOrvaneDataArray {
public:
    std::optional<Array> convert(PyObject* obj, const std::optional<Options>& options) override;
};

// Bounds the depth of nested containers by the interpreter's recursion limit (RecursionError),
// so that deep nesting or a cycle through containers cannot exhaust the C stack.
class ContainerDepthGuard {
public:
    ContainerDepthGuard() noexcept : entered_(Py_EnterRecursiveCall(" while converting to ORVANE") == 0) {}
    ~ContainerDepthGuard() {
        if (entered_) Py_LeaveRecursiveCall();
    }
    ContainerDepthGuard(const ContainerDepthGuard&) = delete;
    ContainerDepthGuard& operator=(const ContainerDepthGuard&) = delete;
    // False: too deep, RecursionError pending.
    bool entered() const noexcept { return entered_; }

private:
    bool entered_;
};

// Converts one element with its own converter and no options; empty (exception pending) unless
// the result is a valid array.
std::optional<Array> convertElement(PyObject* item);

}  // namespace PythonOrvaneDataArray::detail
