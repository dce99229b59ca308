// "category" columns to "categorical" variables, from the column's codes and categories: each
// category's text is worked out once, and each row costs one lookup.
#include "convert/table/FrameToTableCategorical.hpp"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "convert/table/FrameToTableLayout.hpp"
#include "convert/table/TableCalls.hpp"
#include "convert/to_array/ScalarConverters.hpp"
#include "module/support/RaiseError.hpp"

namespace PythonOrvaneDataArray::detail::frame_in {

using table_calls::callMethod;
using table_calls::text;

namespace {

namespace od = brevant::orvanedata;
using PythonUtil::PyObjectGuardGetter;

std::optional<Array> refuseTooMany() { return raiseError(PyExc_ValueError, text::TooManyCategories); }

// A signed integer of 1, 2, 4 or 8 bytes, as numpy stores category codes.
int64_t readSigned(const unsigned char* item, Py_ssize_t size) {
    switch (size) {
        case 1: { int8_t v; std::memcpy(&v, item, 1); return v; }
        case 2: { int16_t v; std::memcpy(&v, item, 2); return v; }
        case 4: { int32_t v; std::memcpy(&v, item, 4); return v; }
        default: { int64_t v; std::memcpy(&v, item, 8); return v; }
    }
}

class CategoryColumn {
public:
    CategoryColumn(ColumnWriter& writer, ClientArrayFactory& factory, PyObject* series, size_t rows)
        : writer_(writer), factory_(factory), series_(series), rows_(rows) {}

    std::optional<Array> write() {
        if (!readCodes()) return std::nullopt;
        if (rows_ == 0) return categorical(CategoryNames(), factory_.createArray(ArrayType::UINT8, {0, 1}));
        // The types of the rows' values: a gap is pandas' float NaN.
        PyTypeObject* firstType = nullptr;
        bool heterogeneous = false;
        for (size_t i = 0; i < rows_; ++i) {
            PyTypeObject* type = typeOfRow(i);
            if (type == nullptr) return std::nullopt;
            if (i == 0) firstType = type;
            heterogeneous = heterogeneous || type != firstType;
        }
        if (heterogeneous) {
            // The empty text stands for the gaps, so it must be no category already: pandas says so.
            const PyObjectWithGuard empty = text("");
            PyObjectWithGuard added = PyObjectWithGuard::steal(empty ? PyList_New(1) : nullptr);
            if (!added || PyList_SetItem(added.get(), 0, PythonUtil::newReference(empty.get()).release()) != 0)
                return std::nullopt;
            if (!callMethod(accessor_.get(), "add_categories", {added.get()})) return std::nullopt;
            return fromTexts(true);
        }
        if (firstType == &PyUnicode_Type) return fromTexts(false);
        return refused();
    }

private:
    bool readCodes() {
        accessor_ = PyObjectGuardGetter::getAttrString(series_, "cat", true);
        if (!accessor_) return false;
        const PyObjectWithGuard codes = PyObjectGuardGetter::getAttrString(accessor_.get(), "codes", true);
        const PyObjectWithGuard values = codes ? toNumpy(codes.get()) : PyObjectWithGuard();
        categories_ = PyObjectGuardGetter::getAttrString(accessor_.get(), "categories", true);
        if (!values || !categories_) return false;
        const Py_ssize_t count = PySequence_Size(categories_.get());
        if (count < 0) return false;
        items_.resize(static_cast<size_t>(count));
        const PythonUtil::BufferView view(values.get(), PyBUF_RECORDS_RO);
        if (!view) return false;
        const Py_ssize_t size = view.itemSize();
        if (view.ndim() != 1 || static_cast<size_t>(view.shape(0)) != rows_ ||
            (size != 1 && size != 2 && size != 4 && size != 8)) {
            raiseError(PyExc_TypeError, text::NumpyResultUnexpected, "Categorical.codes");
            return false;
        }
        rowCodes_.resize(rows_);
        const auto* item = static_cast<const unsigned char*>(view.data());
        for (size_t i = 0; i < rows_; ++i, item += view.stride(0)) {
            const int64_t code = readSigned(item, size);
            if (code < -1 || code >= count) {
                raiseError(PyExc_TypeError, text::NumpyResultUnexpected, "Categorical.codes");
                return false;
            }
            rowCodes_[i] = code;
        }
        return true;
    }

    // The category of code c, fetched once (as indexing the column would give it).
    PyObject* category(int64_t code) {
        PyObjectWithGuard& held = items_[static_cast<size_t>(code)];
        if (!held) {
            held = PyObjectWithGuard::steal(PySequence_GetItem(categories_.get(), static_cast<Py_ssize_t>(code)));
        }
        return held.get();
    }

