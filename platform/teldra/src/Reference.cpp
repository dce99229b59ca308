// Resolution of reference paths into array bodies, and the object functions built on it.
#include "teldra/Reference.hpp"

#include <string>

namespace brevant::orvanedata {
namespace detail {
namespace {

// Walks a ReferenceImpl's path from its root array down through cells, struct fields and object
// properties, and reads or writes what it ends at. resolve takes one PathIndex at a time and
// leaves a Place, which getArray, setArray and locateElement interpret; the extern "C" functions
// reach object and handle elements through locateKind. On a write walk, each body or object below
// the root is made writable before the walk goes deeper, so the pointers in a Place lead into
// storage that may be changed. A Place points into live bodies and is used at once, not kept.
std::string kindText(ArrayType kind) { return std::to_string(static_cast<int32_t>(kind)); }

// Where resolution stands: at an array value (a handle slot) or at one element of a body. A property
// that a write is about to create is pending in its list.
struct Place {
    // Set while the walk stands at an array value; null at an element or a pending property. It
    // points into the body or property list that holds the handle.
    Array* slot = nullptr;
    // Lost on the first step, since toArray and toElement reset the whole Place; it stays true
    // just for an empty path.
    bool isRoot = false;
    impl::ArrayImpl* body = nullptr;
    size_t index = 0;
    bool atElement = false;
    // When this is set, slot is null and atElement is false, so setArray has to test it before it
    // falls through to the slot.
    impl::PropertyList* pendingList = nullptr;
    // Holds the part after the last dot, as propertyKey cuts it, not the text of the path step.
    std::string pendingName;
};

// Gives the body behind the current slot. For a write below the root it goes through mutableImpl,
// so that a body shared with another handle is not changed under that handle.
impl::ArrayImpl* bodyAt(const Place& place, bool write) {
    // The root body was unshared by the reference's maker; writes go into it as it is.
    impl::ArrayImpl* body = (write && !place.isRoot) ? place.slot->mutableImpl() : place.slot->getImpl();
    if (body == nullptr) throw std::invalid_argument("The reference reaches an array without a body.");
    return body;
}

void toArray(Place& place, Array* slot) {
    place = Place{};
    place.slot = slot;
}

// Indexes are zero-based and linear, so for a body of 6 elements 5 is the last one accepted and an
// empty body refuses every index. The check comes first and leaves place as it was when it throws.
void toElement(Place& place, impl::ArrayImpl* body, size_t index) {
    if (index >= body->numel())
        throw std::out_of_range("Index " + std::to_string(index) + " is out of range for an array of " +
                                std::to_string(body->numel()) + " elements.");
    place = Place{};
    place.body = body;
    place.index = index;
    place.atElement = true;
}

// On a write the body must already be the writer's own, because the clone is put back into its
// slot.
impl::ObjectImpl& objectForAccess(impl::ArrayImpl& body, size_t index, bool write) {
    auto& slot = body.objects()[index];
    if (!slot) throw std::invalid_argument("The value-object element has no object.");
    // A count above 1 means that another owner sees the same object. It is cloned and the clone
    // replaces it in this element alone, so the other owner keeps the old properties.
    if (write && slot->useCount() > 1) slot = IntrusivePtr<impl::ObjectImpl>::adopt(slot->clone());
    return *slot;
}

// Moves to an existing property, or leaves a pending one when setArray may create it. The list
// itself is not touched here; a missing name is an error on reads, on steps before the last, and
// for callers that do not create.
void toProperty(Place& place, impl::PropertyList& list, const std::string& name, bool write, bool last,
                bool createMissing) {
    if (const Array* found = findProperty(list, name)) {
        // The const comes from findProperty's signature; the list was passed in as mutable, and on
        // a write its owner has already been unshared.
        toArray(place, const_cast<Array*>(found));
        return;
    }
    if (!(write && last && createMissing))
        throw std::invalid_argument("No property named '" + name + "'.");
    place = Place{};
    place.pendingList = &list;
    // Cut to the short name, so that a later lookup by either the dotted or the short text finds
    // the new property.
    place.pendingName = propertyKey(name);
}

// Each step is read according to where the walk stands: a number after an array picks an element,
// a number after a cell element goes into the array stored there, and a name picks a field or
// property. The path {2, 0} on a cell array thus ends at element 0 of the array held in cell 2.
// With no steps the result is the root slot.
Place resolve(const ReferenceImpl& ref, bool write, bool createMissing) {
    Place place;
    // The const is dropped so that Place has one pointer type. The root handle itself is not
    // replaced: setArray refuses that, and writes go into its body.
    place.slot = const_cast<Array*>(&ref.root);
    place.isRoot = true;
    const size_t steps = ref.path.size();
    for (size_t k = 0; k < steps; ++k) {
        const PathIndex& step = ref.path[k];
        const bool last = k + 1 == steps;
        if (place.pendingList != nullptr)
            throw std::invalid_argument("No property named '" + place.pendingName + "'.");
        if (place.atElement) {
            impl::ArrayImpl& body = *place.body;
            const size_t index = place.index;
            if (!step.isName) {
                if (body.kind() != ArrayType::CELL)
                    throw std::invalid_argument("An element of an array of kind " + kindText(body.kind()) +
                                                " cannot be indexed.");
                toArray(place, &body.cells()[index]);
                // toArray has just set the slot that bodyAt reads, so the order matters. On a
                // write this unshares the stored array before one of its elements is addressed.
                toElement(place, bodyAt(place, write), step.linear);
            } else if (body.kind() == ArrayType::STRUCT) {
                const size_t field = body.fieldIndex(step.name);
                // Field values lie element by element: with 2 fields, field 1 of element 3 is at 3
                // * 2 + 1 = 7.
                toArray(place, &body.fieldValues()[index * body.fieldNames().size() + field]);
            } else if (body.kind() == ArrayType::VALUE_OBJECT) {
                impl::ObjectImpl& object = objectForAccess(body, index, write);
                // A name on one element reaches that object's own properties, whereas a name on
                // the whole array reaches the array properties below.
                toProperty(place, object.properties(), step.name, write, last, createMissing);
            } else {
                throw std::invalid_argument("An element of an array of kind " + kindText(body.kind()) +
                                            " has no field or property '" + step.name + "'.");
            }
        } else {
            impl::ArrayImpl* body = bodyAt(place, write);
            if (!step.isName) {
                toElement(place, body, step.linear);
            } else if (body->kind() == ArrayType::STRUCT) {
                // A name on a whole struct array reaches a field of its one element.
                if (body->numel() != 1)
                    throw std::invalid_argument("Field '" + step.name + "' of a struct array with " +
                                                std::to_string(body->numel()) + " elements is ambiguous.");
                const size_t field = body->fieldIndex(step.name);
                // With a single element the element offset is 0, so the field number alone is the
                // position.
                toArray(place, &body->fieldValues()[field]);
            } else if (body->kind() == ArrayType::VALUE_OBJECT) {
                toProperty(place, body->arrayProperties(), step.name, write, last, createMissing);
            } else {
                throw std::invalid_argument("An array of kind " + kindText(body->kind()) +
                                            " has no field or property '" + step.name + "'.");
            }
        }
    }
    return place;
}

// Writes one to four bytes: the lead byte carries the top bits and each further byte six more.
// 0x20AC takes the three-byte branch and gives E2 82 AC. Surrogates must be handled by the caller,
// as they would be encoded here like any other value.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Adds the kind check to locateElement, so callers can use the accessor that belongs to that kind
// on the returned body.
ElementLocation locateKind(const ReferenceImpl& ref, bool write, ArrayType kind) {
    const ElementLocation loc = locateElement(ref, write);
    checkElementKind(*loc.body, kind);
    return loc;
}

}  // namespace

// The index is stored unchecked; its range is tested at each resolution against the body found
// then.
void addIndex(ReferenceImpl& ref, size_t index) {
    PathIndex step;
    step.linear = index;
    ref.path.push_back(std::move(step));
}

void addIndex(ReferenceImpl& ref, std::string name) {
    PathIndex step;
    step.isName = true;
    step.name = std::move(name);
    ref.path.push_back(std::move(step));
}

// Throws std::logic_error, unlike the std::invalid_argument used for paths and kinds that do not
// fit.
void checkWritable(const ReferenceImpl& ref) {
    if (ref.readOnly) throw std::logic_error("The element reference is read-only.");
}

void checkElementKind(const impl::ArrayImpl& body, ArrayType kind) {
    if (body.kind() != kind)
        throw std::invalid_argument("The element is of kind " + kindText(body.kind()) + ", not of kind " +
                                    kindText(kind) + ".");
}

// Asks resolve not to create properties, so a missing one is an error even for a write. A path
// that ends at a whole array, such as a field or an empty path, is refused.
ElementLocation locateElement(const ReferenceImpl& ref, bool forWrite) {
    if (forWrite) checkWritable(ref);
    const Place place = resolve(ref, forWrite, false);
    if (!place.atElement) throw std::invalid_argument("The reference does not name an element.");
    return ElementLocation{place.body, place.index};
}

// A path may end at a slot, whose array is returned, or at a cell element, whose content is
// returned. Elements of other kinds hold no array and are refused.
Array getArray(const ReferenceImpl& ref) {
    const Place place = resolve(ref, false, false);
    if (place.atElement) {
        checkElementKind(*place.body, ArrayType::CELL);
        // The walk was a read, so the body may be shared; the const view keeps this access a read
        // as well.
        return static_cast<const impl::ArrayImpl*>(place.body)->cells()[place.index];
    }
    return *place.slot;
}

// The one caller that lets resolve leave a pending property. Writability is checked before the
// walk, because the walk itself can already unshare bodies and objects.
void setArray(const ReferenceImpl& ref, Array value) {
    checkWritable(ref);
    Place place = resolve(ref, true, true);
    if (place.pendingList != nullptr) {
        // The property comes into being here, after the whole path has resolved, so a failed walk
        // adds none.
        place.pendingList->set(place.pendingName, std::move(value));
    } else if (place.atElement) {
        checkElementKind(*place.body, ArrayType::CELL);
        place.body->cells()[place.index] = std::move(value);
    } else if (place.isRoot) {
        throw std::invalid_argument("A reference cannot replace the array it starts from.");
    } else {
        *place.slot = std::move(value);
    }
}

// Converts UTF-16 to UTF-8. A missing string is an error, while a present empty one gives an empty
// result.
std::string castToString(const ReferenceImpl& ref) {
    const optional<std::u16string> value = getValue<optional<std::u16string>>(ref);
    if (!value) throw std::invalid_argument("A missing string has no text.");
    std::string out;
    // Enough for pure ASCII text; other text takes more bytes and lets the string grow.
    out.reserve(value->size());
    const std::u16string& s = *value;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t unit = s[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            // Joins a high and a low unit into one code point: D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600. The extra increment below keeps the low unit from being read
            // again as a lone one.
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            appendUtf8(out, 0xFFFD);  // a lone surrogate has no UTF-8 form
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

template <>
bool validateReference<StructElement>(const std::shared_ptr<ReferenceImpl>& ref, bool throwOnFailure) {
    // Runs the same read walk as real access, so the answer covers the path, the ranges and the
    // final kind. Rethrowing with a bare throw keeps the original exception type and text.
    try {
        locateKind(*ref, false, ArrayType::STRUCT);
        return true;
    } catch (const std::exception&) {
        if (throwOnFailure) throw;
        return false;
    }
}

// The full text wins over its last part: "a.b" is looked up as it stands and then as "b". Text
// without a dot gets a single lookup.
const Array* findProperty(const impl::PropertyList& list, const std::string& indexText) noexcept {
    if (const Array* found = list.find(indexText)) return found;
    const size_t dot = indexText.rfind('.');
    if (dot == std::string::npos) return nullptr;
    return list.find(indexText.substr(dot + 1));
}

std::string propertyKey(const std::string& indexText) {
    const size_t dot = indexText.rfind('.');
    return dot == std::string::npos ? indexText : indexText.substr(dot + 1);
}

}  // namespace detail

using detail::ReferenceImpl;

extern "C" {

// Drops one reference and accepts null; the object lives on while others hold it.
void object_destroy_impl_x(impl::ObjectImpl* object) noexcept {
    if (object != nullptr) object->release();
}

// Despite the name no copy is made: the element's own object is returned with one more reference,
// which the caller must release.
impl::ObjectImpl* object_reference_shared_copy_x(const ReferenceImpl* ref) {
    const auto loc = detail::locateKind(*ref, false, ArrayType::VALUE_OBJECT);
    impl::ObjectImpl* object = static_cast<const impl::ArrayImpl*>(loc.body)->objects()[loc.index].get();
    if (object == nullptr) throw std::invalid_argument("The value-object element has no object.");
    object->addRef();
    return object;
}

// Null and handle objects are refused before the reference is looked at. The class is compared by
// name, as an array holds objects of one class.
void object_set_value_x(const ReferenceImpl* ref, impl::ObjectImpl* object) {
    if (object == nullptr || object->isHandle())
        throw std::invalid_argument("Only a value object can be stored in a value-object element.");
    detail::checkWritable(*ref);
    const auto loc = detail::locateKind(*ref, true, ArrayType::VALUE_OBJECT);
    const auto& cls = loc.body->classInfo();
    if (object->className() != cls->className())
        throw std::invalid_argument("An object of class '" + object->className() +
                                    "' cannot be stored in an array of class '" + cls->className() + "'.");
    // Shared, not copied: a later write through either owner unshares it first.
    loc.body->objects()[loc.index] = detail::IntrusivePtr<impl::ObjectImpl>::share(object);
}

// The caller gets a reference of its own and must release it.
impl::ClassInfoImpl* object_array_get_class_info_x(const impl::ArrayImpl* body) {
    if (body == nullptr || body->kind() != ArrayType::VALUE_OBJECT)
        throw std::invalid_argument("Only a value-object array has class information.");
    impl::ClassInfoImpl* cls = body->classInfo().get();
    cls->addRef();
    return cls;
}

impl::ClassInfoImpl* object_reference_get_class_info_x(const ReferenceImpl* ref) {
    impl::ObjectImpl* object = object_reference_shared_copy_x(ref);
    // Takes over the reference added by the call above, so the object is released on every way
    // out, including the throw below.
    auto held = detail::IntrusivePtr<impl::ObjectImpl>::adopt(object);
    impl::ClassInfoImpl* cls = held->classInfo().get();
    if (cls == nullptr) throw std::invalid_argument("The object has no class information.");
    // Added while the object is still held, so the class information outlives it for the caller.
    cls->addRef();
    return cls;
}

// Together with object_reference_end_x this spans the properties as a half-open range: an object
// with 3 of them gives positions 0 and 3. Each call adds a reference of its own, and position is
// left unwritten when the lookup throws.
impl::ObjectImpl* object_reference_begin_x(const ReferenceImpl* ref, size_t* position) {
    impl::ObjectImpl* object = object_reference_shared_copy_x(ref);
    *position = 0;
    return object;
}

impl::ObjectImpl* object_reference_end_x(const ReferenceImpl* ref, size_t* position) {
    impl::ObjectImpl* object = object_reference_shared_copy_x(ref);
    *position = object->properties().size();
    return object;
}

// The element stores just an id; the class name is kept once for the whole body, and the two are
// joined into a handle object here.
impl::ObjectImpl* handle_object_ref_reference_shared_copy_x(const ReferenceImpl* ref) {
    const auto loc = detail::locateKind(*ref, false, ArrayType::HANDLE_OBJECT_REF);
    const impl::ArrayImpl* body = loc.body;
    return impl::ObjectImpl::createHandle(body->className(), body->handleIds()[loc.index]);
}

void handle_ref_set_value_x(const ReferenceImpl* ref, const impl::ObjectImpl* handle) {
    if (handle == nullptr || !handle->isHandle())
        throw std::invalid_argument("Only a handle reference can be stored in a handle element.");
    detail::checkWritable(*ref);
    const auto loc = detail::locateKind(*ref, true, ArrayType::HANDLE_OBJECT_REF);
    // The body has one class name for all its elements and only the id is stored below, so a
    // handle of another class would silently change class.
    if (handle->className() != loc.body->className())
        throw std::invalid_argument("A handle of class '" + handle->className() +
                                    "' cannot be stored in an array of class '" + loc.body->className() + "'.");
    loc.body->handleIds()[loc.index] = handle->handleId();
}

}  // extern "C"
}  // namespace brevant::orvanedata
