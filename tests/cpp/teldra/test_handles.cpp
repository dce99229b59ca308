// Array handles: the default array, reference counts, adoption and copy-on-write for every kind.
#include <gtest/gtest.h>

#include <functional>

#include "support.hpp"

namespace teldra_test {
namespace {

// Follows a body through the handles that own it: adoption, sharing, moving, release, and the copy
// made when a shared body is about to be written. Copying an Array only adds a reference, and
// mutableImpl is the step that separates the copy from the rest. The copy-on-write table pairs a
// maker with a write for many kinds of body, so one test covers them all. Later tests look at
// nested arrays, property lists and the objects inside object arrays.
TEST(DefaultArray, AnswersEverythingSafely) {
    Array a;
    EXPECT_EQ(a.getType(), ArrayType::UNKNOWN);
    EXPECT_EQ(a.getNumberOfElements(), 0u);
    EXPECT_TRUE(a.isEmpty());
    EXPECT_FALSE(a.isSparse());
    EXPECT_EQ(a.getDimensions(), (std::vector<size_t>{0, 0}));
    EXPECT_EQ(a.getImpl(), nullptr);
    EXPECT_TRUE(a == Array());
    // Both have dimensions 0 by 0 and no elements; only the kind tells them apart.
    EXPECT_FALSE(a == make(ArrayType::DOUBLE, {0, 0}));
    // There is no body to make writable, and none is created on demand.
    EXPECT_THROW(a.mutableImpl(), std::exception);
}

TEST(RefCount, AdoptShareAndRelease) {
    // The raw pointer is kept only to watch the count; it owns nothing once a has adopted the
    // body.
    ArrayImpl* body = ArrayImpl::create(ArrayType::DOUBLE, {2, 2});
    EXPECT_EQ(body->useCount(), 1u);
    Array a(body);  // adopts: no reference added
    EXPECT_EQ(body->useCount(), 1u);
    {
        Array b = a;
        Array c;
        c = b;
        // Self-assignment must leave the count alone, neither losing nor adding a reference.
        c = c;
        // The owners are a, b and c.
        EXPECT_EQ(body->useCount(), 3u);
        // A move hands over c's reference: c is left empty and the owners are a, b and d, still
        // three.
        Array d = std::move(c);
        EXPECT_EQ(c.getImpl(), nullptr);
        EXPECT_EQ(body->useCount(), 3u);
    }
    EXPECT_EQ(body->useCount(), 1u);
    // Gives up ownership without lowering the count, so the caller now holds that one reference.
    ArrayImpl* handed = a.releaseImpl();
    EXPECT_EQ(handed, body);
    EXPECT_EQ(a.getImpl(), nullptr);
    EXPECT_EQ(body->useCount(), 1u);
    // Adopts the reference again, so the body is freed at the end of the test; otherwise it would
    // leak.
    Array back(handed);
    EXPECT_EQ(back.getNumberOfElements(), 4u);
}

#if defined(__GNUC__) && !defined(_WIN32)
// Outside parties hold a body through its first virtual slot only; it must be addRef.
TEST(RefCount, AddRefIsTheFirstVirtualFunction) {
    Array a = make(ArrayType::DOUBLE, {1, 1});
    auto* counted = static_cast<brevant::orvanedata::detail::RefCounted*>(a.getImpl());
    using Slot = void (*)(brevant::orvanedata::detail::RefCounted*);
    // Under this ABI a polymorphic object starts with a pointer to its table of virtual functions,
    // so the first read finds the table and index 0 its first entry. Declaring another virtual
    // function ahead of addRef would make the call below run that one instead.
    Slot first = (*reinterpret_cast<Slot**>(counted))[0];
    first(counted);
    EXPECT_EQ(counted->useCount(), 2u);
    // Balances the reference added through the slot, so that a's destructor can free the body.
    counted->release();
    EXPECT_EQ(counted->useCount(), 1u);
}
#endif

// make is called twice per case and must give equal arrays each time; write receives the body that
// mutableImpl returned.
struct CowCase {
    const char* name;
    std::function<Array()> make;
    std::function<void(ArrayImpl*)> write;
};

std::vector<CowCase> cowCases() {
    // Each write must make a difference that equality can see, since the copy is expected to
    // differ afterwards. Setting byte 3 of the doubles makes the first element nonzero. Index 3 of
    // the struct values is element 1, field "b", from 1 * 2 + 1. The sparse entry moves from row 0
    // to row 1, which is still within its two rows.
    return {
        {"double", [] { return make(ArrayType::DOUBLE, {2, 2}); },
         [](ArrayImpl* b) { b->data()[3] = 1; }},
        {"char", [] { return make(ArrayType::CHAR, {1, 3}); },
         [](ArrayImpl* b) { b->data()[0] = 'x'; }},
        {"string", [] { return make(ArrayType::ORVANE_STRING, {1, 2}); },
         [](ArrayImpl* b) { b->strings()[1] = std::u16string(u"x"); }},
        {"cell", [] { return make(ArrayType::CELL, {1, 2}); },
         [](ArrayImpl* b) { b->cells()[0] = scalar(1); }},
        {"struct value", [] { return Array(ArrayImpl::createStruct({1, 2}, {"a", "b"})); },
         [](ArrayImpl* b) { b->fieldValues()[3] = scalar(2); }},
        {"struct field", [] { return Array(ArrayImpl::createStruct({1, 2}, {"a"})); },
         [](ArrayImpl* b) { b->addField("z"); }},
        {"object element property", [] { return objects("C", {1, 2}); },
         [](ArrayImpl* b) { b->objects()[1]->properties().set("p", scalar(3)); }},
        {"object array property", [] { return objects("C", {1, 1}); },
         [](ArrayImpl* b) { b->arrayProperties().set("a", scalar(3)); }},
        {"object external dims", [] { return objects("C", {1, 1}); },
         [](ArrayImpl* b) { b->externalDims() = {3, 4}; }},
        {"handle", [] { return Array(ArrayImpl::createHandleRefs({1, 1}, "H", {5})); },
         [](ArrayImpl* b) { b->handleIds()[0] = 6; }},
        {"enum", [] { return Array(ArrayImpl::createEnum({1, 1}, "E", {"a"})); },
         [](ArrayImpl* b) { b->enumNames()[0] = "b"; }},
        {"sparse", [] { return sparse(ArrayType::SPARSE_LOGICAL, {2, 1}, {0}, {0, 1}, {1}); },
         [](ArrayImpl* b) { b->sparse().rowIndices[0] = 1; }},
    };
}

TEST(CopyOnWrite, WriteThroughOneHandleNeverShowsThroughAnother) {
    for (const auto& c : cowCases()) {
        SCOPED_TRACE(c.name);
        const Array original = c.make();
        // Made separately and never shared, so it shows what the original must still look like
        // after the write.
        const Array pristine = c.make();
        Array copy = original;
        ASSERT_EQ(copy.getImpl(), original.getImpl());
        // The body has two owners here, so mutableImpl must put a clone into copy before the write
        // happens. For object arrays the element objects need copying too, or the new property
        // would also show in the original.
        c.write(copy.mutableImpl());
        EXPECT_NE(copy.getImpl(), original.getImpl());
        EXPECT_EQ(original.getImpl()->useCount(), 1u);
        EXPECT_EQ(copy.getImpl()->useCount(), 1u);
        EXPECT_TRUE(original == pristine);
        EXPECT_FALSE(copy == original);
    }
}

TEST(CopyOnWrite, SingleOwnerWritesInPlace) {
    Array a = make(ArrayType::CELL, {1, 3});
    ArrayImpl* body = a.getImpl();
    // Asks for the writable body on each round; with one owner it must return the same one and not
    // a clone.
    for (size_t i = 0; i < 3; ++i) a.mutableImpl()->cells()[i] = scalar(double(i));
    EXPECT_EQ(a.getImpl(), body);
}

TEST(CopyOnWrite, NestedArraysAreSharedUntilWritten) {
    Array inner = filled<double>(ArrayType::DOUBLE, {1, 2});
    Array outer = make(ArrayType::CELL, {1, 1});
    outer.mutableImpl()->cells()[0] = inner;
    Array copy = outer;
    Array& copiedInner = copy.mutableImpl()->cells()[0];
    EXPECT_EQ(copiedInner.getImpl(), inner.getImpl());  // the clone shares its elements
    // The inner body is shared by inner and by the cells of outer and copy, so this write clones
    // it for copiedInner alone. The two others keep 1.0 and only the copy reads 9.0.
    put(copiedInner, 0, 9.0);
    EXPECT_EQ(get<double>(outer.getImpl()->cells()[0], 0), 1.0);
    EXPECT_EQ(get<double>(inner, 0), 1.0);
    EXPECT_EQ(get<double>(copy.getImpl()->cells()[0], 0), 9.0);
}

TEST(CopyOnWrite, NewCellElementsShareOneEmptyBodySafely) {
    Array cell = make(ArrayType::CELL, {1, 2});
    Array& first = cell.mutableImpl()->cells()[0];
    first.mutableImpl();  // gives element 0 a body of its own
    // Holds whether or not new elements start out with a common empty body: after the call above,
    // element 0 must not share one with element 1.
    EXPECT_NE(first.getImpl(), cell.getImpl()->cells()[1].getImpl());
    EXPECT_EQ(cell.getImpl()->cells()[1].getType(), ArrayType::DOUBLE);
}

TEST(PropertyList, KeepsInsertionOrderAndReplacesInPlace) {
    brevant::orvanedata::impl::PropertyList list;
    list.set("b", scalar(1));
    list.set("a", scalar(2));
    // Setting "b" again replaces its value in the first position, so the size stays 2 and "a"
    // stays second.
    list.set("b", scalar(3));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.entries()[0].first, "b");
    EXPECT_EQ(list.entries()[1].first, "a");
    EXPECT_TRUE(*list.find("b") == scalar(3));
    EXPECT_FALSE(list.has("c"));
    EXPECT_EQ(list.find("c"), nullptr);
}

TEST(ValueObjects, UndeclaredPropertiesMayBeSet) {
    Array a = objects("C", {1, 1});
    // Neither this name nor the one below is among those the classInfo helper passes to the class,
    // and both must still be accepted.
    a.mutableImpl()->objects()[0]->properties().set("undeclared", scalar(1));
    a.mutableImpl()->arrayProperties().set("alsoUndeclared", scalar(2));
    EXPECT_TRUE(a.getImpl()->objects()[0]->properties().has("undeclared"));
    EXPECT_TRUE(a.getImpl()->arrayProperties().has("alsoUndeclared"));
}

TEST(ObjectImpl, HandleAndValueObjectsAndTheirClones) {
    // The create functions and clone return an object that already carries one reference, so it is
    // adopted and not shared.
    IntrusivePtr<ObjectImpl> handle = IntrusivePtr<ObjectImpl>::adopt(ObjectImpl::createHandle("H", 7));
    EXPECT_TRUE(handle->isHandle());
    EXPECT_EQ(handle->className(), "H");
    EXPECT_EQ(handle->handleId(), 7u);
    IntrusivePtr<ObjectImpl> value = IntrusivePtr<ObjectImpl>::adopt(ObjectImpl::createValue(classInfo("V")));
    value->properties().set("p", scalar(1));
    IntrusivePtr<ObjectImpl> copy = IntrusivePtr<ObjectImpl>::adopt(value->clone());
    EXPECT_EQ(copy->useCount(), 1u);
    EXPECT_TRUE(copy->equals(*value));
    // The clone must own its property list; with a shared list both objects would change to 2 and
    // still be equal.
    copy->properties().set("p", scalar(2));
    EXPECT_FALSE(copy->equals(*value));
    EXPECT_FALSE(handle->equals(*value));
    EXPECT_THROW(ObjectImpl::createValue({}), std::exception);
}

}  // namespace
}  // namespace teldra_test
