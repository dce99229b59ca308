// Deterministic mutations of protobuf bytes, of their fields and of the bytes, near the valid inputs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sarnit_test::mutation {

// splitmix64: the same sequence everywhere, unlike the standard distributions.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }
    bool percent(unsigned p) { return below(100) < p; }
    template <typename T>
    const T& pick(const std::vector<T>& from) { return from[below(from.size())]; }

private:
    uint64_t state_;
};

inline std::string varint(uint64_t v) {
    std::string out;
    for (; v >= 0x80; v >>= 7) out += static_cast<char>(v | 0x80);
    out += static_cast<char>(v);
    return out;
}

// The same value in `bytes` bytes (at least its canonical size): continuation bytes that add zeros.
inline std::string paddedVarint(uint64_t v, size_t bytes) {
    std::string out = varint(v);
    if (out.size() >= bytes) return out;
    out.back() = static_cast<char>(out.back() | 0x80);
    while (out.size() + 1 < bytes) out += '\x80';
    out += '\0';
    return out;
}

// One field as written: its tag and value bytes are kept as they are, a length-delimited payload or
// a group that reads as fields is kept as those fields too, so that nested ones can be changed.
struct Field {
    uint32_t tag = 0;
    std::string tagBytes;
    std::string value;  // varint or fixed bytes, or a payload not read as fields
    bool nested = false;
    std::vector<Field> fields;
    std::string endTagBytes;  // a group's closing tag
    int lengthDelta = 0;      // a length prefix made wrong on purpose
    size_t lengthBytes = 0;   // a length prefix padded to this many bytes
    uint32_t number() const { return tag >> 3; }
    uint32_t wireType() const { return tag & 7; }
};
using Fields = std::vector<Field>;

