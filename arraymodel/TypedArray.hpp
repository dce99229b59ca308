// Typed views of arrays, their iterators and the element references that read and write through them.
#pragma once

#include "arraymodel/ArrayType.hpp"
#include "arraymodel/Identifiers.hpp"
#include "arraymodel/Object.hpp"
#include "teldra/ArrayImpl.hpp"
#include "teldra/Reference.hpp"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace brevant::orvanedata {

// Gives element access to arrays through proxies: indexing a view or dereferencing an iterator
// yields an object that holds a path into the array and reads or writes when it is converted or
// assigned. A view checks the array's kind at construction, then builds its references through
// makeReference. Further indexing goes through descend, and writes go through assignFrom to
// assignElement, which checks writability before it stores. Non-const indexing and begin() call
// mutableImpl() before the reference is made, so a write stays out of other handles to the same
// body.
template <typename T, bool ReadOnly> class ArrayElementTypedRef;
template <bool ReadOnly> class ArrayElementRef;
template <typename T> class Reference;
template <typename T> class TypedIterator;

namespace detail {

using ReferencePtr = std::shared_ptr<ReferenceImpl>;

// Starts a path of one step that selects by linear index. This function does not compare the index
// with the array's size.
inline ReferencePtr makeReference(const Array& array, bool readOnly, size_t index) {
    PathIndex step;
    step.linear = index;
    return std::make_shared<ReferenceImpl>(array, readOnly, std::vector<PathIndex>{std::move(step)});
}

// Starts a path of one step that selects by name; isName tells such a step from one whose linear
// member counts.
inline ReferencePtr makeReference(const Array& array, bool readOnly, std::string name) {
    PathIndex step;
    step.isName = true;
    step.name = std::move(name);
    return std::make_shared<ReferenceImpl>(array, readOnly, std::vector<PathIndex>{std::move(step)});
}

// Descends the reference in place, then hands out an independent copy of the descended body.
template <typename Index>
ReferencePtr descend(const ReferencePtr& ref, Index index) {
    addIndex(*ref, std::move(index));
    return std::make_shared<ReferenceImpl>(*ref);
}

// Joins class and property name with a dot, so class Point and property x give "Point.x", which
// then serves as the name in a path step.
inline std::string propertyIndexText(const OrvanePropertyIdentifier& id) {
    return id.getClassName() + "." + id.getPropertyName();
}

// The type a value must have to be stored in an element of type T. It is T itself, except that an
// element viewed as TypedArray<U> is stored as a plain Array.
template <typename T> struct AssignedType { using type = T; };
template <typename U> struct AssignedType<TypedArray<U>> { using type = Array; };

// Depends on a template parameter, so a static_assert on it fires when its branch is instantiated
// and not when the template is merely parsed.
template <typename> inline constexpr bool alwaysFalse = false;

// Throws unless array is of `kind`: what every typed view (and every raw reader) asks first.
inline void checkViewKind(const Array& array, ArrayType kind) {
    // The match is exact, with no conversion between kinds: an INT32 array is refused by a double
    // view. The message gives both kinds as their numeric enum values.
    if (array.getType() != kind)
        throw std::invalid_argument("An array of kind " + std::to_string(static_cast<int32_t>(array.getType())) +
                                    " cannot be viewed as an array of kind " +
                                    std::to_string(static_cast<int32_t>(kind)) + ".");
}

// Stores a value that already has the stored type, choosing the setter at compile time from T.
// Callers with other value types come through assignFrom, which converts first.
template <typename T>
void assignElement(const ReferencePtr& ref, const typename AssignedType<T>::type& value) {
    // Comes before the dispatch so that each branch below is covered by the same check, whichever
    // setter it calls.
    checkWritable(*ref);
    // Taken for T = Array and also for T = TypedArray<U>, since AssignedType maps both to Array.
    if constexpr (std::is_same_v<typename AssignedType<T>::type, Array>) {
        setElement<Array>(*ref, value);
    } else if constexpr (std::is_same_v<T, ValueObject>) {
        object_set_value_x(ref.get(), value.getImpl());
    } else if constexpr (std::is_same_v<T, HandleObjectRef>) {
        handle_ref_set_value_x(ref.get(), value.getImpl());
    } else if constexpr (HasElementKind<T>::value) {
        setElement<T>(*ref, value);
    } else {
        static_assert(alwaysFalse<T>, "elements of this kind cannot be assigned");
    }
}

// Values already of the stored type go by reference; others (element references, other views,
// convertible numbers) are converted first.
template <typename T, typename V>
void assignFrom(const ReferencePtr& ref, V&& value) {
    using Stored = typename AssignedType<T>::type;
    if constexpr (std::is_same_v<std::decay_t<V>, Stored>) {
        assignElement<T>(ref, value);
    } else {
        // An explicit conversion, so narrowing compiles without complaint: 2.7 assigned to an
        // int32_t element is stored as 2. An element reference given as the value is read here,
        // before anything is written.
        assignElement<T>(ref, Stored(std::forward<V>(value)));
    }
}

// Base of the reference types. Copies of a holder share one ReferenceImpl through the shared_ptr.
// The constructor refuses null, which is why the members of derived classes dereference ref_
// without a test; a holder that has been moved from is null again and must not be used.
class ReferenceHolder {
public:
    explicit ReferenceHolder(ReferencePtr ref) : ref_(std::move(ref)) {
        if (!ref_) throw std::invalid_argument("An element reference needs a reference body.");
    }
    const ReferencePtr& getImpl() const noexcept { return ref_; }

protected:
    ReferencePtr ref_;
};

// Kind, dimensions and count of the array a reference names.
class ArrayReferenceExt : public ReferenceHolder {
public:
    using ReferenceHolder::ReferenceHolder;
    // Each of these calls resolves the path again through getArray instead of keeping an earlier
    // result, so a loop over the elements does better to read the count once.
    ArrayType getType() const { return getArray(*ref_).getType(); }
    std::vector<size_t> getDimensions() const { return getArray(*ref_).getDimensions(); }
    size_t getNumberOfElements() const { return getArray(*ref_).getNumberOfElements(); }
};

// Members that depend on the element type; the generic form serves the numeric, logical and char kinds.
template <typename T, bool ReadOnly>
class RefExt : public ReferenceHolder {
public:
    using ReferenceHolder::ReferenceHolder;
    // Implicit, so that double x = view[3] reads the element at that point; auto x = view[3] keeps
    // the reference instead and reads nothing yet.
    operator T() const { return getValue<T>(*ref_); }
};

template <bool ReadOnly>
class RefExt<optional<std::u16string>, ReadOnly> : public ReferenceHolder {
public:
    using ReferenceHolder::ReferenceHolder;
    operator optional<std::u16string>() const { return getValue<optional<std::u16string>>(*ref_); }
    // Reads the whole string to answer, so a caller that also needs the text saves a read by
    // converting to the optional once.
    bool has_value() const { return getValue<optional<std::u16string>>(*ref_).has_value(); }
    // The text; throws std::bad_optional_access for a missing string. Named rather than a conversion,
    // so that converting the reference to an optional never goes through the text.
    std::u16string text() const { return getValue<optional<std::u16string>>(*ref_).value(); }
};

template <bool ReadOnly>
class RefExt<Array, ReadOnly> : public ArrayReferenceExt {
public:
    using ArrayReferenceExt::ArrayReferenceExt;
    operator Array() const { return getValue<Array>(*ref_); }
    ArrayElementTypedRef<Array, ReadOnly> operator[](size_t index) const;
};

// Reference to one struct of a struct array, indexed by field name. When read-only, a field comes
// back as a const Array, so indexing that result directly picks the const operator[] and neither
// unshares a body nor allows assignment.
template <bool ReadOnly>
class RefExt<StructElement, ReadOnly> : public ReferenceHolder {
public:
    using ReferenceHolder::ReferenceHolder;
    using FieldResult = std::conditional_t<ReadOnly, const Array, Reference<Array>>;
    FieldResult operator[](std::string name) const;
    Range<ForwardIterator<const OrvaneFieldIdentifier>> getFieldNames() const {
        return fieldIdentifiers(*locateElement(*ref_, false).body);
    }
};

// Reference to one value object, indexed by property name. Read-only access gives the property as
// an Array; writable access gives a Reference<Array>, whose assignment writes the property back
// through the path.
template <bool ReadOnly>
class RefExt<ValueObject, ReadOnly> : public ReferenceHolder {
public:
    using ReferenceHolder::ReferenceHolder;
    using PropertyResult = std::conditional_t<ReadOnly, Array, Reference<Array>>;
    PropertyResult operator[](std::string name) const;
    PropertyResult operator[](const OrvanePropertyIdentifier& id) const { return (*this)[propertyIndexText(id)]; }
    operator ValueObject() const { return ValueObject(object_reference_shared_copy_x(ref_.get())); }
    ClassInfo getClassInfo() const { return ClassInfo(object_reference_get_class_info_x(ref_.get())); }
    ForwardIterator<const Property> begin() const {
        // The call reports the starting position through the pointer and returns the object; the
        // iterator needs both. end() works the same way with its own call.
        size_t position = 0;
        impl::ObjectImpl* object = object_reference_begin_x(ref_.get(), &position);
        return propertyIterator(object, position);
    }
    ForwardIterator<const Property> end() const {
        size_t position = 0;
        impl::ObjectImpl* object = object_reference_end_x(ref_.get(), &position);
        return propertyIterator(object, position);
    }
};

template <bool ReadOnly>
class RefExt<HandleObjectRef, ReadOnly> : public ReferenceHolder {
public:
    using ReferenceHolder::ReferenceHolder;
    operator HandleObjectRef() const { return HandleObjectRef(handle_object_ref_reference_shared_copy_x(ref_.get())); }
};

template <bool ReadOnly>
class RefExt<Enumeration, ReadOnly> : public ReferenceHolder {
public:
    using ReferenceHolder::ReferenceHolder;
    operator Enumeration() const {
        const ElementLocation loc = locateElement(*ref_, false);
        // The kind has to be confirmed before the next lines read className() and enumNames(),
        // which are meaningful for an enumeration body.
        checkElementKind(*loc.body, ArrayType::ENUM);
        const impl::ArrayImpl& body = *loc.body;
        return Enumeration(body.className(), body.enumNames().at(loc.index));
    }
};

template <typename U, bool ReadOnly>
class RefExt<TypedArray<U>, ReadOnly> : public ArrayReferenceExt {
public:
    using ArrayReferenceExt::ArrayReferenceExt;
    // The kind check of the TypedArray<U> constructor runs on each conversion, so it throws
    // std::invalid_argument if the referenced array is of another kind.
    operator TypedArray<U>() const { return TypedArray<U>(getArray(*ref_)); }
    // Read-only iteration over the referenced array as it is now.
    TypedIterator<const U> cbegin() const;
    TypedIterator<const U> cend() const;
};

}  // namespace detail

