// Element references: descending paths, property index texts, copy-on-write, objects and fields.
#include "arraymodel/ArrayModel.hpp"
#include "quisset/Factories.hpp"
#include "teldra/TestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace od = orvane::data;
using od::ArrayType;
using Str = od::optional<std::u16string>;

namespace {

// Shared factory and small builders for the tests below. Two kinds of element reference run
// through them: indexing a mutable array gives a writable one, while indexing through
// std::as_const or a const alias gives a read-only one. Writes therefore use the plain variable
// and checks mostly go through the const path, so that reading back does not itself take the
// writable route.
class References : public ::testing::Test {
protected:
    od::standalone::ClientArrayFactory f;
    // Gives a new array on each call. Expectations such as EXPECT_EQ(x, num(42)) therefore rest on
    // equality by content, not on a shared body.
    od::Array num(double v) { return f.createScalar<double>(v); }
    od::ValueObjectArray object(const std::string& cls, std::vector<size_t> dims = {1, 1}) {
        return f.createValueObjectArray(std::move(dims), f.createClassInfo(od::OrvaneClassIdentifier(cls)), false);
    }
    // s.a.b = 42 with s and s.a one-element structs.
    od::StructArray nested() {
        // Both levels have a field "b" with different values, so a lookup shows where it landed:
        // 42 means the inner struct was reached, 7 means the outer one.
        od::StructArray inner = f.createStructArray({1, 1}, {"b"});
        inner[0]["b"] = num(42);
        od::StructArray outer = f.createStructArray({1, 1}, {"a", "b"});
        outer[0]["a"] = inner;
        outer[0]["b"] = num(7);
        return outer;
    }
};

// Indexing moves the reference object itself, besides giving a result to chain on. A reference
// kept in a variable thus remembers how deep it has gone.
TEST_F(References, IndexingOneReferenceTwiceDescendsTwice) {
    od::StructArray s = nested();
    auto writable = s[0];
    // The unused result does not make this line idle: it moves writable from s[0] to s[0].a.
    // Without it the next line would read the outer "b", which is 7 instead of 42.
    writable["a"];
    EXPECT_EQ(static_cast<od::Array>(writable["b"]), num(42));

    const od::StructArray& cs = s;
    auto readOnly = cs[0];
    readOnly["a"];
    EXPECT_EQ(readOnly["b"], num(42));
    // A fresh reference for each access reaches the outer field.
    EXPECT_EQ(cs[0]["b"], num(7));
}

TEST_F(References, CellElementReferencesDescendTwice) {
    // The inner cell holds 1 and a one-element cell around 5. Starting at co[0], r[1] steps into
    // that one-element cell and r[0] then reads 5, whereas a fresh co[0][0] reads 1.
    auto inner = f.createCellArray({1, 2}, std::vector<od::Array>{num(1), f.createCellArray<od::Array>({1, 1}, num(5))});
    auto outer = f.createCellArray<od::Array>({1, 1}, inner);
    const auto& co = outer;
    auto r = co[0];
    r[1];
    EXPECT_EQ(static_cast<od::Array>(r[0]), num(5));
    EXPECT_EQ(static_cast<od::Array>(co[0][0]), num(1));
    // Writing two levels down leaves the element's siblings as they were.
    outer[0][1][0] = num(6);
    EXPECT_EQ(static_cast<od::Array>(co[0][1][0]), num(6));
    EXPECT_EQ(static_cast<od::Array>(co[0][0]), num(1));
    // The variable inner was stored in outer before the write, yet still reads 5. The nested write
    // must copy what it shares with inner instead of changing it in place.
    EXPECT_EQ(static_cast<od::Array>(inner[1][0]), num(5));
}

// The path entry for a property is the class name, a dot and the property name. With no class name
// the dot stays, so "q" is recorded as ".q" and not as "q".
TEST_F(References, PropertyIdentifierIndexText) {
    od::ValueObjectArray obj = object("C");
    struct Case { od::OrvanePropertyIdentifier id; const char* text; };
    for (const Case& c : {Case{od::OrvanePropertyIdentifier("C", "p"), "C.p"}, Case{od::OrvanePropertyIdentifier("q"), ".q"}}) {
        // The reference is kept in a variable because the checks inspect its own path after
        // indexing has extended it. Writing obj[0][c.id] directly would leave nothing to inspect.
        auto element = obj[0];
        element[c.id] = num(3);
        ASSERT_FALSE(element.getImpl()->path.empty());
        EXPECT_EQ(element.getImpl()->path.back().name, c.text);
        EXPECT_TRUE(element.getImpl()->path.back().isName);
        // Reading back uses the bare property name, so a value written under "C.p" must be found
        // as "p".
        EXPECT_EQ(od::ValueObject(std::as_const(obj)[0])[c.id.getPropertyName()], num(3));
    }
    EXPECT_EQ(od::OrvanePropertyIdentifier("q").getClassName(), "");
    EXPECT_EQ(od::OrvanePropertyIdentifier("q").getPropertyName(), "q");
}

TEST_F(References, WriteThroughReferenceDoesNotShowThroughEarlierCopy) {
    od::TypedArray<double> a = f.createArray<double>({1, 3});
    // Taken before the write. Assigning a[1] must then give a separate contents, so that before
    // keeps the 0.0 with which the new array was filled.
    const od::Array before = a;
    a[1] = 5.0;
    EXPECT_EQ(static_cast<double>(std::as_const(a)[1]), 5.0);
    EXPECT_EQ(static_cast<double>(od::TypedArray<double>(before)[1]), 0.0);

    od::StructArray s = f.createStructArray({1, 1}, {"c"});
    s[0]["c"] = f.createCellArray({1, 2}, std::vector<od::Array>{num(1), num(2)});
    // The copy is made at the struct level, but the next write lands two levels down, in the cell
    // held by "c". Separating the outer struct alone would not do: the cell must be separated too,
    // or copy would read 9 instead of 2.
    const od::StructArray copy = s;
    s[0]["c"][1] = num(9);
    EXPECT_EQ(static_cast<od::Array>(std::as_const(s)[0]["c"][1]), num(9));
    EXPECT_EQ(static_cast<od::Array>(copy[0]["c"][1]), num(2));
}

TEST_F(References, FillingThroughOneOwnerWritesInPlace) {
    od::TypedArray<double> a = f.createArray<double>({1, 100});
    // A raw pointer identifies the body without becoming an owner. Holding a second od::Array here
    // instead would make the first write copy, and the pointer comparisons would fail.
    const od::impl::ArrayImpl* body = a.getImpl();
    for (size_t i = 0; i < 100; ++i) a[i] = static_cast<double>(i);
    EXPECT_EQ(a.getImpl(), body);
    // Taking e by value is enough, since it stands for the element and not for a copied double.
    // The 1.0 read from element 99 afterwards shows that the assignment reached the array.
    for (auto e : a) e = 1.0;
    EXPECT_EQ(a.getImpl(), body);
    EXPECT_EQ(static_cast<double>(std::as_const(a)[99]), 1.0);

    od::StructArray s = f.createStructArray({1, 1}, {"v"});
    s[0]["v"] = f.createArray<od::Array>({1, 50});
    s[0]["v"][0] = num(0);  // the nested body is unshared once here, then written in place
    // The temporary od::Array ends with this statement, so it is no longer an owner when the loop
    // starts. Kept in a named variable, it would force the first write of the loop to copy the
    // nested body.
    const od::impl::ArrayImpl* nestedBody = static_cast<od::Array>(std::as_const(s)[0]["v"]).getImpl();
    for (size_t i = 0; i < 50; ++i) s[0]["v"][i] = num(1);
    EXPECT_EQ(static_cast<od::Array>(std::as_const(s)[0]["v"]).getImpl(), nestedBody);
}

TEST_F(References, ReferenceOutlivesItsView) {
    // The local array is destroyed when the lambda returns. The reference must keep the body alive
    // by itself, or the assignment below would write to memory already released.
    auto ref = [this] {
        od::TypedArray<Str> strings = f.createArray<Str>({1, 2});
        return strings[1];
    }();
    ref = Str(u"kept");
    EXPECT_EQ(ref.text(), u"kept");
}

TEST_F(References, StructFieldsThroughReferences) {
    od::StructArray s = f.createStructArray({2, 1}, {"x", "y"});
    s[1]["y"] = num(2);
    const od::StructArray& cs = s;
    EXPECT_EQ(cs[1]["y"], num(2));
    // A field that was created but not assigned reads as a 0-by-0 double array. An unknown field
    // name throws instead, even on a write: assigning does not add a field.
    EXPECT_EQ(cs[0]["y"], f.createArray(ArrayType::DOUBLE, {0, 0}));
    EXPECT_ANY_THROW(s[0]["z"] = num(1));
    EXPECT_ANY_THROW(cs[2]["x"]);
    od::Reference<od::StructElement> element = s[1];
    element["x"] = num(4);
    EXPECT_EQ(cs[1]["x"], num(4));
    // element has descended into "x" by now; a fresh reference names the struct element again.
    EXPECT_ANY_THROW(element.getFieldNames());
    od::Reference<od::StructElement> fresh = s[1];
    std::vector<std::string> names;
    for (const auto& id : fresh.getFieldNames()) names.push_back(id.getName());
    EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));
    // A reference that names no struct element is refused on conversion.
    auto cell = f.createArray<od::Array>({1, 1});
    // Element 0 belongs to a cell array, not a struct array. With false as the second argument the
    // mismatch comes back as the return value.
    EXPECT_FALSE(od::detail::validateReference<od::StructElement>(std::as_const(cell)[0].getImpl(), false));
}

