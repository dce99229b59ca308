// Reference counting, the Array handle, property lists, class information and object elements.
#include "teldra/ArrayImpl.hpp"

namespace brevant::orvanedata {

namespace impl {
LibraryError::~LibraryError() = default;
}

namespace detail {

// Relaxed order is enough here: the caller already holds a share, so the count cannot reach zero
// meanwhile, and no other data is read on the strength of the new count.
void RefCounted::addRef() noexcept { count_.fetch_add(1, std::memory_order_relaxed); }

void RefCounted::release() noexcept {
    // acq_rel: the deleting thread must see every write made through the other shares.
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

RefCounted::~RefCounted() = default;

}  // namespace detail

std::vector<size_t> Array::getDimensions() const {
    return body_ ? body_->dims() : std::vector<size_t>{0, 0};
}

bool Array::isSparse() const noexcept {
    return body_ && impl::ArrayImpl::isSparseKind(body_->kind());
}

// Handles sharing one body are equal without a look at the elements. A handle without a body
// equals only another such handle, not a body of 0 by 0, although getDimensions reports the same
// size for both.
bool Array::operator==(const Array& other) const {
    if (body_ == other.body_) return true;
    if (!body_ || !other.body_) return false;
    return body_->equals(*other.body_);
}

// Copy-on-write step: with a count of 2 the body is cloned and this handle's share dropped,
// leaving the other holder the old body. Ask again after copying the Array, since a pointer kept
// from before would write into the shared body.
impl::ArrayImpl* Array::mutableImpl() {
    if (!body_) throw impl::LibraryError("An empty Array has no elements to write.");
    if (body_->useCount() > 1) {
        // Cloned before the old share is released, so a clone that throws leaves the handle as it
        // was.
        impl::ArrayImpl* own = body_->clone();
        body_->release();
        body_ = own;
    }
    return body_;
}

// The count stays unchanged: this handle's share passes to the caller, who must release it, and
// the handle is left empty.
impl::ArrayImpl* Array::releaseImpl() noexcept {
    impl::ArrayImpl* body = body_;
    body_ = nullptr;
    return body;
}

namespace impl {

const Array* PropertyList::find(const std::string& name) const noexcept {
    for (const auto& entry : entries_)
        if (entry.first == name) return &entry.second;
    return nullptr;
}

Array* PropertyList::find(const std::string& name) noexcept {
    for (auto& entry : entries_)
        if (entry.first == name) return &entry.second;
    return nullptr;
}

// A known name keeps its position and a new one goes to the end, which matters because operator==
// compares entries in order.
void PropertyList::set(const std::string& name, Array value) {
    if (Array* existing = find(name)) {
        *existing = std::move(value);
        return;
    }
    entries_.emplace_back(name, std::move(value));
}

// Order counts: a, b against b, a is unequal even with the same values.
bool PropertyList::operator==(const PropertyList& other) const {
    if (entries_.size() != other.entries_.size()) return false;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first != other.entries_[i].first) return false;
        if (!(entries_[i].second == other.entries_[i].second)) return false;
    }
    return true;
}

ClassInfoImpl::ClassInfoImpl(std::string className, std::vector<std::string> arrayProperties,
                             std::vector<std::string> elementProperties)
    : className_(std::move(className)),
      arrayProperties_(std::move(arrayProperties)),
      elementProperties_(std::move(elementProperties)) {}

ObjectImpl* ObjectImpl::createValue(detail::IntrusivePtr<ClassInfoImpl> cls) {
    // className() dereferences cls_ for value objects, so a null one is refused here.
    if (!cls) throw LibraryError("A value object needs class information.");
    auto* object = new ObjectImpl();
    object->cls_ = std::move(cls);
    return object;
}

ObjectImpl* ObjectImpl::createHandle(std::string className, uint64_t id) {
    auto* object = new ObjectImpl();
    object->isHandle_ = true;
    object->handleClass_ = std::move(className);
    object->id_ = id;
    return object;
}

ObjectImpl* ObjectImpl::clone() const {
    // Property values are copy-on-write handles, so sharing them keeps the copies independent.
    auto* object = new ObjectImpl();
    object->isHandle_ = isHandle_;
    object->cls_ = cls_;
    object->handleClass_ = handleClass_;
    // A cloned handle object keeps its id and so still equals the original.
    object->id_ = id_;
    object->properties_ = properties_;
    return object;
}

const std::string& ObjectImpl::className() const noexcept {
    return isHandle_ ? handleClass_ : cls_->className();
}

// Handle objects compare by class name and id alone, ignoring properties; value objects compare by
// class name, then properties.
bool ObjectImpl::equals(const ObjectImpl& other) const {
    if (this == &other) return true;
    if (isHandle_ != other.isHandle_ || className() != other.className()) return false;
    if (isHandle_) return id_ == other.id_;
    return properties_ == other.properties_;
}

}  // namespace impl
}  // namespace brevant::orvanedata