// An element reference as a typed view's operator[] gives it.
template <typename T, bool ReadOnly>
class ArrayElementTypedRef : public detail::RefExt<T, ReadOnly> {
    using Base = detail::RefExt<T, ReadOnly>;

public:
    explicit ArrayElementTypedRef(detail::ReferencePtr ref) : Base(std::move(ref)) {}
    ArrayElementTypedRef(const ArrayElementTypedRef&) = default;
    ArrayElementTypedRef(ArrayElementTypedRef&&) noexcept = default;

    // Assignment writes the value into the element; it never rebinds the reference.
    template <typename V, bool W = !ReadOnly, typename = std::enable_if_t<W>>
    ArrayElementTypedRef& operator=(V&& value) {
        detail::assignFrom<T>(this->ref_, std::forward<V>(value));
        return *this;
    }
    // A template is never used as the copy assignment operator, and the declared move constructor
    // would leave the implicit one deleted. This overload makes a[0] = b[1] copy the element
    // value: other is converted to the stored type, then written through this path.
    ArrayElementTypedRef& operator=(const ArrayElementTypedRef& other) {
        // Checked when the operator is instantiated, so a read-only reference type can still be
        // created, copied and read.
        static_assert(!ReadOnly, "a read-only reference cannot be assigned");
        detail::assignElement<T>(this->ref_, typename detail::AssignedType<T>::type(other));
        return *this;
    }