TEST_F(References, ValueObjectPropertiesThroughReferences) {
    od::ValueObjectArray obj = object("C", {1, 2});
    obj[1]["p"] = num(1);
    obj[1]["q"] = num(2);
    obj[1]["p"] = num(3);  // replaces, keeps its place
    const od::ValueObjectArray& co = obj;
    EXPECT_EQ(co[1]["p"], num(3));
    // Properties belong to single elements: element 0 lacks "p" although element 1 has it. Unlike
    // an unassigned struct field, an absent property throws when read.
    EXPECT_ANY_THROW(co[0]["p"]);
    od::ValueObject v = co[1];
    EXPECT_TRUE(v.hasProperty("q"));
    EXPECT_FALSE(v.hasProperty("r"));
    EXPECT_EQ(v["q"], num(2));
    EXPECT_EQ(v.getClassInfo().getClassIdentifier().getName(), "C");
    EXPECT_EQ(co[0].getClassInfo().getClassName(), "C");

    std::vector<std::string> names;
    std::vector<od::Array> values;
    // Iteration follows the order in which the properties were first set. "p" was overwritten last
    // but still comes first, now with 3.
    for (const od::Property& p : co[1]) {
        names.push_back(p.getIdentifier().getPropertyName());
        values.push_back(p.castToArray());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"p", "q"}));
    EXPECT_EQ(values, (std::vector<od::Array>{num(3), num(2)}));
}

