// A call's arguments straight to the bytes of its parameters message, without an array per value.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sarnit/SerializationContext.hpp>

#include "arraymodel/ArrayModel.hpp"
#include "module/ODAPBConverter.hpp"

namespace ovs::client::orvanedata::protobuf {

// The ORVANE_Params of the arguments in an exact tuple: the same bytes, and the same errors, as
// converting the tuple to a cell and writing it with oda2protobufBytes. A plainly canonical argument
// (an exact float, int of 64 bits, bool, complex or str, or an exact list or tuple of such values
// and of such lists and tuples) is written from the Python objects themselves, one constant-size
// message per number; any other argument goes through its array, converted in turn exactly as the
// tuple's conversion converts it (buffers and numpy arrays among them: the array package decides
// how their data becomes an array).
//
// Nothing of Python's runs while the canonical arguments are measured and written, so they cannot
// change in between; only the conversion of a later argument can run code (a mapping's methods, a
// finaliser), and before one runs, the arguments that could change (those holding a list) are
// written out, so that each is sent as it was when its turn came.
class PyTupleToParamsBytes {
public:
    explicit PyTupleToParamsBytes(long nargout);
    PyTupleToParamsBytes(const PyTupleToParamsBytes&) = delete;
    PyTupleToParamsBytes& operator=(const PyTupleToParamsBytes&) = delete;
    ~PyTupleToParamsBytes();

    // Measures or converts every argument, in order. False when a conversion failed, with its
    // exception pending (or none, for the caller's exit rule to report).
    bool convert(PyObject* tuple);
    // The message; null with a Python exception set.
    PyObject* bytes();

private:
    // One argument's ORVANE_Array message: written from the Python objects, already written into
    // frozen_, or written from the array the general route made of it.
    enum class Form : uint8_t { Direct, Frozen, General };
    struct Argument {
        PyObject* value;  // borrowed from the tuple
        Form form;
        bool changeable;  // holds a list
        size_t size;      // bytes of the message
        size_t notes;     // Direct: its first entry in notes_
        size_t at;        // Frozen: offset in frozen_; General: index in arrays_
    };

    std::optional<size_t> measure(PyObject* obj, unsigned depth, bool& changeable);
    std::optional<size_t> measureContainer(PyObject* obj, bool isList, unsigned depth, bool& changeable);
    std::optional<size_t> measureText(PyObject* obj);
    // at: the next entry of notes_ for the value being written; end: the end of the bytes its
    // message was measured to take.
    size_t note(size_t at) const;
    size_t messageBytes(PyObject* obj, size_t at) const;
    uint8_t* write(PyObject* obj, uint8_t* out, const uint8_t* end, size_t& at);
    uint8_t* writeContainer(PyObject* obj, bool isList, uint8_t* out, const uint8_t* end, size_t& at);
    uint8_t* writeText(PyObject* obj, uint8_t* out, const uint8_t* end, size_t& at);
    uint8_t* writeArgument(const Argument& argument, uint8_t* out);
    void freezeChangeable();

    // The records of the arguments, in order: those of a short call inside the writer, so that
    // such a call allocates nothing but its bytes.
    class Arguments {
    public:
        void reserve(size_t count) {
            if (count > kInline) heap_.reserve(count);
        }
        void push_back(const Argument& argument) {
            if (heap_.capacity() != 0) heap_.push_back(argument);
            else inline_[count_] = argument;
            ++count_;
        }
        Argument* begin() noexcept { return heap_.capacity() != 0 ? heap_.data() : inline_; }
        Argument* end() noexcept { return begin() + count_; }

    private:
        static constexpr size_t kInline = 8;
        Argument inline_[kInline];
        size_t count_ = 0;
        std::vector<Argument> heap_;
    };

    ParamsLayout layout_;
    Arguments arguments_;
    // Per direct argument, in the order its values are walked: for a list or tuple its message
    // size and item count, for a str its UTF-16 unit count. Scalars need none.
    std::vector<size_t> notes_;
    std::string frozen_;
    std::vector<brevant::orvanedata::Array> arrays_;
    std::vector<brevant::orvanedata::protobuf::ArrayWireWriter> writers_;
    std::vector<uint32_t> codePointScratch_;
};

}  // namespace ovs::client::orvanedata::protobuf