    // Offered for writable struct elements alone; U repeats T so that the condition removes the
    // operator from overload resolution for other types instead of failing to compile.
    template <typename U = T, typename = std::enable_if_t<std::is_same_v<U, StructElement> && !ReadOnly>>
    operator Reference<U>() const {
        // The check works on one copy of the reference body and the result receives another, so
        // neither shares its ReferenceImpl with this object.
        auto checked = std::make_shared<detail::ReferenceImpl>(*this->ref_);
        detail::validateReference<StructElement>(checked, true);
        return detail::castTo<Reference<StructElement>, false>(std::make_shared<detail::ReferenceImpl>(*this->ref_));
    }
};

// A writable reference to an element, field or property value.
template <typename T>
class Reference : public detail::RefExt<T, false> {
    using Base = detail::RefExt<T, false>;

public:
    explicit Reference(detail::ReferencePtr ref) : Base(std::move(ref)) {}
    Reference(const Reference&) = default;
    Reference(Reference&&) noexcept = default;

    template <typename V>
    Reference& operator=(V&& value) {
        detail::assignFrom<T>(this->ref_, std::forward<V>(value));
        return *this;
    }
    // Writes the value that other refers to and leaves both paths as they are. After r = s, r
    // still names its own element, and a later change to s's element does not reach it.
    Reference& operator=(const Reference& other) {
        detail::assignElement<T>(this->ref_, typename detail::AssignedType<T>::type(other));
        return *this;
    }
};

