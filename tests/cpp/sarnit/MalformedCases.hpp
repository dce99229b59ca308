// Messages spoiled one way each from a valid sample, with a part of the error text each must raise.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ContextSupport.hpp"

namespace sarnit_test {

struct BadCase {
    std::string name;
    std::string sampleName;  // the valid array whose message is spoiled
    std::function<void(pb::ORVANE_Array&)> spoil;
    std::string expected;  // part of the error text
};

inline void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

inline void setDims(pb::ORVANE_Array& m, std::vector<uint64_t> dims) {
    m.clear_dims();
    for (uint64_t d : dims) m.add_dims(d);
}

inline const uint64_t kBig = uint64_t{1} << 32;

inline std::vector<BadCase> badCases() {
    return {
        {"UnknownKind", "double", [](auto& m) { m.set_type(38); }, "unknown array type 38"},
        {"NegativeKind", "double", [](auto& m) { m.set_type(-1); }, "unknown array type -1"},
        {"DataShort", "double", [](auto& m) { m.mutable_data()->pop_back(); }, "data holds 15 bytes"},
        {"DataLong", "double_0x3", [](auto& m) { m.set_data("x"); }, "data holds 1 bytes"},
        {"DimsDisagree", "double_specials", [](auto& m) { setDims(m, {3, 3}); }, "where the dimensions need 72"},
        {"DimsOverflow", "double", [](auto& m) { setDims(m, {kBig, kBig}); }, "overflows"},
        {"DimsOverflowBesideZero", "double_0x3", [](auto& m) { setDims(m, {0, kBig, kBig}); }, "overflows"},
        {"ByteSizeOverflow", "double", [](auto& m) { setDims(m, {kBig, kBig / 4}); }, "overflows"},
        {"LogicalNotBoolean", "logical", [](auto& m) { (*m.mutable_data())[1] = 2; }, "other than 0 or 1"},
        {"StringsCount", "string", [](auto& m) { m.mutable_strings()->RemoveLast(); }, "strings holds 3"},
        {"StringOddUnits", "string", [](auto& m) { m.mutable_strings(0)->set_utf16le("abc"); }, "odd number"},
        {"CellCount", "cell", [](auto& m) { m.add_elements(); }, "elements holds 4"},
        {"CellBadElement", "cell", [](auto& m) { m.mutable_elements(0)->set_type(99); }, "unknown array type 99"},
        {"StructCount", "struct", [](auto& m) { m.mutable_elements()->RemoveLast(); },
         "elements holds 3 entries where the dimensions need 4"},
        {"StructCountOverflow", "struct", [](auto& m) { setDims(m, {uint64_t{1} << 63}); }, "overflows"},
        {"FieldNameEmpty", "struct", [](auto& m) { m.set_field_names(0, ""); }, "field name is empty"},
        {"FieldNameTwice", "struct", [](auto& m) { m.set_field_names(0, "a"); }, "appears twice"},
        {"FieldNameNotAscii", "struct", [](auto& m) { m.set_field_names(0, "\xc3\xa9"); }, "not ASCII"},
        {"ObjectsCount", "value_objects", [](auto& m) { m.mutable_objects()->RemoveLast(); }, "objects holds 1"},
        {"ExternalDimsOverflow", "datetime", [](auto& m) { m.add_external_dims(kBig); m.add_external_dims(kBig); },
         "overflows"},
        {"PropertyTwice", "datetime", [](auto& m) { *m.add_array_properties() = m.array_properties(0); },
         "appears twice"},
        {"BadPropertyValue", "datetime",
         [](auto& m) { m.mutable_objects(0)->mutable_properties(0)->mutable_value()->set_type(5); },
         "data holds 48 bytes where the dimensions need 24"},
        {"HandleIdsCount", "handle", [](auto& m) { m.add_handle_ids(7); }, "handle_ids holds 4"},
        {"EnumNamesCount", "enum", [](auto& m) { m.clear_enum_names(); }, "enum_names holds 0"},
        {"SparseMissing", "sparse_double", [](auto& m) { m.clear_sparse(); }, "column_starts holds 0"},
        {"SparseThreeDims", "sparse_double", [](auto& m) { setDims(m, {3, 2, 2}); }, "exactly two dimensions"},
        {"SparseStartsCount", "sparse_double", [](auto& m) { m.mutable_sparse()->add_column_starts(3); },
         "column_starts holds 6 entries for 4 columns"},
        {"SparseStartsNotZero", "sparse_double", [](auto& m) { m.mutable_sparse()->set_column_starts(0, 1); },
         "does not span"},
        {"SparseLastNotNnz", "sparse_double", [](auto& m) { m.mutable_sparse()->set_column_starts(4, 2); },
         "does not span"},
        {"SparseStartsDescend", "sparse_double", [](auto& m) { m.mutable_sparse()->set_column_starts(2, 1); },
         "not ascending"},
        {"SparseStartsPastEnd", "sparse_double", [](auto& m) { m.mutable_sparse()->set_column_starts(1, 9); },
         "not ascending"},
        {"SparseRowOutside", "sparse_double", [](auto& m) { m.mutable_sparse()->set_row_indices(2, 3); },
         "outside the rows"},
        {"SparseRowsUnsorted", "sparse_double", [](auto& m) { m.mutable_sparse()->set_row_indices(1, 0); },
         "strictly ascending"},
        {"SparseDataSize", "sparse_double", [](auto& m) { m.mutable_sparse()->mutable_data()->append("x"); },
         "sparse data holds 25 bytes"},
        {"SparseLogicalNotBoolean", "sparse_logical", [](auto& m) { m.mutable_sparse()->set_data("\x02"); },
         "other than 0 or 1"},
        {"SparseHugeColumns", "sparse_empty", [](auto& m) { setDims(m, {0, ~uint64_t{0}}); },
         "column_starts holds 1 entries"},
    };
}

}  // namespace sarnit_test
