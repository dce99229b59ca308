"""Mutations of protobuf bytes near valid messages: bit flips, truncation, splicing, varint and
length edits, fields repeated, dropped, moved or nested, and messages nested in themselves.

Seeds are read once into trees of fields; a structural mutation rebuilds only the path it changes,
so that a loop of 10^5 mutations stays cheap. Everything is drawn from one random.Random, so a run
is repeated exactly by its seed.
"""
import random

_EDGES = [0, 1, 2, 3, 4, 24, 25, 27, 28, 29, 31, 38, 127, 128, 255, 256, 65535, 2**31 - 1, 2**31, 2**32 - 1,
          2**32, 2**32 + 4, 2**62, 2**63 - 1, 2**63, 2**64 - 1]
_MAX_DEPTH = 100


def varint(value):
    value &= 2**64 - 1
    out = bytearray()
    while value >= 0x80:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def padded_varint(value, size):
    """The same value in `size` bytes (at least its canonical size), as zero continuation groups."""
    out = bytearray(varint(value))
    if len(out) >= size:
        return bytes(out)
    out[-1] |= 0x80
    out += b"\x80" * (size - len(out) - 1) + b"\x00"
    return bytes(out)


class Field:
    """One field as written: its tag bytes and, for length-delimited ones whose payload reads as
    fields, those fields. `encoded` is the whole field, kept so that rebuilding a path is cheap."""

    __slots__ = ("tag", "tag_bytes", "value", "children", "encoded")

    def __init__(self, tag, tag_bytes, value, children=None, length_bytes=None):
        self.tag, self.tag_bytes, self.value, self.children = tag, tag_bytes, value, children
        if tag & 7 == 2:
            payload = value if children is None else b"".join(c.encoded for c in children)
            self.value = payload
            self.encoded = tag_bytes + (length_bytes if length_bytes is not None else varint(len(payload))) + payload
        else:
            self.encoded = tag_bytes + value

    def with_children(self, children):
        return Field(self.tag, self.tag_bytes, None, children)


def read_varint(data, i, limit=10):
    """(value, index after it), or (None, index) when the bytes end or run past limit bytes."""
    value = shift = 0
    for _ in range(limit):
        if i >= len(data):
            return None, i
        byte = data[i]
        value |= (byte & 0x7F) << shift
        shift += 7
        i += 1
        if byte < 0x80:
            return value, i
    return None, i


def parse(data, depth=0):
    """The fields of the bytes, or None where they are not whole fields."""
    fields, i, end = [], 0, len(data)
    while i < end:
        start = i
        tag, i = read_varint(data, i, 5)
        if tag is None or tag >> 3 == 0:
            return None
        tag_bytes = data[start:i]
        wire = tag & 7
        if wire == 0:
            value, j = read_varint(data, i)
            if value is None:
                return None
            fields.append(Field(tag, tag_bytes, data[i:j]))
            i = j
        elif wire in (1, 5):
            size = 8 if wire == 1 else 4
            if i + size > end:
                return None
            fields.append(Field(tag, tag_bytes, data[i:i + size]))
            i += size
        elif wire == 2:
            length, j = read_varint(data, i, 5)
            if length is None or j + length > end:
                return None
            payload = data[j:j + length]
            children = parse(payload, depth + 1) if payload and depth < _MAX_DEPTH else None
            fields.append(Field(tag, tag_bytes, payload, children))
            i = j + length
        else:
            return None  # groups and broken wire types: left to the byte mutations
    return fields


def write(fields):
    return b"".join(f.encoded for f in fields)