// The untyped reference that Array::operator[] gives.
template <bool ReadOnly>
class ArrayElementRef : public detail::RefExt<Array, ReadOnly> {
    using Base = detail::RefExt<Array, ReadOnly>;

public:
    explicit ArrayElementRef(detail::ReferencePtr ref) : Base(std::move(ref)) {}
    ArrayElementRef(const ArrayElementRef&) = default;
    ArrayElementRef(ArrayElementRef&&) noexcept = default;

    // Hides the operator[] of the base, which returns an ArrayElementTypedRef, so that in a[1][2]
    // the result stays an ArrayElementRef at each level.
    ArrayElementRef operator[](size_t index) const { return ArrayElementRef(detail::descend(this->ref_, index)); }

    template <typename V, bool W = !ReadOnly, typename = std::enable_if_t<W>>
    ArrayElementRef& operator=(V&& value) {
        detail::assignFrom<Array>(this->ref_, std::forward<V>(value));
        return *this;
    }
    ArrayElementRef& operator=(const ArrayElementRef& other) {
        static_assert(!ReadOnly, "a read-only reference cannot be assigned");
        detail::assignElement<Array>(this->ref_, Array(other));
        return *this;
    }
};

namespace detail {

// Defined down here because the body constructs an ArrayElementTypedRef, which is only declared
// where the class is written. The field and property operators below wait for Reference in the
// same way.
template <bool ReadOnly>
ArrayElementTypedRef<Array, ReadOnly> RefExt<Array, ReadOnly>::operator[](size_t index) const {
    return ArrayElementTypedRef<Array, ReadOnly>(descend(ref_, index));
}

template <bool ReadOnly>
typename RefExt<StructElement, ReadOnly>::FieldResult RefExt<StructElement, ReadOnly>::operator[](std::string name) const {
    if constexpr (ReadOnly) {
        return castTo<const Array, true>(descend(ref_, std::move(name)));
    } else {
        return castTo<Reference<Array>, false>(descend(ref_, std::move(name)));
    }
}

template <bool ReadOnly>
typename RefExt<ValueObject, ReadOnly>::PropertyResult RefExt<ValueObject, ReadOnly>::operator[](std::string name) const {
    if constexpr (ReadOnly) {
        return castTo<Array, true>(descend(ref_, std::move(name)));
    } else {
        return castTo<Reference<Array>, false>(descend(ref_, std::move(name)));
    }
}

}  // namespace detail

// An iterator over the elements of a typed view, column-major; const T reads, T writes.
template <typename T>
class TypedIterator {
    using U = std::remove_const_t<T>;
    static constexpr bool kReadOnly = std::is_const_v<T>;

public:
    using value_type = U;
    using reference = ArrayElementTypedRef<U, kReadOnly>;
    using pointer = void;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::input_iterator_tag;

    // The iterator keeps its own Array handle, so it stays usable after the view it came from is
    // gone.
    TypedIterator(Array array, size_t index) : array_(std::move(array)), index_(index) {}

