// Makers of sparse, enumeration, handle-reference and opaque-kind arrays for tests.
#include "teldra/TestSupport.hpp"

#include <cstring>

namespace brevant::orvanedata::testing {

using impl::ArrayImpl;

// Wraps the bodies that ArrayImpl's create functions build into Array handles, so that tests can
// have kinds of arrays with chosen content. The shorter overloads fill in a small default shape
// and content and pass them to the full ones.
Array makeSparse(ArrayType kind, std::vector<size_t> dims, impl::SparseData data) {
    return Array(ArrayImpl::createSparse(kind, std::move(dims), std::move(data)));
}

// Builds a 2 by 2 matrix with a single stored value, one, at row 1 of column 0.
Array makeSparse(ArrayType kind) {
    impl::SparseData data;
    data.rowIndices = {1};
    // Column c owns the entries from columnStarts[c] up to columnStarts[c + 1]: column 0 has entry
    // 0, and column 1 runs from 1 to 1 and is empty.
    data.columnStarts = {0, 1, 1};
    const size_t size = ArrayImpl::sparseElementSizeOf(kind);
    // All bytes start at zero, so for the complex kinds, where just the leading real part is
    // written below, the imaginary part stays 0.
    data.data.assign(size, 0);
    switch (kind) {
        case ArrayType::SPARSE_LOGICAL: data.data[0] = 1; break;
        case ArrayType::SPARSE_DOUBLE:
        case ArrayType::SPARSE_COMPLEX_DOUBLE: {
            const double one = 1.0;
            std::memcpy(data.data.data(), &one, sizeof one);
            break;
        }
        case ArrayType::SPARSE_SINGLE:
        case ArrayType::SPARSE_COMPLEX_SINGLE: {
            const float one = 1.0f;
            std::memcpy(data.data.data(), &one, sizeof one);
            break;
        }
        default: break;  // createSparse refuses the kind
    }
    return makeSparse(kind, {2, 2}, std::move(data));
}

Array makeEnum(std::string className, std::vector<size_t> dims, std::vector<std::string> names) {
    return Array(ArrayImpl::createEnum(std::move(dims), std::move(className), std::move(names)));
}

Array makeEnum(std::string className, std::string name) {
    // One name for one element, as the 1 by 1 shape needs.
    return makeEnum(std::move(className), {1, 1}, {std::move(name)});
}

Array makeHandleRefs(std::string className, std::vector<size_t> dims, std::vector<uint64_t> ids) {
    return Array(ArrayImpl::createHandleRefs(std::move(dims), std::move(className), std::move(ids)));
}

Array makeHandleRefs(std::string className, uint64_t id) {
    return makeHandleRefs(std::move(className), {1, 1}, {id});
}

Array makeOpaque(ArrayType kind, std::vector<size_t> dims) {
    // Kinds that have a typed view are turned away, so a test that expects a kind without one
    // cannot pass by mistake.
    if (!ArrayImpl::isOpaqueKind(kind))
        throw impl::LibraryError("Kind " + std::to_string(static_cast<int32_t>(kind)) +
                                 " is not one of the kinds without a typed view (26, 33 to 35).");
    return Array(ArrayImpl::create(kind, std::move(dims)));
}

}  // namespace brevant::orvanedata::testing
