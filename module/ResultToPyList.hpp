// Result bytes straight to the list of Python values, without an array per output or element.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>

namespace ovs::client::orvanedata::protobuf {

// The outputs of a serialised ORVANE_Result whose every output is plainly canonical: a 1-by-1
// numeric or logical array, a char row or column, an array without elements, or a 1-by-N or N-by-1
// cell of such arrays, each in the fields, order and packing that our writer and the engine use.
// The list is the one that protobuf2oda and createPyObject give for the same bytes.
//
// Null, with no exception pending, for any other result and on any failure at all (bytes of
// another form, an error field, a text without a UTF-16 reading, the recursion limit, memory):
// the caller then runs the general route, whose reading of the bytes every error comes from. The
// bytes must stay unchanged while this runs (it creates Python objects, and so may run a finaliser).
class ResultBytesToPyList {
public:
    static PyObject* convert(const char* bytes, size_t size);
};

}  // namespace ovs::client::orvanedata::protobuf