    void increment() noexcept { ++index_; }
    // Computes in signed arithmetic so that n may be negative: index 5 advanced by -2 gives 3.
    // There is no bounds check, so the caller keeps the result between 0 and the element count.
    void advance(std::ptrdiff_t n) noexcept { index_ = static_cast<size_t>(static_cast<std::ptrdiff_t>(index_) + n); }
    // Builds a new reference body on each dereference and returns it by value. A loop variable
    // must therefore be auto or auto&&, as auto& cannot bind to it; with a non-const T, assigning
    // to that variable writes the array.
    reference getRef() const { return reference(detail::makeReference(array_, kReadOnly, index_)); }
    // Compares positions and not arrays, so both iterators must come from the same array. This
    // also lets begin() and end() match although each holds its own handle.
    bool isEqual(const TypedIterator& other) const noexcept { return index_ == other.index_; }
    size_t getIndex() const noexcept { return index_; }

    reference operator*() const { return getRef(); }
    TypedIterator& operator++() noexcept { increment(); return *this; }
    TypedIterator operator++(int) noexcept { TypedIterator old = *this; increment(); return old; }
    bool operator==(const TypedIterator& other) const noexcept { return isEqual(other); }
    bool operator!=(const TypedIterator& other) const noexcept { return !isEqual(other); }

private:
    Array array_;
    size_t index_;
};

// A view of an array whose kind has element type T. Adds no state; construction checks the kind.
template <typename T>
class TypedArray : public Array {
public:
    using element_type = T;
    using iterator = TypedIterator<T>;
    using const_iterator = TypedIterator<const T>;

    TypedArray(const Array& array) : Array(array) { checkKind(); }
    // The check follows the move, so when the kind does not match, the source has already been
    // moved from by the time the exception leaves.
    TypedArray(Array&& array) : Array(std::move(array)) { checkKind(); }
    TypedArray(const TypedArray&) = default;
    TypedArray(TypedArray&&) noexcept = default;
    // Needs no check, since the source is a view of the same T. A plain Array on the right is
    // first converted by a constructor above, which does check it.
    TypedArray& operator=(const TypedArray&) = default;
    TypedArray& operator=(TypedArray&&) noexcept = default;
    ~TypedArray() = default;

    // Writable access first gives the view a body of its own, so writes never show through copies.
    iterator begin() { mutableImpl(); return iterator(*this, 0); }
    // Needs no mutableImpl() call: unsharing leaves the element count unchanged, and the end
    // iterator is there to be compared by index.
    iterator end() { return iterator(*this, getNumberOfElements()); }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }
    const_iterator cbegin() const { return const_iterator(*this, 0); }
    const_iterator cend() const { return const_iterator(*this, getNumberOfElements()); }

    // Unsharing comes first so that the reference is built from this handle's own body. The const
    // overload skips it and returns a reference without assignment, so reading through a const
    // view avoids a possible copy.
    ArrayElementTypedRef<T, false> operator[](size_t index) {
        mutableImpl();
        return ArrayElementTypedRef<T, false>(detail::makeReference(*this, false, index));
    }
    ArrayElementTypedRef<T, true> operator[](size_t index) const {
        return ArrayElementTypedRef<T, true>(detail::makeReference(*this, true, index));
    }

private:
    void checkKind() const { detail::checkViewKind(*this, GetArrayType<T>::type); }
};

class CharArray : public TypedArray<char16_t> {
public:
    using TypedArray<char16_t>::TypedArray;
    // A base's copy constructor is not inherited, so this one accepts a TypedArray<char16_t>; its
    // kind is already established and is not checked again. StructArray, ValueObjectArray and
    // EnumArray repeat the pattern.
    CharArray(const TypedArray<char16_t>& other) : TypedArray<char16_t>(other) {}

    // Every unit below 0x80, in order; the others are dropped.
    std::string toAscii() const {
        // The result can be shorter than the array: the units 'a', 0x00E9, 'b' give "ab".
        // Positions in the text therefore need not match element indices.
        const std::u16string units = toUTF16();
        std::string out;
        out.reserve(units.size());
        for (char16_t unit : units)
            if (unit < 0x80) out += static_cast<char>(unit);
        return out;
    }
    std::u16string toUTF16() const {
        const impl::ArrayImpl* body = getImpl();
        std::u16string units(body->numel(), u'\0');
        // Copies the storage as it lies, so a matrix comes out column by column. An empty array
        // skips the copy and gives an empty string.
        if (!units.empty()) std::memcpy(&units[0], body->data(), units.size() * sizeof(char16_t));
        return units;
    }
};

