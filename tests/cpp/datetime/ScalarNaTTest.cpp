// The scalar not-a-time test that table columns ask before converting a "datetime": true only for
// one element whose DOUBLE Year is NaN, and never an exception.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "convert/to_python/DateTimeConverters.hpp"
#include "quisset/Factories.hpp"

namespace {

namespace od = brevant::orvanedata;
using PythonOrvaneDataArray::detail::datetimeIsScalarNaT;

// A "datetime" of dims whose element 0 holds Year (when given), with the external dimensions.
od::Array datetimeWithYear(const std::vector<size_t>& dims, const std::vector<size_t>& external,
                           const od::Array* year) {
    od::standalone::ClientArrayFactory factory;
    od::ValueObjectArray object =
        factory.createValueObjectArray(dims, factory.createClassInfo(od::OrvaneClassIdentifier("datetime")), false);
    object.mutableImpl()->externalDims() = external;
    if (year != nullptr && object.getNumberOfElements() != 0) object[size_t{0}][od::OrvanePropertyIdentifier("Year")] = *year;
    return object;
}

TEST(ScalarNaT, OnlyOneElementWithANaNDoubleYear) {
    od::standalone::ArrayFactory factory;
    const od::Array nan = factory.createScalar(std::nan(""));
    const od::Array year = factory.createScalar(2024.0);
    const od::Array intYear = factory.createScalar(int64_t{2024});
    const od::Array noYear = factory.createArray<double>({0, 0});
    struct Case {
        const char* name;
        od::Array array;
        bool nat;
    };
    const Case cases[] = {
        {"NaN year", datetimeWithYear({1, 1}, {1, 1}, &nan), true},
        {"NaN year, one element of a 1-by-2", datetimeWithYear({1, 1}, {1, 2}, &nan), false},
        {"a year", datetimeWithYear({1, 1}, {1, 1}, &year), false},
        {"INT64 year", datetimeWithYear({1, 1}, {1, 1}, &intYear), false},
        {"empty year", datetimeWithYear({1, 1}, {1, 1}, &noYear), false},
        {"no year", datetimeWithYear({1, 1}, {1, 1}, nullptr), false},
        {"no element", datetimeWithYear({0, 0}, {1, 1}, &nan), false},
        {"not an object", nan, false},
        {"no array", od::Array(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(datetimeIsScalarNaT(c.array), c.nat) << c.name;
}

}  // namespace
