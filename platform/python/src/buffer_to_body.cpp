// Copies the data of a buffer-protocol object into a new array body.
#include "buffer_to_body.hpp"

#include "py_ref.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace oxpy {

namespace {

struct BufferFormat {
    ArrayType kind = ArrayType::UNKNOWN;
    size_t swapUnit = 0;  // bytes per value to reverse for non-native data, 0 for none
};

bool unsupportedFormat(const char* format, Py_ssize_t itemsize)
{
    PyErr_Format(PyExc_TypeError, "unsupported buffer format '%s' (item size %zd)", format, itemsize);
    return false;
}

ArrayType integerKind(bool isSigned, Py_ssize_t itemsize) noexcept
{
    switch (itemsize) {
    case 1: return isSigned ? ArrayType::INT8 : ArrayType::UINT8;
    case 2: return isSigned ? ArrayType::INT16 : ArrayType::UINT16;
    case 4: return isSigned ? ArrayType::INT32 : ArrayType::UINT32;
    case 8: return isSigned ? ArrayType::INT64 : ArrayType::UINT64;
    default: return ArrayType::UNKNOWN;
    }
}

// One element code with an optional byte-order prefix; the item size decides the integer width.
bool parseFormat(const char* format, Py_ssize_t itemsize, BufferFormat& out)
{
    const char* text = format ? format : "B";
    const char* p = text;
    bool nonNative = false;
    switch (*p) {
    case '@':
    case '=': ++p; break;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    case '<': ++p; break;
    case '>':
    case '!': nonNative = true; ++p; break;
#else
    case '>':
    case '!': ++p; break;
    case '<': nonNative = true; ++p; break;
#endif
    default: break;
    }
    bool complex = *p == 'Z';
    if (complex) ++p;
    if (*p == '\0' || p[1] != '\0') return unsupportedFormat(text, itemsize);
    char code = *p;
    size_t unit = static_cast<size_t>(itemsize);
    if (complex) {
        if (code == 'f' && itemsize == 8) out.kind = ArrayType::COMPLEX_SINGLE;
        else if (code == 'd' && itemsize == 16) out.kind = ArrayType::COMPLEX_DOUBLE;
        else return unsupportedFormat(text, itemsize);
        unit /= 2;
    } else {
        switch (code) {
        case '?': out.kind = itemsize == 1 ? ArrayType::LOGICAL : ArrayType::UNKNOWN; break;
        case 'b': case 'h': case 'i': case 'l': case 'q': out.kind = integerKind(true, itemsize); break;
        case 'B': case 'H': case 'I': case 'L': case 'Q': out.kind = integerKind(false, itemsize); break;
        case 'f': out.kind = itemsize == 4 ? ArrayType::SINGLE : ArrayType::UNKNOWN; break;
        case 'd': out.kind = itemsize == 8 ? ArrayType::DOUBLE : ArrayType::UNKNOWN; break;
        default: out.kind = ArrayType::UNKNOWN; break;
        }
        if (out.kind == ArrayType::UNKNOWN) return unsupportedFormat(text, itemsize);
    }
    out.swapUnit = nonNative && unit > 1 ? unit : 0;
    return true;
}

// Walks the source in column-major order (first index fastest), one item at a time.
void copyStrided(const Py_buffer& view, unsigned char* dst)
{
    const int ndim = view.ndim;
    const size_t item = static_cast<size_t>(view.itemsize);
    const auto* base = static_cast<const unsigned char*>(view.buf);
    if (ndim == 0) {
        std::memcpy(dst, base, item);
        return;
    }
    std::vector<Py_ssize_t> strides(ndim);
    if (view.strides) {
        std::copy(view.strides, view.strides + ndim, strides.begin());
    } else {  // row-major contiguous by the protocol
        Py_ssize_t s = view.itemsize;
        for (int k = ndim - 1; k >= 0; --k) {
            strides[k] = s;
            s *= view.shape[k];
        }
    }
    std::vector<Py_ssize_t> index(ndim, 0);
    const Py_ssize_t rows = view.shape[0];
    const Py_ssize_t rowStride = strides[0];
    const unsigned char* column = base;
    for (;;) {
        const unsigned char* src = column;
        for (Py_ssize_t i = 0; i < rows; ++i, src += rowStride, dst += item) std::memcpy(dst, src, item);
        int k = 1;
        for (; k < ndim; ++k) {
            column += strides[k];
            if (++index[k] < view.shape[k]) break;
            column -= strides[k] * view.shape[k];
            index[k] = 0;
        }
        if (k == ndim) return;
    }
}

void swapBytes(unsigned char* data, size_t bytes, size_t unit) noexcept
{
    for (size_t at = 0; at + unit <= bytes; at += unit) std::reverse(data + at, data + at + unit);
}

}  // namespace

BodyPtr bodyFromBuffer(PyObject* obj)
{
    BufferView buffer;
    if (!buffer.acquire(obj, PyBUF_RECORDS_RO)) return BodyPtr();
    const Py_buffer& view = buffer.view();
    BufferFormat format;
    if (!parseFormat(view.format, view.itemsize, format)) return BodyPtr();

    std::vector<size_t> dims;
    for (int k = 0; k < view.ndim; ++k) {
        if (view.shape[k] < 0) {
            PyErr_SetString(PyExc_ValueError, "buffer has a negative dimension");
            return BodyPtr();
        }
        dims.push_back(static_cast<size_t>(view.shape[k]));
    }
    if (view.ndim == 1) dims.insert(dims.begin(), 1);  // a vector is one row

    BodyPtr body = BodyPtr::adopt(Body::createUninitialized(format.kind, dims));
    unsigned char* dst = body->data();
    const size_t bytes = body->dataSize();
    if (body->numel() != 0) {
        if (PyBuffer_IsContiguous(&view, 'F')) std::memcpy(dst, view.buf, bytes);
        else copyStrided(view, dst);
    }
    if (format.swapUnit) swapBytes(dst, bytes, format.swapUnit);
    if (format.kind == ArrayType::LOGICAL) {
        for (size_t i = 0; i < bytes; ++i) dst[i] = dst[i] != 0;
    }
    return body;
}

}  // namespace oxpy
