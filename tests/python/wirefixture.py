"""The engine's side of the wire: ORVANE_Result bytes from plain array descriptions, ORVANE_Params back.

Descriptions are frozen dataclasses that mirror ORVANE_Array field for field, so tests can compare them
with == (flat data compares as its little-endian bytes, so NaN equals itself and -0.0 differs from 0.0).
Build them with the helpers (double, char, string, cell, struct, value_object, sparse, ...); the
helpers normalise dimensions the way the array library does.
"""

import os
import struct as _struct
import sys
from dataclasses import dataclass, field
from typing import Optional, Tuple

try:
    from orvane_wire import ORVANEArray_pb2, ORVANEParams_pb2, ORVANEResult_pb2
except ImportError:
    _build = os.environ.get("TANDREL_BUILD_DIR")
    if not _build:
        raise
    sys.path.insert(0, os.path.join(_build, "python"))
    from orvane_wire import ORVANEArray_pb2, ORVANEParams_pb2, ORVANEResult_pb2

# Kind codes, and the little-endian element format of every flat kind (complex kinds: of one part).
KINDS = {
    "logical": 1, "char": 2, "string": 3, "double": 4, "single": 5,
    "int8": 6, "uint8": 7, "int16": 8, "uint16": 9, "int32": 10, "uint32": 11, "int64": 12, "uint64": 13,
    "complex_double": 14, "complex_single": 15, "complex_int8": 16, "complex_uint8": 17,
    "complex_int16": 18, "complex_uint16": 19, "complex_int32": 20, "complex_uint32": 21,
    "complex_int64": 22, "complex_uint64": 23, "cell": 24, "struct": 25, "value_object": 27,
    "handle": 28, "enum": 29, "sparse_logical": 30, "sparse_double": 31, "sparse_complex_double": 32,
    "sparse_single": 36, "sparse_complex_single": 37,
}
_FORMATS = {"logical": "B", "char": "H", "double": "d", "single": "f", "int8": "b", "uint8": "B",
            "int16": "h", "uint16": "H", "int32": "i", "uint32": "I", "int64": "q", "uint64": "Q"}
_FLAT_FORMAT = {}
for _name, _fmt in _FORMATS.items():
    _FLAT_FORMAT[KINDS[_name]] = (_fmt, False)
    if _name not in ("logical", "char"):
        _FLAT_FORMAT[KINDS["complex_" + _name]] = (_fmt, True)
_SPARSE_DENSE = {30: 1, 31: 4, 32: 14, 36: 5, 37: 15}
_KIND_NAMES = {code: name for name, code in KINDS.items()}


def normalise_dims(dims):
    dims = tuple(int(d) for d in dims)
    if len(dims) == 0:
        return (1, 1)
    if len(dims) == 1:
        return (1, dims[0])
    while len(dims) > 2 and dims[-1] == 1:
        dims = dims[:-1]
    return dims


def numel(dims):
    n = 1
    for d in dims:
        n *= d
    return n


@dataclass(frozen=True)
class Sparse:
    row_indices: Tuple[int, ...] = ()
    column_starts: Tuple[int, ...] = ()
    data: bytes = b""


