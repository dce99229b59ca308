// "category" columns to "categorical" variables: the distinct texts of the rows as category names,
// in order of first appearance, and one 8-bit code per row.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "convert/table/FrameToTableColumns.hpp"

namespace PythonOrvaneDataArray::detail::frame_in {

// The category names of one column as its rows name them: a text's code is its position among
// the names counted from 1, a new text becoming the next name. Codes are 8 bits wide.
class CategoryNames {
public:
    static constexpr size_t kMaxNames = 255;

    // The code of a row of this text; empty when the text would be name 256.
    std::optional<uint8_t> codeOf(const std::u16string& text);
    const std::vector<std::u16string>& names() const noexcept { return names_; }

private:
    std::unordered_map<std::u16string, uint8_t> codes_;
    std::vector<std::u16string> names_;
};

// The "categorical" of a "category" column of `rows` values. The rows' texts are those of their
// categories: as they are for categories of str, their str() when the rows hold values of more
// than one type (a gap among texts included: it is the empty text, and pandas' add_categories
// must accept that text as new); a column of any other values has no texts and is refused with
// ValueError. More than 255 names raise ValueError. Empty with the exception pending.
std::optional<Array> categoricalColumn(ColumnWriter& writer, ClientArrayFactory& factory, PyObject* series,
                                       size_t rows);

// The "categorical" of an n-by-1 string array; any other array throws the array library's error
// for a view of another kind. Empty with ValueError pending for more than 255 names.
std::optional<Array> categoricalOfStrings(ClientArrayFactory& factory, const Array& column);

}  // namespace PythonOrvaneDataArray::detail::frame_in
