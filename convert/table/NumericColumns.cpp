// Numeric and logical table variables to numpy columns, straight from the arrays' storage.
#include "convert/table/NumericColumns.hpp"

#include <complex>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "convert/table/TableCalls.hpp"
#include "convert/to_python/PackageArrayConverters.hpp"
#include "module/support/ErrorMessages.hpp"
#include "module/support/Libraries.hpp"
#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail {

namespace {

namespace od = brevant::orvanedata;
using od::Array;
using od::ArrayType;
using PythonUtil::PyObjectWithGuard;

template <typename E> struct Tag { using type = E; };

// f(Tag<E>{}) for the element type E of a numeric or logical kind.
template <typename F>
decltype(auto) withNumericType(ArrayType kind, F&& f) {
    switch (kind) {
        case ArrayType::LOGICAL: return f(Tag<bool>{});
        case ArrayType::DOUBLE: return f(Tag<double>{});
        case ArrayType::SINGLE: return f(Tag<float>{});
        case ArrayType::INT8: return f(Tag<int8_t>{});
        case ArrayType::UINT8: return f(Tag<uint8_t>{});
        case ArrayType::INT16: return f(Tag<int16_t>{});
        case ArrayType::UINT16: return f(Tag<uint16_t>{});
        case ArrayType::INT32: return f(Tag<int32_t>{});
        case ArrayType::UINT32: return f(Tag<uint32_t>{});
        case ArrayType::INT64: return f(Tag<int64_t>{});
        case ArrayType::UINT64: return f(Tag<uint64_t>{});
        case ArrayType::COMPLEX_DOUBLE: return f(Tag<std::complex<double>>{});
        case ArrayType::COMPLEX_SINGLE: return f(Tag<std::complex<float>>{});
        case ArrayType::COMPLEX_INT8: return f(Tag<std::complex<int8_t>>{});
        case ArrayType::COMPLEX_UINT8: return f(Tag<std::complex<uint8_t>>{});
        case ArrayType::COMPLEX_INT16: return f(Tag<std::complex<int16_t>>{});
        case ArrayType::COMPLEX_UINT16: return f(Tag<std::complex<uint16_t>>{});
        case ArrayType::COMPLEX_INT32: return f(Tag<std::complex<int32_t>>{});
        case ArrayType::COMPLEX_UINT32: return f(Tag<std::complex<uint32_t>>{});
        case ArrayType::COMPLEX_INT64: return f(Tag<std::complex<int64_t>>{});
        case ArrayType::COMPLEX_UINT64: return f(Tag<std::complex<uint64_t>>{});
        default: throw od::EArrayUnknownDataType(od::sparseTypeName(kind));
    }
}

template <typename T> struct IsComplex : std::false_type {};
template <typename T> struct IsComplex<std::complex<T>> : std::true_type {};

// The numpy element a stored element becomes: itself, or complex128 for the complex integers.
template <typename E>
struct NumpyElement {
    using type = E;
};
template <typename T>
struct NumpyElement<std::complex<T>> {
    using type = std::conditional_t<std::is_floating_point_v<T>, std::complex<T>, std::complex<double>>;
};

template <typename E>
const char* dtypeOf() {
    using N = typename NumpyElement<E>::type;
    if constexpr (std::is_same_v<N, std::complex<double>>) return "complex128";
    else return numpyDTypeName(od::GetArrayType<E>::type);
}

template <typename E>
typename NumpyElement<E>::type toNumpyElement(const E& value) {
    using N = typename NumpyElement<E>::type;
    if constexpr (IsComplex<E>::value && !std::is_same_v<N, E>) {
        return N(static_cast<double>(value.real()), static_cast<double>(value.imag()));
    } else {
        return value;
    }
}

// numpy.empty(count, dtype=<E's numpy dtype>), its storage written by fill(N* out) in C++.
template <typename E, typename Fill>
PyObjectWithGuard numpyVectorOf(size_t count, Fill&& fill) {
    using N = typename NumpyElement<E>::type;
    const PyObjectWithGuard dtype = table_calls::text(dtypeOf<E>());
    const PyObjectWithGuard kwargs = table_calls::keywords("dtype", dtype.get());
    const PyObjectWithGuard extent = table_calls::size(count);
    if (!kwargs || !extent) return {};
    PyObjectWithGuard vector =
        table_calls::call(PythonUtil::Libraries::attribute(PythonUtil::Library::Numpy, "empty"), {extent.get()},
                          kwargs.get());
    if (!vector) return {};
    const PythonUtil::BufferView view(vector.get(), PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS);
    if (!view) return {};
    if (static_cast<size_t>(view.size()) != count * sizeof(N)) {
        raiseError(PyExc_TypeError, text::NumpyResultUnexpected, "empty");
        return {};
    }
    if (count != 0) fill(static_cast<N*>(view.data()));
    return vector;
}

// The column-major offset of the trailing position that row-major index j names.
size_t columnMajorOfRowMajor(size_t j, const size_t* dims, size_t count) {
    size_t offset = 0;
    size_t stride = 1;
    size_t strides[32];
    // Row-major: the last dimension varies fastest; column-major: the first.
    for (size_t k = 0; k < count; ++k) {
        strides[k] = stride;
        stride *= dims[k];
    }
    for (size_t k = count; k-- > 0;) {
        offset += (j % dims[k]) * strides[k];
        j /= dims[k];
    }
    return offset;
}

}  // namespace