    PyTypeObject* typeOfRow(size_t i) {
        if (rowCodes_[i] < 0) return &PyFloat_Type;
        PyObject* value = category(rowCodes_[i]);
        return value != nullptr ? Py_TYPE(value) : nullptr;
    }

    // The text of category c: as it is, or its str(); a gap's is empty.
    std::optional<std::u16string> textOf(int64_t code, bool asStr) {
        if (code < 0) return std::u16string();
        PyObject* value = category(code);
        if (value == nullptr) return std::nullopt;
        const PyObjectWithGuard text =
            asStr ? PyObjectWithGuard::steal(PyObject_Str(value)) : PythonUtil::newReference(value);
        if (!text) return std::nullopt;
        std::optional<std::u16string> units = convertPyStrToUstring(text.get());
        if (!units) {
            raiseError(PyExc_TypeError, UnsupportedDataFrameColumnTypeError, getUnqualifiedName(text.get()));
            return std::nullopt;
        }
        return units;
    }

    std::optional<Array> fromTexts(bool asStr) {
        CategoryNames names;
        std::vector<uint8_t> codeOfCategory(items_.size() + 1, 0);  // 0: not worked out yet
        Array codes = factory_.createArrayForFilling<uint8_t>({rows_, 1});
        uint8_t* out = od::raw::mutableFlatData<uint8_t>(codes);
        for (size_t i = 0; i < rows_; ++i) {
            const int64_t code = rowCodes_[i];
            uint8_t& known = codeOfCategory[static_cast<size_t>(code + 1)];
            if (known == 0) {
                const std::optional<std::u16string> text = textOf(code, asStr);
                if (!text) return std::nullopt;
                const std::optional<uint8_t> assigned = names.codeOf(*text);
                if (!assigned) return refuseTooMany();
                known = *assigned;
            }
            out[i] = known;
        }
        return categorical(names, std::move(codes));
    }

    // Values that have no texts: the column as its values make it (a numeric array, say), which
    // no categorical can be made of.
    std::optional<Array> refused() {
        PyObjectWithGuard values = PyObjectWithGuard::steal(PyList_New(static_cast<Py_ssize_t>(rows_)));
        const PyObjectWithGuard nan = PyObjectWithGuard::steal(PyFloat_FromDouble(std::nan("")));
        if (!values || !nan) return std::nullopt;
        for (size_t i = 0; i < rows_; ++i) {
            PyObject* value = rowCodes_[i] < 0 ? nan.get() : category(rowCodes_[i]);
            if (value == nullptr) return std::nullopt;
            Py_IncRef(value);
            if (PyList_SetItem(values.get(), static_cast<Py_ssize_t>(i), value) != 0) return std::nullopt;
        }
        const std::optional<MissingMarkers> markers = MissingMarkers::load(false);
        if (!markers) return std::nullopt;
        const std::optional<Array> column = writer_.objectsColumn(values.get(), *markers);
        if (!column) return std::nullopt;
        return categoricalOfStrings(factory_, *column);
    }

    Array categorical(const CategoryNames& names, Array codes) {
        return makeCategorical(factory_, names.names(), std::move(codes));
    }

    ColumnWriter& writer_;
    ClientArrayFactory& factory_;
    PyObject* series_;
    size_t rows_;
    PyObjectWithGuard accessor_;
    PyObjectWithGuard categories_;
    std::vector<PyObjectWithGuard> items_;
    std::vector<int64_t> rowCodes_;
};

}  // namespace

std::optional<uint8_t> CategoryNames::codeOf(const std::u16string& text) {
    const auto found = codes_.find(text);
    if (found != codes_.end()) return found->second;
    if (names_.size() == kMaxNames) return std::nullopt;
    names_.push_back(text);
    const auto code = static_cast<uint8_t>(names_.size());
    codes_.emplace(text, code);
    return code;
}

std::optional<Array> categoricalColumn(ColumnWriter& writer, ClientArrayFactory& factory, PyObject* series,
                                       size_t rows) {
    return CategoryColumn(writer, factory, series, rows).write();
}

std::optional<Array> categoricalOfStrings(ClientArrayFactory& factory, const Array& column) {
    const std::vector<od::optional<std::u16string>>& strings = od::raw::stringElements(column);
    CategoryNames names;
    Array codes = factory.createArrayForFilling<uint8_t>({strings.size(), 1});
    uint8_t* out = od::raw::mutableFlatData<uint8_t>(codes);
    for (size_t i = 0; i < strings.size(); ++i) {
        if (!strings[i]) throw std::runtime_error(formatMessage(text::MissingStringValue));
        const std::optional<uint8_t> code = names.codeOf(*strings[i]);
        if (!code) return refuseTooMany();
        out[i] = *code;
    }
    return makeCategorical(factory, names.names(), std::move(codes));
}

}  // namespace PythonOrvaneDataArray::detail::frame_in