class Mutator:
    def __init__(self, seeds, seed=0):
        self.seeds = [bytes(s) for s in seeds if s]
        self.trees = [parse(s) for s in self.seeds]
        self.rng = random.Random(seed)

    def next(self):
        """A new input: one to three mutations of a seed picked at random."""
        r = self.rng
        k = r.randrange(len(self.seeds))
        data, tree = self.seeds[k], self.trees[k]
        for _ in range(1 + r.randrange(3)):
            if tree is not None and r.random() < 0.7:
                changed = self._mutate_tree(tree)
                if changed is not None:
                    tree = changed
                    data = write(tree)
                    continue
            data = self._mutate_bytes(data)
            tree = parse(data)
        return data

    # ---- byte mutations ------------------------------------------------------------------------

    def _mutate_bytes(self, data):
        r = self.rng
        data = bytearray(data)
        at = r.randrange(len(data) + 1)
        pick = r.randrange(8)
        if pick == 0 and data:
            at = min(at, len(data) - 1)
            data[at] ^= 1 << r.randrange(8)
        elif pick == 1 and data:
            at = min(at, len(data) - 1)
            data[at] = r.randrange(256)
        elif pick == 2:
            data[at:at] = bytes(r.randrange(256) for _ in range(1 + r.randrange(4)))
        elif pick == 3:
            del data[at:at + 1 + r.randrange(8)]
        elif pick == 4:
            del data[at:]
        elif pick == 5:  # splice: this one's start, another's end
            other = r.choice(self.seeds)
            data = data[:at] + other[r.randrange(len(other) + 1):]
        elif pick == 6:  # a stretch repeated
            length = r.randrange(len(data) - at + 1)
            data[at:at] = data[at:at + length]
        else:  # a varint written somewhere
            data[at:at] = varint(r.choice(_EDGES))
        return bytes(data)

    # ---- field mutations -----------------------------------------------------------------------

    def _mutate_tree(self, tree):
        """A copy of the tree with one change along a random path, or None."""
        r = self.rng
        path, fields = [], tree
        while fields and r.random() < 0.6:
            i = r.randrange(len(fields))
            if fields[i].children is None:
                break
            path.append(i)
            fields = fields[i].children
        changed = self._change_list(list(fields))
        if changed is None:
            return None
        return self._rebuild(tree, path, changed)

    def _rebuild(self, fields, path, changed):
        if not path:
            return changed
        i = path[0]
        out = list(fields)
        out[i] = fields[i].with_children(self._rebuild(fields[i].children, path[1:], changed))
        return out

    def _change_list(self, fields):
        r = self.rng
        n = len(fields)
        at = r.randrange(n) if n else 0
        pick = r.randrange(12)
        if pick == 0 and n:  # a field given twice
            fields.insert(r.randrange(n + 1), fields[at])
        elif pick == 1 and n:
            del fields[at]
        elif pick == 2 and n > 1:  # fields in another order
            j = r.randrange(n)
            fields[at], fields[j] = fields[j], fields[at]
        elif pick == 3:  # an unknown or an expected field with any value
            number = r.choice([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 99, 536870911])
            wire = r.choice([0, 0, 2, 1, 5])
            tag = number << 3 | wire
            value = {0: varint(r.choice(_EDGES)), 1: bytes(8), 5: bytes(4)}.get(wire, b"")
            if wire == 2:
                value = bytes(r.randrange(256) for _ in range(r.randrange(9)))
            fields.insert(r.randrange(n + 1), Field(tag, varint(tag), value))
        elif pick in (4, 5) and n:  # another varint value, or the same in a longer form
            f = fields[at]
            if f.tag & 7 != 0:
                return None
            value, _ = read_varint(f.value, 0)
            value = value or 0
            choice = r.random()
            if choice < 0.3:
                new = padded_varint(value, 2 + r.randrange(10))
            elif choice < 0.7:
                new = varint(r.choice(_EDGES))
            else:
                new = varint(value + r.choice([-1, 1]))
            fields[at] = Field(f.tag, f.tag_bytes, new)
        elif pick == 6 and n:  # a length off by a little, padded, or huge
            f = fields[at]
            if f.tag & 7 != 2:
                return None
            length = len(f.value)
            choice = r.random()
            if choice < 0.4:
                prefix = padded_varint(length, 2 + r.randrange(4))
            elif choice < 0.8:
                prefix = varint(max(0, length + r.choice([-1, 1, -2, 2])))
            else:
                prefix = varint(r.choice([2**31 - 1, 2**31, 2**32 - 1, 2**62]))
            fields[at] = Field(f.tag, f.tag_bytes, f.value, None, length_bytes=prefix)
        elif pick == 7 and n:  # the payload replaced by a whole seed, or by this very list
            f = fields[at]
            if f.tag & 7 != 2:
                return None
            payload = r.choice(self.seeds) if r.random() < 0.7 else write(fields)
            fields[at] = Field(f.tag, f.tag_bytes, payload, parse(payload))
        elif pick == 8:  # the list nested in itself as a cell element or a property value
            inner = write(fields)
            tag = r.choice([5 << 3 | 2, 2 << 3 | 2, 1 << 3 | 2])
            fields.append(Field(tag, varint(tag), inner, list(fields)))
        elif pick == 9:  # an array kind changed
            for i, f in enumerate(fields):
                if f.tag == 0x08:
                    kind = r.randrange(40) if r.random() < 0.8 else r.choice(_EDGES)
                    fields[i] = Field(f.tag, f.tag_bytes, varint(kind))
                    break
            else:
                return None
        elif pick == 10:  # dimensions changed: counts that the data cannot match, or that overflow
            dims = [r.choice([0, 1, 2, 3, 7, 2**31, 2**32 + 1, 2**62, 2**64 - 1]) for _ in range(r.randrange(1, 5))]
            payload = b"".join(varint(d) for d in dims)
            fields = [f for f in fields if f.tag not in (0x10, 0x12)] if r.random() < 0.7 else fields
            fields.insert(r.randrange(len(fields) + 1), Field(0x12, b"\x12", payload))
        elif pick == 11 and n > 1:  # a field moved into a nested message of this list
            j = r.randrange(n)
            if j == at or fields[j].children is None:
                return None
            moved = fields[at]
            target = fields[j]
            children = list(target.children)
            children.insert(r.randrange(len(children) + 1), moved)
            fields[j] = target.with_children(children)
            del fields[at]
        else:
            return None
        return fields
