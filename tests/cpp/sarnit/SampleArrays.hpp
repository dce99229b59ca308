// A fixed set of arrays of every kind, built straight on the array bodies; the Python wire fixture
// describes the same set, so each side can check what the other writes.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <teldra/ArrayImpl.hpp>

namespace sarnit_test {

using brevant::orvanedata::Array;
using brevant::orvanedata::ArrayType;
using brevant::orvanedata::impl::ArrayImpl;
using brevant::orvanedata::impl::ClassInfoImpl;
using brevant::orvanedata::impl::ObjectImpl;
using brevant::orvanedata::impl::SparseData;
template <typename T>
using Ptr = brevant::orvanedata::detail::IntrusivePtr<T>;

template <typename T>
Array flat(ArrayType kind, std::vector<size_t> dims, const std::vector<T>& values) {
    Array a(ArrayImpl::createUninitialized(kind, std::move(dims)));
    if (a.getImpl()->dataSize() != values.size() * sizeof(T)) throw std::logic_error("sample size");
    if (!values.empty()) std::memcpy(a.mutableImpl()->data(), values.data(), values.size() * sizeof(T));
    return a;
}

inline Array dbl(std::vector<double> values, std::vector<size_t> dims) {
    return flat(ArrayType::DOUBLE, std::move(dims), values);
}

inline Array chr(std::u16string text, std::vector<size_t> dims) {
    return flat(ArrayType::CHAR, std::move(dims), std::vector<char16_t>(text.begin(), text.end()));
}

inline Array chr(std::u16string text) { return chr(text, {1, text.size()}); }

inline Array str(std::vector<brevant::orvanedata::optional<std::u16string>> values, std::vector<size_t> dims) {
    Array a(ArrayImpl::create(ArrayType::ORVANE_STRING, std::move(dims)));
    a.mutableImpl()->strings() = std::move(values);
    return a;
}

inline Array cell(std::vector<Array> values, std::vector<size_t> dims) {
    Array a(ArrayImpl::create(ArrayType::CELL, std::move(dims)));
    a.mutableImpl()->cells() = std::move(values);
    return a;
}

// values: element by element, one entry per field in field order.
inline Array structArray(std::vector<std::string> names, std::vector<Array> values, std::vector<size_t> dims) {
    Array a(ArrayImpl::createStruct(std::move(dims), std::move(names)));
    a.mutableImpl()->fieldValues() = std::move(values);
    return a;
}

using Props = std::vector<std::pair<std::string, Array>>;

inline Array valueObject(const std::string& cls, std::vector<size_t> dims, std::vector<size_t> external,
                         const Props& arrayProps, const std::vector<Props>& elements) {
    auto info = Ptr<ClassInfoImpl>::adopt(new ClassInfoImpl(cls, {}, {}));
    Array a(ArrayImpl::createValueObject(std::move(dims), info));
    ArrayImpl& body = *a.mutableImpl();
    body.externalDims() = ArrayImpl::normaliseDims(std::move(external));
    for (const auto& [name, value] : arrayProps) body.arrayProperties().set(name, value);
    for (size_t i = 0; i < elements.size(); ++i) {
        body.objects().at(i) = Ptr<ObjectImpl>::adopt(ObjectImpl::createValue(info));
        for (const auto& [name, value] : elements[i]) body.objects()[i]->properties().set(name, value);
    }
    return a;
}

inline Array sparse(ArrayType kind, std::vector<size_t> dims, std::vector<uint64_t> rows,
                    std::vector<uint64_t> starts, std::vector<unsigned char> bytes) {
    SparseData d;
    d.rowIndices = std::move(rows);
    d.columnStarts = std::move(starts);
    d.data = std::move(bytes);
    return Array(ArrayImpl::createSparse(kind, std::move(dims), std::move(d)));
}

template <typename T>
std::vector<unsigned char> bytesOf(const std::vector<T>& values) {
    std::vector<unsigned char> out(values.size() * sizeof(T));
    if (!out.empty()) std::memcpy(out.data(), values.data(), out.size());
    return out;
}

// Every numeric kind as a 1-by-2 array holding 1 and 2 (complex: 1+2i and 3+4i).
template <typename T>
Array numericSample(ArrayType kind, bool complex) {
    std::vector<T> v = complex ? std::vector<T>{1, 2, 3, 4} : std::vector<T>{1, 2};
    return flat(kind, {1, 2}, v);
}

inline std::vector<std::pair<std::string, Array>> sampleArrays() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<std::pair<std::string, Array>> s;
    s.emplace_back("empty", Array());
    s.emplace_back("double", numericSample<double>(ArrayType::DOUBLE, false));
    s.emplace_back("single", numericSample<float>(ArrayType::SINGLE, false));
    s.emplace_back("int8", numericSample<int8_t>(ArrayType::INT8, false));
    s.emplace_back("uint8", numericSample<uint8_t>(ArrayType::UINT8, false));
    s.emplace_back("int16", numericSample<int16_t>(ArrayType::INT16, false));
    s.emplace_back("uint16", numericSample<uint16_t>(ArrayType::UINT16, false));
    s.emplace_back("int32", numericSample<int32_t>(ArrayType::INT32, false));
    s.emplace_back("uint32", numericSample<uint32_t>(ArrayType::UINT32, false));
    s.emplace_back("int64", numericSample<int64_t>(ArrayType::INT64, false));
    s.emplace_back("uint64", numericSample<uint64_t>(ArrayType::UINT64, false));
    s.emplace_back("complex_double", numericSample<double>(ArrayType::COMPLEX_DOUBLE, true));
    s.emplace_back("complex_single", numericSample<float>(ArrayType::COMPLEX_SINGLE, true));
    s.emplace_back("complex_int8", numericSample<int8_t>(ArrayType::COMPLEX_INT8, true));
    s.emplace_back("complex_uint8", numericSample<uint8_t>(ArrayType::COMPLEX_UINT8, true));
    s.emplace_back("complex_int16", numericSample<int16_t>(ArrayType::COMPLEX_INT16, true));
    s.emplace_back("complex_uint16", numericSample<uint16_t>(ArrayType::COMPLEX_UINT16, true));
    s.emplace_back("complex_int32", numericSample<int32_t>(ArrayType::COMPLEX_INT32, true));
    s.emplace_back("complex_uint32", numericSample<uint32_t>(ArrayType::COMPLEX_UINT32, true));
    s.emplace_back("complex_int64", numericSample<int64_t>(ArrayType::COMPLEX_INT64, true));
    s.emplace_back("complex_uint64", numericSample<uint64_t>(ArrayType::COMPLEX_UINT64, true));
    s.emplace_back("double_specials", dbl({1.5, -0.0, nan, inf, -inf, 6}, {2, 3}));
    s.emplace_back("double_0x3", dbl({}, {0, 3}));
    s.emplace_back("int64_limits", flat<int64_t>(ArrayType::INT64, {2, 1},
                                                 {std::numeric_limits<int64_t>::min(),
                                                  std::numeric_limits<int64_t>::max()}));
    s.emplace_back("logical", flat<uint8_t>(ArrayType::LOGICAL, {2, 2}, {1, 0, 0, 1}));
    s.emplace_back("char", chr(u"h\u00e9llo"));
    s.emplace_back("char_lone_surrogate", chr(std::u16string{u'a', char16_t(0xD800), u'b'}));
    s.emplace_back("char_matrix", chr(u"abcdef", {2, 3}));
    s.emplace_back("string", str({u"abc", std::nullopt, std::u16string{char16_t(0xDC00)}, u""}, {1, 4}));
    s.emplace_back("string_3d", str({u"a", u"b", u"c", u"d", u"e", u"f", u"g", std::nullopt}, {2, 2, 2}));
    s.emplace_back("cell", cell({dbl({7}, {1, 1}), chr(u"x"), cell({str({u"in"}, {1, 1})}, {1, 1})}, {1, 3}));
    s.emplace_back("cell_0x3", cell({}, {0, 3}));
    s.emplace_back("struct", structArray({"b", "a"},
                                         {dbl({1}, {1, 1}), chr(u"one"), dbl({2}, {1, 1}), chr(u"two")},
                                         {1, 2}));
    s.emplace_back("struct_no_fields", structArray({}, {}, {1, 1}));
    s.emplace_back("struct_0x1", structArray({"x"}, {}, {0, 1}));
    s.emplace_back("datetime",
                   valueObject("datetime", {1, 1}, {2, 3},
                               {{"Format", chr(u"yyyy-MM-dd")}, {"TimeZone", chr(u"UTC")}},
                               {{{"data", dbl({1, 2, 3, 4, 5, 6}, {2, 3})}}}));
    s.emplace_back("value_objects",
                   valueObject("pkg.Thing", {1, 2}, {1, 2},
                               {{"Meta", structArray({"k"}, {chr(u"v")}, {1, 1})}},
                               {{{"a", dbl({1}, {1, 1})}, {"b", chr(u"x")}},
                                {{"inner", valueObject("pkg.Inner", {1, 1}, {1, 1}, {},
                                                       {{{"z", str({u"deep"}, {1, 1})}}})}}}));
    s.emplace_back("handle", Array(ArrayImpl::createHandleRefs({1, 3}, "pkg.Handle",
                                                               {1, 2, std::numeric_limits<uint64_t>::max()})));
    s.emplace_back("enum", Array(ArrayImpl::createEnum({1, 2}, "pkg.Colour", {"red", "green"})));
    s.emplace_back("sparse_double", sparse(ArrayType::SPARSE_DOUBLE, {3, 4}, {0, 2, 1}, {0, 2, 2, 3, 3},
                                           bytesOf<double>({1.5, -2, 3})));
    s.emplace_back("sparse_logical", sparse(ArrayType::SPARSE_LOGICAL, {2, 2}, {1}, {0, 1, 1}, {1}));
    s.emplace_back("sparse_complex_double", sparse(ArrayType::SPARSE_COMPLEX_DOUBLE, {2, 2}, {0, 1}, {0, 1, 2},
                                                   bytesOf<double>({1, -1, 2, 0.5})));
    s.emplace_back("sparse_single", sparse(ArrayType::SPARSE_SINGLE, {2, 1}, {1}, {0, 1}, bytesOf<float>({4})));
    s.emplace_back("sparse_complex_single", sparse(ArrayType::SPARSE_COMPLEX_SINGLE, {1, 2}, {0}, {0, 0, 1},
                                                   bytesOf<float>({0, 1})));
    s.emplace_back("sparse_empty", sparse(ArrayType::SPARSE_DOUBLE, {0, 0}, {}, {0}, {}));
    for (int kind : {26, 33, 34, 35})
        s.emplace_back("opaque_" + std::to_string(kind),
                       Array(ArrayImpl::create(static_cast<ArrayType>(kind), {2, 2})));
    return s;
}

inline Array sample(const std::string& name) {
    for (auto& [n, a] : sampleArrays())
        if (n == name) return a;
    throw std::logic_error("no sample " + name);
}

}  // namespace sarnit_test