bool isNumericKind(ArrayType kind) noexcept {
    const auto code = static_cast<int32_t>(kind);
    return kind == ArrayType::LOGICAL ||
           (code >= static_cast<int32_t>(ArrayType::DOUBLE) && code <= static_cast<int32_t>(ArrayType::COMPLEX_UINT64));
}

const char* numpyDTypeName(ArrayType kind) noexcept {
    switch (kind) {
        case ArrayType::LOGICAL: return "bool";
        case ArrayType::DOUBLE: return "float64";
        case ArrayType::SINGLE: return "float32";
        case ArrayType::INT8: return "int8";
        case ArrayType::UINT8: return "uint8";
        case ArrayType::INT16: return "int16";
        case ArrayType::UINT16: return "uint16";
        case ArrayType::INT32: return "int32";
        case ArrayType::UINT32: return "uint32";
        case ArrayType::INT64: return "int64";
        case ArrayType::UINT64: return "uint64";
        case ArrayType::COMPLEX_DOUBLE: return "complex128";
        case ArrayType::COMPLEX_SINGLE: return "complex64";
        default: return nullptr;
    }
}

PyObjectWithGuard numericToNumpyVector(const Array& array, size_t first, size_t count) {
    return withNumericType(array.getType(), [&](auto tag) {
        using E = typename decltype(tag)::type;
        using N = typename NumpyElement<E>::type;
        const E* data = od::raw::flatData<E>(array);
        if (count != 0 && (data == nullptr || first + count > array.getNumberOfElements())) throw od::EArrayIndexOutOfRange();
        return numpyVectorOf<E>(count, [&](N* out) {
            if constexpr (std::is_same_v<N, E>) {
                std::memcpy(out, data + first, count * sizeof(E));
            } else {
                for (size_t i = 0; i < count; ++i) out[i] = toNumpyElement(data[first + i]);
            }
        });
    });
}

PyObjectWithGuard numericToNumpyColumn(const Array& array) {
    if (numpyDTypeName(array.getType()) == nullptr) return numericToNumpyVector(array, 0, array.getNumberOfElements());
    static const ConvertODAToOxPyArray packageArrays;
    const PyObjectWithGuard packageArray = PyObjectWithGuard::steal(packageArrays.toOxPyArray(array));
    const PyObjectWithGuard view =
        table_calls::call(PythonUtil::Libraries::attribute(PythonUtil::Library::Numpy, "asarray"), {packageArray.get()});
    const PyObjectWithGuard all = PyObjectWithGuard::steal(PyLong_FromLong(-1));
    if (!view || !all) return {};
    return table_calls::callMethod(view.get(), "reshape", {all.get()});
}

std::vector<size_t> trailingColumnOffsets(const std::vector<size_t>& dims) {
    if (dims.empty()) return {};
    size_t count = 1;
    for (size_t k = 1; k < dims.size(); ++k) count *= dims[k];
    std::vector<size_t> offsets(count);
    if (dims.size() - 1 > 32) throw od::EArrayIndexOutOfRange();
    for (size_t j = 0; j < count; ++j) offsets[j] = columnMajorOfRowMajor(j, dims.data() + 1, dims.size() - 1);
    return offsets;
}

PyObjectWithGuard stackedEntriesToNumpyVector(const std::vector<Array>& entries, size_t rows, size_t subColumns,
                                              size_t j) {
    const Array& firstEntry = entries.at(0);
    const std::vector<size_t>& shape = od::raw::dimensionsOf(firstEntry);
    if (shape.size() > 32) throw od::EArrayIndexOutOfRange();
    const size_t perEntry = firstEntry.getNumberOfElements();
    if (perEntry == 0 || rows * subColumns != entries.size() * perEntry) throw od::EArrayIndexOutOfRange();
    return withNumericType(firstEntry.getType(), [&](auto tag) {
        using E = typename decltype(tag)::type;
        using N = typename NumpyElement<E>::type;
        return numpyVectorOf<E>(rows, [&](N* out) {
            for (size_t i = 0; i < rows; ++i) {
                // Value (i, j) of the row-major reshape is value f of the stacked entries.
                const size_t f = i * subColumns + j;
                const Array& entry = entries[f / perEntry];
                const E* data = od::raw::flatData<E>(entry);
                if (entry.getNumberOfElements() != perEntry) throw od::EArrayIndexOutOfRange();
                out[i] = toNumpyElement(data[columnMajorOfRowMajor(f % perEntry, shape.data(), shape.size())]);
            }
        });
    });
}

}  // namespace PythonOrvaneDataArray::detail