class Parser {
public:
    explicit Parser(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    // False unless the bytes are whole fields (a group's closing tag ends them when closing is set).
    bool fields(Fields& out, int depth, uint32_t closing = 0, std::string* closingBytes = nullptr) {
        while (p_ != end_) {
            const char* start = p_;
            uint64_t tag = 0;
            if (!readVarint(tag, 5)) return false;
            Field f;
            f.tag = static_cast<uint32_t>(tag);
            f.tagBytes.assign(start, p_);
            if (f.wireType() == 4) {
                if (closing == 0 || f.tag != closing + 1) return false;
                *closingBytes = f.tagBytes;
                return true;
            }
            if (!value(f, depth)) return false;
            out.push_back(std::move(f));
        }
        return closing == 0;
    }

private:
    bool value(Field& f, int depth) {
        const char* start = p_;
        uint64_t n = 0;
        switch (f.wireType()) {
            case 0:
                if (!readVarint(n, 10)) return false;
                f.value.assign(start, p_);
                return true;
            case 1:
            case 5: {
                const size_t size = f.wireType() == 1 ? 8 : 4;
                if (static_cast<size_t>(end_ - p_) < size) return false;
                f.value.assign(p_, size);
                p_ += size;
                return true;
            }
            case 2: {
                if (!readVarint(n, 5) || n > static_cast<uint64_t>(end_ - p_)) return false;
                f.value.assign(p_, n);
                p_ += n;
                if (!f.value.empty() && depth < 120) {
                    Parser inner(f.value);
                    Fields nested;
                    if (inner.fields(nested, depth + 1)) {
                        f.nested = true;
                        f.fields = std::move(nested);
                    }
                }
                return true;
            }
            case 3: {
                if (depth >= 120) return false;
                f.nested = true;
                return fields(f.fields, depth + 1, f.tag, &f.endTagBytes);
            }
            default:
                return false;
        }
    }

    bool readVarint(uint64_t& v, size_t maxBytes) {
        v = 0;
        for (size_t i = 0; i < maxBytes && p_ != end_; ++i) {
            const auto byte = static_cast<uint8_t>(*p_++);
            v |= static_cast<uint64_t>(byte & 0x7f) << (7 * i);
            if (byte < 0x80) return true;
        }
        return false;
    }

    const char* p_;
    const char* end_;
};

inline bool parse(std::string_view bytes, Fields& out) { return Parser(bytes).fields(out, 0); }

inline std::string write(const Fields& fields);

inline std::string write(const Field& f) {
    std::string out = f.tagBytes;
    if (f.wireType() == 3) return out + write(f.fields) + f.endTagBytes;
    if (f.wireType() != 2) return out + f.value;
    const std::string payload = f.nested ? write(f.fields) : f.value;
    const int64_t length = static_cast<int64_t>(payload.size()) + f.lengthDelta;
    out += paddedVarint(static_cast<uint64_t>(length < 0 ? 0 : length), f.lengthBytes);
    return out + payload;
}

inline std::string write(const Fields& fields) {
    std::string out;
    for (const Field& f : fields) out += write(f);
    return out;
}

inline Field makeField(uint32_t number, uint32_t wireType, std::string value) {
    Field f;
    f.tag = number << 3 | wireType;
    f.tagBytes = varint(f.tag);
    f.value = std::move(value);
    return f;
}

// A field list somewhere in the tree: the top one, or one found by going down at random.
inline Fields& someList(Fields& top, Rng& rng) {
    Fields* list = &top;
    while (!list->empty() && rng.percent(55)) {
        Field& f = (*list)[rng.below(list->size())];
        if (!f.nested) break;
        list = &f.fields;
    }
    return *list;
}

inline const std::vector<uint64_t>& edgeValues() {
    static const std::vector<uint64_t> values = {
        0, 1, 2, 3, 4, 5, 24, 25, 27, 31, 38, 127, 128, 255, 65535, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
        0x100000000, 0x100000004, uint64_t{1} << 62, uint64_t{1} << 63, ~uint64_t{0}, ~uint64_t{0} - 1,
    };
    return values;
}

// An unknown field of any wire type, or (rarely) bytes that no parser accepts.
inline Field unknownField(Rng& rng, int depth = 0) {
    static const std::vector<uint32_t> numbers = {14, 15, 16, 99, 2047, 2048, 536870911, 1, 2, 3, 4, 5, 13};
    const uint32_t number = rng.pick(numbers);
    switch (rng.below(depth < 3 ? 6 : 5)) {
        case 0: return makeField(number, 0, varint(rng.pick(edgeValues())));
        case 1: return makeField(number, 1, std::string(8, static_cast<char>(rng.next())));
        case 2: return makeField(number, 5, std::string(4, static_cast<char>(rng.next())));
        case 3: return makeField(number, 2, std::string(rng.below(6), static_cast<char>(rng.next())));
        case 4: {
            if (rng.percent(80)) return makeField(number, 0, varint(rng.next() >> rng.below(64)));
            // Never valid: wire types 6 and 7, field number 0, a stray end of group.
            static const std::vector<std::string> broken = {"\x0e", "\x0f", std::string("\x00", 1), "\x02\x00",
                                                            "\x7c", "\x0b\x14"};
            Field f;
            f.tagBytes = rng.pick(broken);
            f.tag = 0;  // written as it stands
            return f;
        }
        default: {
            Field group = makeField(number, 3, "");
            group.nested = true;
            const size_t count = rng.below(3);
            for (size_t i = 0; i < count; ++i) group.fields.push_back(unknownField(rng, depth + 1));
            group.endTagBytes = varint(group.tag + 1);
            if (rng.percent(5)) group.endTagBytes = varint(group.tag + 9);  // the wrong group's end
            return group;
        }
    }
}

// One change to the fields; false when the tree offers nothing for the change picked.
inline bool mutateFields(Fields& top, Rng& rng, const std::vector<std::string>& seeds) {
    Fields& list = someList(top, rng);
    const size_t at = rng.below(list.size());
    switch (rng.below(12)) {
        case 0:  // a field given twice
            if (list.empty()) return false;
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(rng.below(list.size() + 1)), list[at]);
            return true;
        case 1:
            if (list.empty()) return false;
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
            return true;
        case 2:  // fields in another order
            if (list.size() < 2) return false;
            std::swap(list[at], list[rng.below(list.size())]);
            return true;
        case 3:
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(rng.below(list.size() + 1)), unknownField(rng));
            return true;
        case 4: {  // packed to unpacked and back
            if (list.empty()) return false;
            Field& f = list[at];
            if (f.wireType() == 2 && !f.value.empty()) {
                std::vector<std::string> values;
                const std::string v = f.value;
                size_t i = 0;
                while (i < v.size()) {
                    size_t j = i;
                    while (j < v.size() && (static_cast<uint8_t>(v[j]) & 0x80)) ++j;
                    if (j == v.size()) return false;
                    values.push_back(v.substr(i, j + 1 - i));
                    i = j + 1;
                }
                const uint32_t number = f.number();
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
                for (size_t k = 0; k < values.size(); ++k)
                    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at + k), makeField(number, 0, values[k]));
                return true;
            }
            if (f.wireType() == 0) {
                const uint32_t number = f.number();
                size_t end = at;
                std::string packed;
                while (end < list.size() && list[end].tag == f.tag) packed += list[end++].value;
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(at), list.begin() + static_cast<std::ptrdiff_t>(end));
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), makeField(number, 2, packed));
                return true;
            }
            return false;
        }
        case 5: {  // a message split in two occurrences: merged when the field is not repeated
            if (list.empty() || list[at].wireType() != 2 || !list[at].nested || list[at].fields.size() < 2)
                return false;
            Field second = list[at];
            const size_t cut = 1 + rng.below(list[at].fields.size() - 1);
            list[at].fields.resize(cut);
            second.fields.erase(second.fields.begin(), second.fields.begin() + static_cast<std::ptrdiff_t>(cut));
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(at + 1), std::move(second));
            return true;
        }
        case 6: {  // another value, or the same one in a longer form (valid to ten bytes)
            if (list.empty() || list[at].wireType() != 0) return false;
            Field& f = list[at];
            uint64_t v = 0;
            for (size_t i = 0; i < f.value.size() && i < 10; ++i)
                v |= static_cast<uint64_t>(static_cast<uint8_t>(f.value[i]) & 0x7f) << (7 * i);
            if (rng.percent(40)) f.value = paddedVarint(v, 2 + rng.below(10));
            else if (rng.percent(70)) f.value = varint(rng.pick(edgeValues()));
            else f.value = varint(v + 1 - 2 * rng.below(2));
            return true;
        }
        case 7: {  // a length off by a little, or padded (valid to five bytes)
            if (list.empty() || list[at].wireType() != 2) return false;
            Field& f = list[at];
            if (rng.percent(50)) f.lengthBytes = 2 + rng.below(5);
            else f.lengthDelta = rng.percent(50) ? 1 : -1;
            return true;
        }
        case 8: {  // a tag in a longer form: valid to five bytes, where bits past the 32nd are dropped
            if (list.empty() || list[at].tagBytes.empty()) return false;
            Field& f = list[at];
            if (rng.percent(70)) {
                f.tagBytes = paddedVarint(f.tag, 2 + rng.below(5));
            } else {
                f.tagBytes = paddedVarint(f.tag, 5);
                f.tagBytes[4] = static_cast<char>(static_cast<uint8_t>(f.tagBytes[4]) | (0x10 << rng.below(3)));
            }
            return true;
        }
        case 9: {  // the payload of one field replaced by a whole seed message
            if (list.empty() || list[at].wireType() != 2) return false;
            Field& f = list[at];
            f.value = rng.pick(seeds);
            f.nested = false;
            f.fields.clear();
            return true;
        }
        case 10: {  // an array kind changed
            for (Field& f : list)
                if (f.tag == 8) {
                    f.value = varint(rng.percent(80) ? rng.below(40) : rng.pick(edgeValues()));
                    return true;
                }
            return false;
        }
        default: {  // a field moved into a message nested in this list
            const size_t to = rng.below(list.size());
            if (list.size() < 2 || to == at || !list[to].nested) return false;
            Field moved = list[at];
            Fields& into = list[to].fields;
            into.insert(into.begin() + static_cast<std::ptrdiff_t>(rng.below(into.size() + 1)), std::move(moved));
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
            return true;
        }
    }
}

