// Array to ORVANE_Array: flat data in one copy, nested arrays depth-first.
#include "ArrayMessages.hpp"

#include <sarnit/SerializationContext.hpp>

namespace brevant::orvanedata::protobuf::detail {

namespace {

using U64Field = ::google::protobuf::RepeatedField<uint64_t>;

// Reserve makes room for the whole list at once, so the loop appends without growing the field
// again.
void writeUnsigned(const std::vector<size_t>& values, U64Field& out) {
    out.Reserve(static_cast<int>(values.size()));
    for (size_t v : values) out.Add(static_cast<uint64_t>(v));
}

// Copies the UTF-16 units as they lie in memory, two bytes each: "ab" becomes the four bytes 61 00
// 62 00. The length is passed explicitly, so zero units inside the text are kept.
void writeUnits(const std::u16string& text, std::string& out) {
    out.assign(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

}  // namespace

// Bytes taken by one stored value, where the complex kinds count both parts: three
// SPARSE_COMPLEX_SINGLE values need 24 bytes. The result is 0 for a kind that is not sparse, so a
// caller must not divide by it unchecked.
size_t sparseValueSize(ArrayType kind) noexcept {
    switch (kind) {
        case ArrayType::SPARSE_LOGICAL: return 1;
        case ArrayType::SPARSE_DOUBLE: return 8;
        case ArrayType::SPARSE_COMPLEX_DOUBLE: return 16;
        case ArrayType::SPARSE_SINGLE: return 4;
        case ArrayType::SPARSE_COMPLEX_SINGLE: return 8;
        default: return 0;
    }
}

// Sets the type and dimensions, then fills just the fields that belong to the form. Nested arrays
// are written in place into the message element added for them, so no subtree is built apart and
// copied in.
void ArrayToMessage::write(const Array& array, ORVANE_Array& out, unsigned depth) const {
    const impl::ArrayImpl* body = array.getImpl();
    if (body == nullptr) return;  // every field at its default: type 0
    // Tested after the null return, so an array without a body passes at whatever depth it sits.
    // ArrayWireWriter::measure keeps the same order, and the two must agree on what is too deep.
    if (depth > maxDepth_) throw MalformedArrayMessage("arrays nested deeper than the limit");

    const auto kind = static_cast<int32_t>(body->kind());
    out.set_type(kind);
    writeUnsigned(body->dims(), *out.mutable_dims());

    switch (formOf(kind)) {
        case Form::Empty:
        // Opaque kinds carry their type and dimensions alone, and the reader builds the array back
        // from those two.
        case Form::Opaque:
            break;
        case Form::Flat:
            out.mutable_data()->assign(reinterpret_cast<const char*>(body->data()), body->dataSize());
            break;
        case Form::Strings: {
            auto& texts = *out.mutable_strings();
            texts.Reserve(static_cast<int>(body->numel()));
            for (const auto& s : body->strings()) {
                Text* t = texts.Add();
                // A missing string leaves utf16le unset, while an empty one sets it to zero bytes.
                // The reader tells them apart by has_utf16le. The Text entry is added in both
                // cases, so positions and count still match the dimensions.
                if (s) writeUnits(*s, *t->mutable_utf16le());
            }
            break;
        }
        case Form::Cell: {
            auto& elements = *out.mutable_elements();
            elements.Reserve(static_cast<int>(body->numel()));
            // An element without a body still gets its entry, left at the defaults, because the
            // reader demands as many entries as there are elements.
            for (const Array& cell : body->cells()) write(cell, *elements.Add(), depth + 1);
            break;
        }
        case Form::Struct: {
            for (const std::string& name : body->fieldNames()) out.add_field_names(name);
            auto& elements = *out.mutable_elements();
            elements.Reserve(static_cast<int>(body->fieldValues().size()));
            // Values go out in the order of fieldValues, and the reader puts them back by the same
            // index. Two elements with three fields make six entries.
            for (const Array& value : body->fieldValues()) write(value, *elements.Add(), depth + 1);
            break;
        }
        case Form::ValueObject:
            writeValueObject(*body, out, depth);
            break;
        case Form::Handles: {
            out.set_class_name(body->className());
            const auto& ids = body->handleIds();
            out.mutable_handle_ids()->Add(ids.begin(), ids.end());
            break;
        }
        case Form::Enumeration: {
            out.set_class_name(body->className());
            auto& names = *out.mutable_enum_names();
            names.Reserve(static_cast<int>(body->enumNames().size()));
            // The loop adds one entry for each name, repeats included, since the reader expects as
            // many names as elements.
            for (const std::string& name : body->enumNames()) names.Add()->assign(name);
            break;
        }
        case Form::Sparse: {
            const impl::SparseData& sparse = body->sparse();
            Sparse& wire = *out.mutable_sparse();
            wire.mutable_row_indices()->Add(sparse.rowIndices.begin(), sparse.rowIndices.end());
            wire.mutable_column_starts()->Add(sparse.columnStarts.begin(), sparse.columnStarts.end());
            // The values travel as raw bytes. Their element width is not sent: it follows from the
            // array's type.
            wire.mutable_data()->assign(reinterpret_cast<const char*>(sparse.data.data()),
                                        sparse.data.size());
            break;
        }
        case Form::Unknown:
            throw MalformedArrayMessage("cannot write array type " + std::to_string(kind));
    }
}

// Writes the properties of the array as a whole first, then those of each object. Both get the
// unchanged depth, because the level is counted where a property's value is written.
void ArrayToMessage::writeValueObject(const impl::ArrayImpl& body, ORVANE_Array& out,
                                      unsigned depth) const {
    out.set_class_name(body.className());
    writeUnsigned(body.externalDims(), *out.mutable_external_dims());
    writeProperties(body.arrayProperties(), *out.mutable_array_properties(), depth);
    auto& objects = *out.mutable_objects();
    objects.Reserve(static_cast<int>(body.objects().size()));
    for (const auto& object : body.objects()) {
        ObjectElement* element = objects.Add();
        // A null object still leaves an empty ObjectElement behind, which keeps later objects at
        // their index and the count equal to the number of elements.
        if (object) writeProperties(object->properties(), *element->mutable_properties(), depth);
    }
}

void ArrayToMessage::writeProperties(const impl::PropertyList& list,
                                     ::google::protobuf::RepeatedPtrField<Property>& out,
                                     unsigned depth) const {
    out.Reserve(static_cast<int>(list.size()));
    for (const auto& [name, value] : list.entries()) {
        Property* property = out.Add();
        property->set_name(name);
        // The value is one level below the array that owns the property.
        // MessageToArray::readProperties counts in the same way.
        write(value, *property->mutable_value(), depth + 1);
    }
}

}  // namespace brevant::orvanedata::protobuf::detail