class StructArray : public TypedArray<StructElement> {
public:
    using TypedArray<StructElement>::TypedArray;
    StructArray(const TypedArray<StructElement>& other) : TypedArray<StructElement>(other) {}

    Range<ForwardIterator<const OrvaneFieldIdentifier>> getFieldNames() const { return detail::fieldIdentifiers(*getImpl()); }
    size_t getNumberOfFields() const { return getImpl()->fieldNames().size(); }
};

// Adds access by property name to the access by element index. The using-declaration for
// operator[] is needed because the string overloads here would otherwise hide the inherited index
// overloads.
class ValueObjectArray : public TypedArray<ValueObject> {
public:
    using TypedArray<ValueObject>::TypedArray;
    using TypedArray<ValueObject>::operator[];
    ValueObjectArray(const TypedArray<ValueObject>& other) : TypedArray<ValueObject>(other) {}

    std::vector<size_t> getExternalDimensions() const { return getImpl()->externalDims(); }
    ClassInfo getClassInfo() const { return ClassInfo(object_array_get_class_info_x(getImpl())); }
    bool hasArrayProperty(const std::string& name) const {
        // The cast makes the call go to the const arrayProperties(), since getImpl() gives a
        // pointer to a non-const body even here.
        return detail::findProperty(static_cast<const impl::ArrayImpl*>(getImpl())->arrayProperties(), name) != nullptr;
    }
    bool hasArrayProperty(const OrvanePropertyIdentifier& id) const { return hasArrayProperty(id.getPropertyName()); }

    // Properties of the array as a whole.
    Array operator[](const std::string& name) const {
        // Resolves the one-step name path at once and returns the array, so the temporary
        // reference ends with this statement.
        return detail::getArray(*detail::makeReference(*this, true, name));
    }
    Array operator[](const OrvanePropertyIdentifier& id) const { return (*this)[detail::propertyIndexText(id)]; }
    Reference<Array> operator[](const std::string& name) {
        // As with element indexing, the body is unshared before the writable reference is made, so
        // that assigning the property leaves other handles unchanged.
        mutableImpl();
        return Reference<Array>(detail::makeReference(*this, false, name));
    }
    Reference<Array> operator[](const OrvanePropertyIdentifier& id) { return (*this)[detail::propertyIndexText(id)]; }
};

class EnumArray : public TypedArray<Enumeration> {
public:
    using TypedArray<Enumeration>::TypedArray;
    EnumArray(const TypedArray<Enumeration>& other) : TypedArray<Enumeration>(other) {}
    const std::string& getClassName() const { return getImpl()->className(); }
};

namespace detail {

// The array is fetched anew by each of cbegin() and cend(), so the referenced array should not be
// replaced between the two calls. The temporary view may end here because the iterator holds its
// own handle.
template <typename U, bool ReadOnly>
TypedIterator<const U> RefExt<TypedArray<U>, ReadOnly>::cbegin() const {
    return TypedArray<U>(getArray(*ref_)).cbegin();
}
template <typename U, bool ReadOnly>
TypedIterator<const U> RefExt<TypedArray<U>, ReadOnly>::cend() const {
    return TypedArray<U>(getArray(*ref_)).cend();
}

}  // namespace detail

// Read-only range over the elements of an array of T's kind.
template <typename T>
Range<TypedIterator<const T>> getReadOnlyElements(const Array& array) {
    // Throws if the array is not of T's kind. The view is local, yet the returned range outlives
    // it, since both iterators carry their own handles.
    TypedArray<T> view(array);
    return Range<TypedIterator<const T>>(view.cbegin(), view.cend());
}

// The untyped element access of every array handle.
inline ArrayElementRef<false> Array::operator[](size_t index) {
    // A non-const handle unshares its body even when the element is then just read; indexing
    // through a const Array& avoids that.
    mutableImpl();
    return ArrayElementRef<false>(detail::makeReference(*this, false, index));
}
inline ArrayElementRef<true> Array::operator[](size_t index) const {
    return ArrayElementRef<true>(detail::makeReference(*this, true, index));
}

}  // namespace brevant::orvanedata

namespace orvane {
namespace data = brevant::orvanedata;
}
