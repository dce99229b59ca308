/* The array package's C interface: the five functions its capsule "orvanemultidimarrayforpython._capi" holds. */
#ifndef OXPY_CAPI_H
#define OXPY_CAPI_H

#include <Python.h>

#ifdef __cplusplus
namespace brevant::orvanedata::impl {
class ArrayImpl;
}
typedef brevant::orvanedata::impl::ArrayImpl OxPyArrayBody;
#else
#include <stdbool.h>
typedef struct OxPyArrayBody OxPyArrayBody; /* opaque to C */
#endif

#define OXPY_CAPSULE_NAME "orvanemultidimarrayforpython._capi"

#ifdef __cplusplus
extern "C" {
#endif

/* Slot 0: wraps a body carrying one reference that the package takes over, also when it fails.
   Gives a new package array, or null with an exception set. */
typedef PyObject* (*OxPyCreateFromImplFn)(OxPyArrayBody* body);

/* Slot 1: the body of one of the package's array types, with one new reference for the caller;
   null (no exception) for any other object. */
typedef OxPyArrayBody* (*OxPyGetImplFn)(PyObject* obj);

/* Slot 2: a new package array holding a copy of the buffer's data; the ArrayType code of its body
   is written through kind (set to 0 by the caller). Null with an exception set on failure. */
typedef PyObject* (*OxPyCreateFromBufferFn)(PyObject* obj, int* kind);

/* Slot 3: releases an object made by slot 2 (the caller's one reference). */
typedef void (*OxPyReleaseFn)(PyObject* obj);

/* Slot 4: whether the object offers the buffer protocol (text objects excluded). Never raises. */
typedef bool (*OxPyIsBufferConvertibleFn)(PyObject* obj);

/* What the capsule's pointer leads to, in this order. */
typedef struct OxPyCapiTable {
    OxPyCreateFromImplFn createPyArrayFromImpl;
    OxPyGetImplFn getImplFromPyArray;
    OxPyCreateFromBufferFn createPyArrayFromBuffer;
    OxPyReleaseFn releasePyArray;
    OxPyIsBufferConvertibleFn isBufferConvertible;
} OxPyCapiTable;

#ifdef __cplusplus
}
#endif

#endif /* OXPY_CAPI_H */