@dataclass(frozen=True)
class Arr:
    """One array, as ORVANE_Array carries it. Property lists are tuples of (name, Arr) pairs."""

    kind: int
    dims: Tuple[int, ...] = ()
    data: bytes = b""
    strings: Tuple[Optional[str], ...] = ()
    elements: Tuple["Arr", ...] = ()
    field_names: Tuple[str, ...] = ()
    class_name: str = ""
    external_dims: Tuple[int, ...] = ()
    array_properties: Tuple[Tuple[str, "Arr"], ...] = ()
    objects: Tuple[Tuple[Tuple[str, "Arr"], ...], ...] = ()
    handle_ids: Tuple[int, ...] = ()
    enum_names: Tuple[str, ...] = ()
    sparse: Optional[Sparse] = None

    @property
    def values(self):
        """Flat kinds: the elements column-major (complex kinds as complex, logical as bool, char as str)."""
        if self.kind == KINDS["char"]:
            return self.data.decode("utf-16-le", "surrogatepass")
        return _unpack(self.kind, self.data)

    @property
    def fields(self):
        """Struct: one dict per element, field name -> value."""
        n = len(self.field_names)
        return [dict(zip(self.field_names, self.elements[i * n:(i + 1) * n]))
                for i in range(len(self.elements) // n if n else numel(self.dims))]

    def __repr__(self):
        parts = [_KIND_NAMES.get(self.kind, str(self.kind)), "dims=%r" % (self.dims,)]
        if self.kind in _FLAT_FORMAT:
            parts.append("values=%r" % (self.values,))
        for name in ("strings", "elements", "field_names", "class_name", "external_dims",
                     "array_properties", "objects", "handle_ids", "enum_names", "sparse"):
            value = getattr(self, name)
            if value:
                parts.append("%s=%r" % (name, value))
        return "Arr(%s)" % ", ".join(parts)


@dataclass(frozen=True)
class Frame:
    file: Optional[str] = None
    name: Optional[str] = None
    line: Optional[int] = None


@dataclass(frozen=True)
class Error:
    message: Optional[str] = None
    identifier: Optional[str] = None
    stack: Tuple[Frame, ...] = field(default_factory=tuple)
    report: Optional[str] = None


# ---- element packing ---------------------------------------------------------------------------

def _pack(kind, values):
    fmt, is_complex = _FLAT_FORMAT[kind]
    flat = []
    for v in values:
        if is_complex:
            re, im = (v.real, v.imag) if isinstance(v, complex) else (v if isinstance(v, tuple) else (v, 0))
            flat += [re, im]
        else:
            flat.append(v)
    if fmt not in "df":
        flat = [int(v) for v in flat]
    return _struct.pack("<%d%s" % (len(flat), fmt), *flat)


def _unpack(kind, data):
    fmt, is_complex = _FLAT_FORMAT[kind]
    flat = list(_struct.unpack("<%d%s" % (len(data) // _struct.calcsize(fmt), fmt), data))
    if kind == KINDS["logical"]:
        return [bool(v) for v in flat]
    if is_complex:
        return [complex(flat[i], flat[i + 1]) for i in range(0, len(flat), 2)]
    return flat


def _as_list(values):
    if isinstance(values, (list, tuple)):
        return list(values)
    if hasattr(values, "ravel"):  # a numpy array: its elements column-major
        return values.ravel(order="F").tolist()
    return [values]


def _shape(values, dims, count):
    if dims is not None:
        return normalise_dims(dims)
    return (1, 1) if not isinstance(values, (list, tuple)) else (1, count)


def _props(mapping):
    return tuple((name, value) for name, value in (mapping or {}).items())


# ---- description builders ----------------------------------------------------------------------

def flat(kind, values, dims=None):
    """Any numeric or logical kind by name or code: values column-major (a scalar is 1-by-1)."""
    code = KINDS[kind] if isinstance(kind, str) else kind
    items = _as_list(values)
    shape = _shape(values, dims, len(items))
    if numel(shape) != len(items):
        raise ValueError("%d values for dimensions %r" % (len(items), shape))
    return Arr(code, shape, _pack(code, items))


def _flat_maker(name):
    def make(values, dims=None):
        return flat(name, values, dims)
    make.__name__ = name
    make.__doc__ = "A %s array: values column-major, a scalar is 1-by-1." % name
    return make


logical = _flat_maker("logical")
double = _flat_maker("double")
single = _flat_maker("single")
int8, uint8 = _flat_maker("int8"), _flat_maker("uint8")
int16, uint16 = _flat_maker("int16"), _flat_maker("uint16")
int32, uint32 = _flat_maker("int32"), _flat_maker("uint32")
int64, uint64 = _flat_maker("int64"), _flat_maker("uint64")
complex_double, complex_single = _flat_maker("complex_double"), _flat_maker("complex_single")
complex_int8, complex_uint8 = _flat_maker("complex_int8"), _flat_maker("complex_uint8")
complex_int16, complex_uint16 = _flat_maker("complex_int16"), _flat_maker("complex_uint16")
complex_int32, complex_uint32 = _flat_maker("complex_int32"), _flat_maker("complex_uint32")
complex_int64, complex_uint64 = _flat_maker("complex_int64"), _flat_maker("complex_uint64")


def char(text, dims=None):
    """A char array of the text's UTF-16 units (lone surrogates kept), 1-by-units unless dims given."""
    units = text.encode("utf-16-le", "surrogatepass")
    shape = normalise_dims(dims) if dims is not None else (1, len(units) // 2)
    if numel(shape) * 2 != len(units):
        raise ValueError("%d units for dimensions %r" % (len(units) // 2, shape))
    return Arr(KINDS["char"], shape, units)


def string(values, dims=None):
    """A string array: each element a str or None (missing); a lone str or None is 1-by-1."""
    items = list(values) if isinstance(values, (list, tuple)) else [values]
    shape = _shape(values, dims, len(items))
    if numel(shape) != len(items):
        raise ValueError("%d strings for dimensions %r" % (len(items), shape))
    return Arr(KINDS["string"], shape, strings=tuple(items))


def cell(elements, dims=None):
    """A cell array of descriptions, column-major, 1-by-n unless dims given."""
    items = tuple(elements)
    shape = normalise_dims(dims) if dims is not None else (1, len(items))
    if numel(shape) != len(items):
        raise ValueError("%d cells for dimensions %r" % (len(items), shape))
    return Arr(KINDS["cell"], shape, elements=items)


def struct(fields, dims=None, field_names=None):
    """A struct array: a dict (1-by-1) or a list of dicts with the same keys in the same order
    (1-by-n unless dims given); field_names names the fields of an array without elements."""
    per_element = [fields] if isinstance(fields, dict) else list(fields)
    names = tuple(field_names if field_names is not None else (per_element[0].keys() if per_element else ()))
    shape = normalise_dims(dims) if dims is not None else (1, len(per_element))
    if numel(shape) != len(per_element):
        raise ValueError("%d struct elements for dimensions %r" % (len(per_element), shape))
    values = []
    for element in per_element:
        if tuple(element.keys()) != names:
            raise ValueError("struct elements differ in their fields: %r" % (tuple(element.keys()),))
        values += list(element.values())
    return Arr(KINDS["struct"], shape, elements=tuple(values), field_names=names)


def value_object(cls, props=None, dims=None, external_dims=None, array_props=None):
    """Value objects of class cls: props a dict (one element) or a list of dicts; external_dims
    default to dims; array_props a dict of the properties of the whole array."""
    per_element = [props or {}] if not isinstance(props, (list, tuple)) else list(props)
    shape = normalise_dims(dims) if dims is not None else (1, len(per_element))
    if numel(shape) != len(per_element):
        raise ValueError("%d objects for dimensions %r" % (len(per_element), shape))
    external = normalise_dims(external_dims) if external_dims is not None else shape
    return Arr(KINDS["value_object"], shape, class_name=cls, external_dims=external,
               array_properties=_props(array_props), objects=tuple(_props(p) for p in per_element))


def dictionary(key, value, key_combined=True, value_combined=True, version=1):
    """A 1-by-1 "dictionary" value object holding Key and Value descriptions, as the engine
    stores one with pairs."""
    return value_object("dictionary", {"data": struct({
        "Version": uint64(version), "IsKeyCombined": logical(key_combined),
        "IsValueCombined": logical(value_combined), "Key": key, "Value": value})})


def unconfigured_dictionary(version=1):
    """A 1-by-1 "dictionary" value object without pairs."""
    return value_object("dictionary", {"data": struct({"Version": uint64(version), "Unconfigured": logical(True)})})


def datetime(year, month, day, hour, minute, second=None, time_zone=None, kind="int64"):
    """A one-element "datetime" of calendar components (of kind int64 or double; second a double,
    left out when None), with "TimeZone" (a description, or a str for a string scalar) on the
    array when given."""
    make = int64 if kind == "int64" else double
    props = {"Year": make(year), "Month": make(month), "Day": make(day), "Hour": make(hour),
             "Minute": make(minute)}
    if second is not None:
        props["Second"] = double(second)
    zone = string(time_zone) if isinstance(time_zone, str) else time_zone
    return value_object("datetime", props, array_props=None if zone is None else {"TimeZone": zone})


def datetime_strings(texts, external_dims=None, dims=None):
    """A "datetime" array in the strings form: one 1-by-1 value object whose "DateString" holds
    the texts (None for missing ones), shaped by external_dims (1-by-len(texts) unless given)."""
    items = list(texts)
    outer = external_dims if external_dims is not None else (1, len(items))
    return value_object("datetime", {"DateString": string(items, dims if dims is not None else (1, len(items)))},
                        external_dims=outer)


def duration(millis, dims=None):
    """A "duration" whose "millis" is a double array of the values (1-by-1 for one number)."""
    return value_object("duration", {"millis": double(millis, dims)})


def handle(cls, ids, dims=None):
    """Handle references of class cls, one id per element."""
    items = _as_list(ids)
    return Arr(KINDS["handle"], _shape(ids, dims, len(items)), class_name=cls,
               handle_ids=tuple(int(i) for i in items))


def enum(cls, names, dims=None):
    """An enumeration of class cls: one enumerant name per element (a lone name is 1-by-1)."""
    items = [names] if isinstance(names, str) else list(names)
    shape = normalise_dims(dims) if dims is not None else (1, len(items))
    return Arr(KINDS["enum"], shape, class_name=cls, enum_names=tuple(items))


def sparse(dims, entries, kind="double"):
    """A sparse rows-by-columns array: entries maps (row, column) to the value; kind is one of
    logical, double, single, complex_double, complex_single."""
    code = KINDS["sparse_" + kind]
    rows, cols = normalise_dims(dims)
    ordered = sorted(entries.items(), key=lambda kv: (kv[0][1], kv[0][0]))
    starts = [0] * (cols + 1)
    for (r, c), _ in ordered:
        if not (0 <= r < rows and 0 <= c < cols):
            raise ValueError("entry (%d, %d) outside %d-by-%d" % (r, c, rows, cols))
        starts[c + 1] += 1
    for c in range(cols):
        starts[c + 1] += starts[c]
    data = _pack(_SPARSE_DENSE[code], [v for _, v in ordered])
    return Arr(code, (rows, cols), sparse=Sparse(tuple(r for (r, _), _ in ordered), tuple(starts), data))


def opaque(kind, dims=(1, 1)):
    """A kind without a typed view (26, 33 to 35): dimensions only."""
    return Arr(kind, normalise_dims(dims))


def empty():
    """Kind 0: decodes to a default array."""
    return Arr(0)


# ---- descriptions <-> messages -----------------------------------------------------------------

def _units(text):
    return text.encode("utf-16-le", "surrogatepass")


def _text(units):
    return units.decode("utf-16-le", "surrogatepass")


def to_message(a, out=None):
    """The ORVANE_Array of a description (written into out when given)."""
    m = ORVANEArray_pb2.ORVANE_Array() if out is None else out
    m.type = a.kind
    m.dims.extend(a.dims)
    m.data = a.data
    for s in a.strings:
        t = m.strings.add()
        if s is not None:
            t.utf16le = _units(s)
    for e in a.elements:
        to_message(e, m.elements.add())
    m.field_names.extend(n.encode("ascii") for n in a.field_names)
    m.class_name = a.class_name.encode("utf-8")
    m.external_dims.extend(a.external_dims)
    _write_props(a.array_properties, m.array_properties)
    for obj in a.objects:
        _write_props(obj, m.objects.add().properties)
    m.handle_ids.extend(a.handle_ids)
    m.enum_names.extend(n.encode("utf-8") for n in a.enum_names)
    if a.sparse is not None:
        m.sparse.row_indices.extend(a.sparse.row_indices)
        m.sparse.column_starts.extend(a.sparse.column_starts)
        m.sparse.data = a.sparse.data
    return m


def _write_props(props, out):
    for name, value in props:
        p = out.add()
        p.name = name.encode("utf-8")
        to_message(value, p.value)


def from_message(m):
    """The description of an ORVANE_Array."""
    return Arr(
        kind=m.type,
        dims=tuple(m.dims),
        data=m.data,
        strings=tuple(_text(t.utf16le) if t.HasField("utf16le") else None for t in m.strings),
        elements=tuple(from_message(e) for e in m.elements),
        field_names=tuple(n.decode("ascii") for n in m.field_names),
        class_name=m.class_name.decode("utf-8"),
        external_dims=tuple(m.external_dims),
        array_properties=_read_props(m.array_properties),
        objects=tuple(_read_props(o.properties) for o in m.objects),
        handle_ids=tuple(m.handle_ids),
        enum_names=tuple(n.decode("utf-8") for n in m.enum_names),
        sparse=Sparse(tuple(m.sparse.row_indices), tuple(m.sparse.column_starts), m.sparse.data)
        if m.HasField("sparse") else None,
    )


def _read_props(props):
    return tuple((p.name.decode("utf-8"), from_message(p.value)) for p in props)


def error(message=None, identifier=None, stack=(), report=None):
    """An error description; stack holds Frame values or (file, name, line) tuples."""
    frames = tuple(f if isinstance(f, Frame) else Frame(*f) for f in stack)
    return Error(message, identifier, frames, report)


def result(outputs=(), error=None):
    """ORVANE_Result bytes holding the outputs and, when given, the error."""
    r = ORVANEResult_pb2.ORVANE_Result()
    for a in outputs:
        to_message(a, r.lhs.add())
    if error is not None:
        e = r.error
        e.SetInParent()
        for name in ("message", "identifier", "report"):
            if getattr(error, name) is not None:
                setattr(e, name, getattr(error, name))
        for f in error.stack:
            frame = e.stack.add()
            for name in ("file", "name", "line"):
                if getattr(f, name) is not None:
                    setattr(frame, name, getattr(f, name))
    return r.SerializeToString()


def decode_result(data):
    """(outputs, error or None) of ORVANE_Result bytes."""
    r = ORVANEResult_pb2.ORVANE_Result()
    r.ParseFromString(data)
    err = None
    if r.HasField("error"):
        e = r.error
        opt = lambda msg, name: getattr(msg, name) if msg.HasField(name) else None  # noqa: E731
        err = Error(opt(e, "message"), opt(e, "identifier"),
                    tuple(Frame(opt(f, "file"), opt(f, "name"), opt(f, "line")) for f in e.stack),
                    opt(e, "report"))
    return [from_message(m) for m in r.lhs], err


def params(nargout, args=()):
    """ORVANE_Params bytes, as the module writes them (nargout None leaves the field absent)."""
    p = ORVANEParams_pb2.ORVANE_Params()
    if nargout is not None:
        p.nargout = nargout
    for a in args:
        to_message(a, p.rhs.add())
    return p.SerializeToString()


def decode_params(data):
    """(nargout or None when absent, [descriptions]) of ORVANE_Params bytes."""
    p = ORVANEParams_pb2.ORVANE_Params()
    p.ParseFromString(data)
    return (p.nargout if p.HasField("nargout") else None), [from_message(m) for m in p.rhs]
