// The module's own Python types: static type objects, or types made from their spec under the
// stable ABI.
#include "module/support/ModuleType.hpp"

#include "module/support/ErrorMessages.hpp"
#include "module/support/PythonUtil.hpp"

namespace PythonUtil {

namespace msg = PythonOrvaneDataArray::detail;

// Only records the definition; no Python call happens before ready(). The name and whatever the
// slots point to are kept as pointers, not copied, and must outlive the type.
ModuleType::ModuleType(const char* name, size_t basicSize, unsigned int flags,
                       std::initializer_list<PyType_Slot> slots)
    : name_(name), basicSize_(basicSize), flags_(flags), slots_(slots) {
    // PyType_FromSpec reads the slots up to this terminator; fill() walks the whole vector and
    // skips it.
    slots_.push_back({0, nullptr});
}

#ifdef Py_LIMITED_API

namespace {

bool hasSlot(const std::vector<PyType_Slot>& slots, int id) {
    for (const PyType_Slot& slot : slots) {
        if (slot.slot == id) return true;
    }
    return false;
}

}  // namespace

bool ModuleType::ready() noexcept {
    if (type_ != nullptr) return true;
    // A heap type is mutable unless told otherwise; the flag keeps Python code from setting
    // attributes on it, as with a static type.
    unsigned int flags = flags_ | Py_TPFLAGS_IMMUTABLETYPE;
    // A static type without a constructor cannot be called; a made one must say so.
    if (!hasSlot(slots_, Py_tp_new)) flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
    // The 0 is the item size: instances have a fixed size.
    PyType_Spec spec{name_, static_cast<int>(basicSize_), 0, flags, slots_.data()};
    type_ = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
    return type_ != nullptr;
}

#else

// Copies each slot into its field of the static type, the work PyType_FromSpec does in the other
// build. A slot without a case here makes start-up fail instead of being dropped silently, so a
// type that uses a new slot needs its case added first.
bool ModuleType::fill() noexcept {
    PyTypeObject& t = static_;
    // static_ starts zero-filled and no allocator sets its count, so it gets its first reference
    // here.
    Py_SET_REFCNT(reinterpret_cast<PyObject*>(&t), 1);
    t.tp_name = name_;
    t.tp_basicsize = static_cast<Py_ssize_t>(basicSize_);
    t.tp_itemsize = 0;
    t.tp_flags = flags_;
    for (const PyType_Slot& slot : slots_) {
        // The slot arrives as an untyped pointer, so the compiler cannot check that the function
        // has the signature its case casts to.
        void* f = slot.pfunc;
        switch (slot.slot) {
            case 0: break;
            case Py_tp_dealloc: t.tp_dealloc = reinterpret_cast<destructor>(f); break;
            case Py_tp_doc: t.tp_doc = static_cast<const char*>(f); break;
            case Py_tp_repr: t.tp_repr = reinterpret_cast<reprfunc>(f); break;
            case Py_tp_str: t.tp_str = reinterpret_cast<reprfunc>(f); break;
            case Py_tp_hash: t.tp_hash = reinterpret_cast<hashfunc>(f); break;
            case Py_tp_call: t.tp_call = reinterpret_cast<ternaryfunc>(f); break;
            case Py_tp_richcompare: t.tp_richcompare = reinterpret_cast<richcmpfunc>(f); break;
            case Py_tp_iter: t.tp_iter = reinterpret_cast<getiterfunc>(f); break;
            case Py_tp_iternext: t.tp_iternext = reinterpret_cast<iternextfunc>(f); break;
            case Py_tp_methods: t.tp_methods = static_cast<PyMethodDef*>(f); break;
            case Py_tp_members: t.tp_members = static_cast<PyMemberDef*>(f); break;
            case Py_tp_getset: t.tp_getset = static_cast<PyGetSetDef*>(f); break;
            case Py_tp_new: t.tp_new = reinterpret_cast<newfunc>(f); break;
            case Py_tp_init: t.tp_init = reinterpret_cast<initproc>(f); break;
            case Py_tp_alloc: t.tp_alloc = reinterpret_cast<allocfunc>(f); break;
            case Py_tp_free: t.tp_free = reinterpret_cast<freefunc>(f); break;
            case Py_tp_traverse: t.tp_traverse = reinterpret_cast<traverseproc>(f); break;
            case Py_tp_clear: t.tp_clear = reinterpret_cast<inquiry>(f); break;
            case Py_tp_getattro: t.tp_getattro = reinterpret_cast<getattrofunc>(f); break;
            // Mapping, sequence and number methods sit in tables of their own, which the type
            // reaches by pointer. The pointer is set only when a slot needs the table. As the
            // tables and static_ are members of this object, it must stay at its address, which
            // the deleted copy operations ensure.
            case Py_mp_length: mapping_.mp_length = reinterpret_cast<lenfunc>(f); t.tp_as_mapping = &mapping_; break;
            case Py_mp_subscript: mapping_.mp_subscript = reinterpret_cast<binaryfunc>(f); t.tp_as_mapping = &mapping_; break;
            case Py_mp_ass_subscript:
                mapping_.mp_ass_subscript = reinterpret_cast<objobjargproc>(f);
                t.tp_as_mapping = &mapping_;
                break;
            case Py_sq_length: sequence_.sq_length = reinterpret_cast<lenfunc>(f); t.tp_as_sequence = &sequence_; break;
            case Py_sq_item: sequence_.sq_item = reinterpret_cast<ssizeargfunc>(f); t.tp_as_sequence = &sequence_; break;
            case Py_sq_contains:
                sequence_.sq_contains = reinterpret_cast<objobjproc>(f);
                t.tp_as_sequence = &sequence_;
                break;
            case Py_nb_bool: number_.nb_bool = reinterpret_cast<inquiry>(f); t.tp_as_number = &number_; break;
            default:
                setPythonErrorStr(PyExc_SystemError, msg::formatMessage(msg::text::TypeSlotUnsupported, slot.slot, name_));
                return false;
        }
    }
    return true;
}

bool ModuleType::ready() noexcept {
    if (type_ != nullptr) return true;
    // The slots must be in place first: PyType_Ready builds the type's dictionary from them and
    // inherits from the base what they leave unset.
    if (!fill() || PyType_Ready(&static_) < 0) return false;
    // Set only after success, so get(), isTypeOf() and allocate() never see a half-made type.
    type_ = &static_;
    return true;
}

#endif

PyObject* ModuleType::allocate() const noexcept {
    // Caught here because the overload below would report a null type as out of memory.
    if (type_ == nullptr) {
        setPythonErrorStr(PyExc_SystemError, msg::formatMessage(msg::text::TypeUsedBeforeStartup, name_));
        return nullptr;
    }
    return allocate(type_);
}

PyObject* ModuleType::allocate(PyTypeObject* type) noexcept {
    if (type == nullptr) return PyErr_NoMemory();
    // PyType_GetSlot reads the slot without access to the type struct, which the stable ABI hides.
    auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
    // The 0 asks for no variable-size items. For a heap type the default allocator also takes a
    // reference to the type, which deallocate() gives back.
    return alloc != nullptr ? alloc(type, 0) : PyErr_NoMemory();
}

void ModuleType::deallocate(PyObject* self) noexcept {
    // Read before the release, after which self and its type pointer are gone.
    PyTypeObject* type = Py_TYPE(self);
    auto release = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
    release(self);
    // An instance of a made type holds a reference to it; a static type has none to give back.
    if ((PyType_GetFlags(type) & Py_TPFLAGS_HEAPTYPE) != 0) Py_DecRef(reinterpret_cast<PyObject*>(type));
}

}  // namespace PythonUtil
