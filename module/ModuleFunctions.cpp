// The module functions: keyword parsing, conversion, the bridge, and the one exit rule they share.
#include "module/ModuleFunctions.hpp"

#include <exception>
#include <optional>
#include <string>

#include "convert/to_array/CreateODA.hpp"
#include "convert/to_python/CreatePyObject.hpp"
#include "module/support/ErrorBoundary.hpp"
#include "module/KeywordArguments.hpp"
#include "module/ODAPBConverter.hpp"
#include "module/PyTupleToParams.hpp"
#include "module/ResultToPyList.hpp"
#include "module/support/PythonUtil.hpp"
#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail {

namespace {

namespace bridge = ovs::client::orvanedata::protobuf;
using PythonUtil::guarded;
using PythonUtil::keepsExitRule;

// Releases a buffer taken with "y*" when the scope ends.
class BufferView {
public:
    BufferView() noexcept = default;
    BufferView(const BufferView&) = delete;
    BufferView& operator=(const BufferView&) = delete;
    ~BufferView() { release(); }
    // The one positional argument's bytes, as PyArg_ParseTuple's "y*" takes them: any contiguous
    // bytes-like object, never a str. False (any exception cleared) otherwise.
    bool take(PyObject* args) noexcept {
        PyObject* value = PyTuple_Size(args) == 1 ? PyTuple_GetItem(args, 0) : nullptr;  // borrowed
        if (value == nullptr || PyUnicode_Check(value) || PyObject_GetBuffer(value, &view_, PyBUF_SIMPLE) != 0) {
            PyErr_Clear();
            return false;
        }
        held_ = true;
        return true;
    }
    void release() noexcept {
        if (held_) PyBuffer_Release(&view_);
        held_ = false;
    }
    const char* data() const noexcept { return static_cast<const char*>(view_.buf); }
    size_t size() const noexcept { return static_cast<size_t>(view_.len); }

private:
    Py_buffer view_{};
    bool held_ = false;
};

constexpr const char* kToBytes = "py_to_serialized_str";
constexpr const char* kToValues = "serialized_str_to_py";

}  // namespace

PyObject* py_to_serialized_str(PyObject* module, PyObject* args, PyObject* kwargs) {
    if (module == nullptr) {
        return raiseError(PyExc_ValueError, text::InvalidModule);
    }
    return guarded(kToBytes, [&]() -> PyObject* {
        const KeywordArguments keywords = parseKeywordArguments(kwargs, ParamsKeywords);
        if (keywords.failed) return nullptr;
        if (args == nullptr || !PyTuple_Check(args) || PyTuple_Size(args) != 1) {
            return raiseError(PyExc_TypeError, text::NotOnePositionalArgument);
        }
        PyObject* value = PyTuple_GetItem(args, 0);  // borrowed
        if (PythonUtil::isExactType(value, &PyTuple_Type)) {
            // The arguments straight to their bytes, the same as the route through the cell below.
            bridge::PyTupleToParamsBytes writer(keywords.nargout);
            if (!keepsExitRule(kToBytes, writer.convert(value))) return nullptr;
            return writer.bytes();
        }
        const std::optional<brevant::orvanedata::Array> array = createOrvaneDataArray(value);
        if (!keepsExitRule(kToBytes, array.has_value())) return nullptr;
        return bridge::oda2protobufBytes(*array, keywords.nargout);
    });
}

PyObject* serialized_str_to_py(PyObject* module, PyObject* args, PyObject* kwargs) {
    if (module == nullptr) {
        return raiseError(PyExc_ValueError, text::ModuleIsNull);
    }
    if (args == nullptr) {
        return raiseError(PyExc_ValueError, text::ArgsIsNull);
    }
    return guarded(kToValues, [&]() -> PyObject* {
        BufferView buffer;
        if (!buffer.take(args)) return raiseError(PyExc_ValueError, text::ArgsInvalid);
        const KeywordArguments keywords = parseKeywordArguments(kwargs, ResultKeywords);
        if (keywords.failed) return nullptr;
        // A bytes object cannot change while its outputs are made from it; any result but the
        // plainest goes the general way.
        if (PythonUtil::isExactType(PyTuple_GetItem(args, 0), &PyBytes_Type)) {
            if (PyObject* values = bridge::ResultBytesToPyList::convert(buffer.data(), buffer.size())) return values;
        }
        // Decoding runs no Python code and copies what it keeps, so it reads the caller's buffer
        // in place; the buffer is let go before conversion can call back into Python.
        const std::optional<brevant::orvanedata::Array> array =
            bridge::protobuf2oda(buffer.data(), buffer.size());
        buffer.release();
        if (!array) return nullptr;
        return createPyObject(*array);
    });
}

}  // namespace PythonOrvaneDataArray::detail
