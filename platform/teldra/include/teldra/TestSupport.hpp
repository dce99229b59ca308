// Makers of the array kinds that only the engine writes, for tests of the components that refuse them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "teldra/ArrayImpl.hpp"

namespace brevant::orvanedata::testing {

// A sparse array of one of the five sparse kinds, checked like any other.
Array makeSparse(ArrayType kind, std::vector<size_t> dims, impl::SparseData data);
// A 2-by-2 sparse array of the kind holding one non-zero (the value 1) at row 1, column 0.
Array makeSparse(ArrayType kind = ArrayType::SPARSE_DOUBLE);

// An enumeration array: one enumerant name per element.
Array makeEnum(std::string className, std::vector<size_t> dims, std::vector<std::string> names);
// A 1-by-1 enumeration.
Array makeEnum(std::string className = "Colour", std::string name = "red");

// A handle reference array: one id per element.
Array makeHandleRefs(std::string className, std::vector<size_t> dims, std::vector<uint64_t> ids);
// A 1-by-1 handle reference.
Array makeHandleRefs(std::string className = "Counter", uint64_t id = 1);

// An array of a kind without a typed view (26 or 33 to 35): dimensions only.
Array makeOpaque(ArrayType kind = static_cast<ArrayType>(26), std::vector<size_t> dims = {1, 1});

}  // namespace brevant::orvanedata::testing