TEST_F(References, ArrayLevelProperties) {
    od::ValueObjectArray obj = object("datetime");
    EXPECT_FALSE(obj.hasArrayProperty("TimeZone"));
    // The property is indexed on the array itself, with no element in between. It is stored apart
    // from the element properties, which is why reading it through element 0 throws at the end.
    obj[od::OrvanePropertyIdentifier("TimeZone")] = f.createScalar<std::string>("UTC");
    EXPECT_TRUE(obj.hasArrayProperty(od::OrvanePropertyIdentifier("TimeZone")));
    EXPECT_EQ(std::as_const(obj)["TimeZone"], f.createScalar<std::string>("UTC"));
    EXPECT_ANY_THROW(std::as_const(obj)["Missing"]);
    EXPECT_ANY_THROW(std::as_const(obj)[0]["TimeZone"]);
}

TEST_F(References, ObjectElementsAreSharedThenCopiedOnWrite) {
    od::ValueObjectArray a = object("C");
    a[0]["p"] = num(1);
    od::ValueObjectArray b = object("C");
    // Assigning the element copies the value seen by the reader, not a link to a. The later write
    // of 2 through b must leave a at 1.
    b[0] = od::ValueObject(std::as_const(a)[0]);
    EXPECT_EQ(std::as_const(b)[0]["p"], num(1));
    b[0]["p"] = num(2);
    EXPECT_EQ(std::as_const(b)[0]["p"], num(2));
    EXPECT_EQ(std::as_const(a)[0]["p"], num(1));
    od::ValueObjectArray other = object("D");
    // An element takes objects of its array's class: an object of class "C" is refused by an array
    // of class "D".
    EXPECT_ANY_THROW(other[0] = od::ValueObject(std::as_const(a)[0]));
}

TEST_F(References, HandleReferencesAndEnumerations) {
    od::TypedArray<od::HandleObjectRef> h = od::testing::makeHandleRefs("Counter", {1, 2}, {5, 6});
    od::HandleObjectRef second = std::as_const(h)[1];
    EXPECT_EQ(second.getId(), 6u);
    EXPECT_EQ(second.getClassName(), "Counter");
    h[0] = second;
    EXPECT_EQ(od::HandleObjectRef(std::as_const(h)[0]).getId(), 6u);
    od::TypedArray<od::HandleObjectRef> otherClass = od::testing::makeHandleRefs("Other", 9);
    // Handles follow the same class rule as value objects, so a "Other" handle cannot be stored
    // among "Counter" handles.
    EXPECT_ANY_THROW(h[1] = od::HandleObjectRef(std::as_const(otherClass)[0]));

    od::EnumArray e = od::testing::makeEnum("Colour", {1, 2}, {"red", "blue"});
    od::Enumeration blue = std::as_const(e)[1];
    EXPECT_EQ(blue.getName(), "blue");
    EXPECT_EQ(blue.getClassName(), "Colour");
    EXPECT_EQ(e.getClassName(), "Colour");
}

