// Typed iterators over every kind with a view: writing through begin/end, reading through cbegin/cend.
#include "arraymodel/ArrayModel.hpp"
#include "quisset/Factories.hpp"
#include "teldra/TestSupport.hpp"

#include <gtest/gtest.h>

#include <complex>
#include <string>
#include <vector>

namespace od = orvane::data;
using od::ArrayType;
using Str = od::optional<std::u16string>;

namespace {

// Writes each kind of array through its iterator and reads it back through const iterators,
// comparing values and order. The flat element types share one typed test whose expected values
// come from Sampler, so the same function fills the array and checks it. The other kinds have
// their own tests, because their elements are strings, arrays, fields, properties, handles or
// enumeration names.
template <typename T> T sample(size_t i) { return static_cast<T>(i + 1); }
// Alternates, starting with true, so that two neighbours differ and a read from the wrong
// neighbour is noticed.
template <> bool sample<bool>(size_t i) { return i % 2 == 0; }
// The two parts differ, as in (5, 11) for i = 4, so swapped real and imaginary parts would fail.
template <typename T> std::complex<T> complexSample(size_t i) { return {static_cast<T>(i + 1), static_cast<T>(2 * i + 3)}; }

template <typename T>
class FlatIteration : public ::testing::Test {};

using FlatTypes = ::testing::Types<bool, char16_t, double, float, int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t,
                                   int64_t, uint64_t, std::complex<double>, std::complex<float>, std::complex<int8_t>,
                                   std::complex<uint8_t>, std::complex<int16_t>, std::complex<uint16_t>,
                                   std::complex<int32_t>, std::complex<uint32_t>, std::complex<int64_t>,
                                   std::complex<uint64_t>>;
TYPED_TEST_SUITE(FlatIteration, FlatTypes);

template <typename T> struct Sampler { static T at(size_t i) { return sample<T>(i); } };
// A class template is used because a function template cannot be partially specialized for
// std::complex of any T.
template <typename T> struct Sampler<std::complex<T>> { static std::complex<T> at(size_t i) { return complexSample<T>(i); } };

TYPED_TEST(FlatIteration, WritesThenReadsEveryElementInOrder) {
    using T = TypeParam;
    od::standalone::ArrayFactory f;
    od::TypedArray<T> a = f.createArray<T>({2, 3});
    EXPECT_EQ(a.getType(), od::GetArrayType<T>::type);
    size_t i = 0;
    // e is a proxy for the element, so assigning to this local variable writes into the array. The
    // counter also shows that each element was visited once.
    for (auto e : a) e = Sampler<T>::at(i++);
    EXPECT_EQ(i, 6u);

    const od::TypedArray<T>& ca = a;
    std::vector<T> got;
    // Uses the named members isEqual, increment and getRef, while the code below uses the
    // operators; both forms must agree.
    for (auto it = ca.cbegin(); !it.isEqual(ca.cend()); it.increment()) got.push_back(it.getRef());
    ASSERT_EQ(got.size(), 6u);
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(got[k], Sampler<T>::at(k)) << k;

    auto it = ca.begin();
    it.advance(4);
    EXPECT_EQ(static_cast<T>(*it), Sampler<T>::at(4));
    // Moving the copy must leave the first iterator at element 4.
    auto copy = it;
    ++copy;
    EXPECT_TRUE(it != copy);
    EXPECT_EQ(static_cast<T>(*copy), Sampler<T>::at(5));
    // The storage is the flat column-major buffer, as the data path exports it.
    T first;
    // Copied out bytewise, so the raw buffer is read without the iterator or the view being
    // involved.
    std::memcpy(static_cast<void*>(&first), a.getImpl()->data(), sizeof(T));
    EXPECT_EQ(first, Sampler<T>::at(0));
}

TEST(Iteration, StringsCellsStructsAndObjects) {
    od::standalone::ClientArrayFactory f;

    od::TypedArray<Str> strings = f.createArray<Str>({1, 3});
    size_t i = 0;
    for (auto e : strings) {
        // Element 1 is skipped and must read back as missing, not as empty text.
        if (i != 1) e = Str(std::u16string(i + 1, u'x'));
        ++i;
    }
    std::vector<Str> texts;
    for (Str s : std::as_const(strings)) texts.push_back(s);
    EXPECT_EQ(texts, (std::vector<Str>{Str(u"x"), Str(), Str(u"xxx")}));

    od::TypedArray<od::Array> cell = f.createArray<od::Array>({1, 2});
    for (auto e : cell) e = f.createScalar<double>(5.0);
    for (od::Array e : od::getReadOnlyElements<od::Array>(cell)) EXPECT_EQ(e, f.createScalar<double>(5.0));

    od::StructArray s = f.createStructArray({1, 2}, {"v"});
    // The counter starts again so that the read pass expects the same values as were written: 0
    // for the first element and 1 for the second.
    i = 0;
    for (auto e : s) e["v"] = f.createScalar<double>(static_cast<double>(i++));
    i = 0;
    for (auto e : std::as_const(s)) EXPECT_EQ(e["v"], f.createScalar<double>(static_cast<double>(i++)));

    od::ValueObjectArray objects = f.createValueObjectArray({2, 1}, f.createClassInfo(od::OrvaneClassIdentifier("C")), false);
    // The class was created without properties, so this assignment has to add "p" to each object.
    for (auto e : objects) e["p"] = f.createScalar<bool>(true);
    size_t seen = 0;
    for (od::ValueObject o : std::as_const(objects)) {
        EXPECT_EQ(o["p"], f.createScalar<bool>(true));
        ++seen;
    }
    // Guards against a loop that runs zero times, in which case no check inside it would have run.
    EXPECT_EQ(seen, 2u);
}

TEST(Iteration, HandlesEnumsAndChars) {
    od::TypedArray<od::HandleObjectRef> h = od::testing::makeHandleRefs("H", {1, 3}, {3, 4, 5});
    std::vector<uint64_t> ids;
    for (od::HandleObjectRef r : std::as_const(h)) ids.push_back(r.getId());
    EXPECT_EQ(ids, (std::vector<uint64_t>{3, 4, 5}));

    od::EnumArray e = od::testing::makeEnum("E", {3, 1}, {"a", "b", "c"});
    std::string names;
    for (od::Enumeration x : std::as_const(e)) names += x.getName();
    // Joined in iteration order, so one comparison covers both the names and their order.
    EXPECT_EQ(names, "abc");

    od::standalone::ArrayFactory f;
    od::CharArray c = f.createCharArray(std::u16string(u"hi"));
    std::u16string units;
    // A const char array yields plain char16_t values.
    for (char16_t u : std::as_const(c)) units += u;
    EXPECT_EQ(units, u"hi");
}

}  // namespace