inline void mutateBytes(std::string& bytes, Rng& rng, const std::vector<std::string>& seeds) {
    const size_t at = rng.below(bytes.size());
    switch (rng.below(7)) {
        case 0:
            if (!bytes.empty()) bytes[at] = static_cast<char>(bytes[at] ^ (1 << rng.below(8)));
            break;
        case 1:
            if (!bytes.empty()) bytes[at] = static_cast<char>(rng.next());
            break;
        case 2:
            bytes.insert(at, 1, static_cast<char>(rng.next()));
            break;
        case 3:
            if (!bytes.empty()) bytes.erase(at, 1 + rng.below(4));
            break;
        case 4:
            bytes.resize(at);
            break;
        case 5: {  // splice: this one's start, another's end
            const std::string& other = rng.pick(seeds);
            bytes = bytes.substr(0, at) + other.substr(rng.below(other.size() + 1));
            break;
        }
        default: {  // a stretch repeated
            const size_t length = rng.below(bytes.size() - at + 1);
            bytes.insert(at, bytes.substr(at, length));
            break;
        }
    }
}

// One to three changes to a seed, mostly to its fields so that the result stays near valid.
inline std::string mutate(const std::string& seed, Rng& rng, const std::vector<std::string>& seeds) {
    std::string bytes = seed;
    const size_t changes = 1 + rng.below(3);
    for (size_t i = 0; i < changes; ++i) {
        Fields fields;
        if (rng.percent(75) && parse(bytes, fields)) {
            for (int attempt = 0; attempt < 4; ++attempt)
                if (mutateFields(fields, rng, seeds)) break;
            bytes = write(fields);
        } else {
            mutateBytes(bytes, rng, seeds);
        }
    }
    return bytes;
}

}  // namespace sarnit_test::mutation