TEST_F(References, StringElementsAsText) {
    // The text mixes encoded lengths: one, one and two UTF-16 units become one, two and four UTF-8
    // bytes. The surrogate pair has to be joined into one code point first. The second element is
    // a missing string, which has no text at all and is not the same as an empty one.
    const std::vector<Str> values{Str(u"h\u00e9\U0001F600"), Str()};
    auto strings = f.createArray({1, 2}, values.begin(), values.end());
    EXPECT_EQ(od::detail::castToString(std::as_const(strings)[0].getImpl()), "h\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_ANY_THROW(od::detail::castToString(std::as_const(strings)[1].getImpl()));
    EXPECT_TRUE(std::as_const(strings)[0].has_value());
    EXPECT_FALSE(std::as_const(strings)[1].has_value());
    EXPECT_EQ(std::as_const(strings)[0].text(), u"h\u00e9\U0001F600");
    EXPECT_THROW(std::as_const(strings)[1].text(), std::bad_optional_access);
}

TEST_F(References, AccessIsCheckedForBoundsAndKind) {
    od::TypedArray<double> a = f.createArray<double>({1, 3});
    EXPECT_ANY_THROW(static_cast<double>(std::as_const(a)[3]));
    EXPECT_ANY_THROW(a[3] = 1.0);
    // Typed views do not convert numbers. A double array is refused as int32_t or char, and a
    // default-constructed od::Array is refused as double.
    EXPECT_THROW(od::TypedArray<int32_t>{a}, std::exception);
    EXPECT_THROW(od::CharArray{a}, std::exception);
    EXPECT_THROW(od::TypedArray<double>{od::Array()}, std::exception);
    EXPECT_ANY_THROW(od::detail::getValue<int32_t>(*std::as_const(a)[0].getImpl()));
    // A read-only body refuses writes even through the library calls.
    EXPECT_ANY_THROW(od::detail::setElement<double>(*std::as_const(a)[0].getImpl(), 1.0));
    EXPECT_ANY_THROW(od::detail::setElement<od::Array>(*std::as_const(a)[0].getImpl(), num(1)));
}

TEST_F(References, UntypedElementAccessOfAnArray) {
    od::Array cell = f.createArray(ArrayType::CELL, {1, 2});
    const od::Array before = cell;
    cell[1] = num(8);
    EXPECT_EQ(static_cast<od::Array>(std::as_const(cell)[1]), num(8));
    EXPECT_EQ(static_cast<od::Array>(std::as_const(cell)[1]).getType(), ArrayType::DOUBLE);
    // The reference reports the dimensions of the array stored in the cell, 1-by-1, not those of
    // the cell array, 1-by-2.
    EXPECT_EQ(std::as_const(cell)[1].getDimensions(), (std::vector<size_t>{1, 1}));
    EXPECT_NE(static_cast<od::Array>(std::as_const(before)[1]), num(8));
}

TEST_F(References, TypedArrayReferenceIteratesReadOnly) {
    od::ValueObjectArray d = f.createValueObjectScalar(od::OrvaneClassIdentifier("duration"), {od::OrvanePropertyIdentifier("millis")});
    const std::vector<double> millis{1.0, 2.0, 3.0};
    // The last argument is a size in bytes, not an element count: three doubles of 8 bytes make
    // 24.
    d[0]["millis"] = f.createArrayWithData(ArrayType::DOUBLE, {3, 1}, millis.data(), millis.size() * sizeof(double));
    // The typed reference is built from the implementation of a temporary reference and must
    // remain usable after that temporary is gone, since the lines below assign and iterate through
    // it.
    od::Reference<od::TypedArray<double>> ref(d[0]["millis"].getImpl());
    ref = std::as_const(d)[0]["millis"];  // assignment goes to the property, not the reference
    std::vector<double> got;
    for (auto it = ref.cbegin(); it != ref.cend(); ++it) got.push_back(*it);
    EXPECT_EQ(got, millis);
    EXPECT_EQ(ref.getNumberOfElements(), 3u);
}

}  // namespace
