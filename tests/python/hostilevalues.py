"""Hostile Python values for py_to_serialized_str, as one table of (name, make, outcome): classes that
lie about their class or are named like the module's types, callbacks that raise or change the
container being converted, odd buffer exporters and numpy dtypes, and time zones that misbehave.

`make` builds a fresh value on each call (the leak suite calls it many times); `outcome` is ENCODES,
or (exception type, exact text or None where the text is another library's). The table is shared by
the tests of the outcomes and by the leak suite.
"""
import array
import collections
import ctypes
import datetime as dt
import mmap
import pickle
import sys
import weakref
import zoneinfo

import orvane
import orvanemultidimarrayforpython as oxpy

try:
    import numpy as np
except ImportError:
    np = None

ENCODES = "encodes"


class Hostile(Exception):
    """What the values' own callbacks raise: it must come out unchanged."""


def _raise(*_):
    raise Hostile("from the value")


def named(name, module, bases=(), **attrs):
    """A class whose type key is `module`.`name` (or `name` alone for "builtins")."""
    return type(name, bases, dict(attrs, __module__=module))


def _span_days(self):
    if self.on_read is not None:
        self.on_read()
    return 1


# One class for every span: a class made per value would stay in the caches of the libraries
# that meet it (pandas keeps some per type), which the leak suite would count against the module.
_Span = named("timedelta", "datetime", days=property(_span_days), seconds=0, microseconds=0,
              __init__=lambda self, on_read: setattr(self, "on_read", on_read))


def span(on_read=None):
    """An object under the key "datetime.timedelta" that converts like a time span of one day, and
    runs on_read (when given) as its "days" is read: a hook for code run mid-conversion."""
    return _Span(on_read)


def liar(cls):
    """An object whose __class__ claims cls."""
    return type("Liar", (), {"__class__": property(lambda self: cls)})()


def _zone(name, module, **attrs):
    return dt.datetime(2024, 1, 1, tzinfo=named(name, module, (dt.tzinfo,), **attrs)())


class _MyZoneInfo(zoneinfo.ZoneInfo):
    pass


def _chain_map_clearing(target):
    class Clearing(collections.abc.Mapping):
        def __getitem__(self, key):
            target.clear()
            return 1.0

        def __iter__(self):
            return iter(["k"])

        def __len__(self):
            return 1
    return collections.ChainMap(Clearing(), target)


def _list_cleared_midway():
    items = [1.0, 2.0]
    items.insert(1, span(items.clear))
    items.append(3.0)
    return items


def _list_items_replaced():
    items = [span(), 2.5, "text"]
    items[0] = span(lambda: items.__setitem__(slice(1, None), [object()] * 2))
    return items


def _list_grown_midway():
    items = [1.0]
    items.append(span(lambda: items.extend([2.0] * 50)))
    return items


def _dict_key_removed():
    values = {"a": 1.0}
    values["b"] = span(lambda: values.pop("c"))
    values["c"] = 3.0
    return values


def _dict_cleared():
    values = {"x": 1.0}
    values["y"] = span(values.clear)
    values["z"] = "later"
    return values


def _inner_list_cleared():
    inner = [1.0, 2.0, 3.0]
    return (span(inner.clear), inner)


def _set_cleared():
    items = {1.0, 2.0}
    items.add(span(items.clear))
    return items


def _dictionary_cleared():
    d = orvane.dictionary(a=1.0)
    d["b"] = span(d.clear)
    return d


def _chain_map_target_cleared():
    target = {"k": 2.0, "j": 3.0}
    return _chain_map_clearing(target)


def _holding(container, key):
    container[key] = container
    return container


def _deep(levels, wrap):
    value = 1.0
    for _ in range(levels):
        value = wrap(value)
    return value


def _userdict(data):
    u = collections.UserDict()
    u.data = data
    return u


def _no_data_userdict():
    u = collections.UserDict(a=1)
    del u.data
    return u


def _released_view():
    view = memoryview(b"ab")
    view.release()
    return view


class _Point(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_double)]


NOT_SUPPORTED = "conversion of Python data type '%s' to ORVANE not supported"
UNSUPPORTED_FORMAT = "unsupported buffer format '%s' (item size %d)"
TOO_LARGE = "Unable to serialize the parameters message"

CASES = [
    # ---- classes named like the module's types or lying about their class ----------------------
    ("named_orvane_double", lambda: named("double", "orvane")(),
     (AttributeError, "unable to retrieve attribute '_is_complex'")),
    ("named_orvane_double_not_complex", lambda: named("double", "orvane", _is_complex=False)(),
     (TypeError, "capsule unable to retrieve object contents")),
    ("named_orvane_double_is_complex_raises", lambda: named("double", "orvane", _is_complex=property(_raise))(),
     (Hostile, "from the value")),
    ("builtins_named_orvane_logical", lambda: named("orvane.logical", "builtins")(),
     (TypeError, "capsule unable to retrieve object contents")),
    ("named_orvane_object", lambda: named("object", "orvane")(), (TypeError, NOT_SUPPORTED % "orvane.object")),
    ("named_orvane_dictionary", lambda: named("dictionary", "orvane")(),
     (IndexError, "passing null Python object pointer to ORVANE not supported")),
    ("named_numpy_ndarray", lambda: named("ndarray", "numpy")(), (AttributeError, "unable to retrieve attribute 'dtype'")),
    ("named_numpy_ndarray_dtype_raises", lambda: named("ndarray", "numpy", dtype=property(_raise))(),
     (Hostile, "from the value")),
    ("named_datetime", lambda: named("datetime", "datetime")(), (AttributeError, "unable to retrieve attribute 'tzinfo'")),
    ("named_timedelta", lambda: named("timedelta", "datetime")(), (IndexError, "unable to retrieve attribute 'days'")),
    ("named_timedelta_days_raise", lambda: named("timedelta", "datetime", days=property(_raise))(),
     (Hostile, "from the value")),
    ("named_pandas_timestamp", lambda: named("Timestamp", "pandas")(), (AttributeError, "unable to retrieve attribute 'tzinfo'")),
    ("builtins_named_list", lambda: named("list", "builtins")(), (TypeError, NOT_SUPPORTED % "list")),
    ("builtins_named_float", lambda: named("float", "builtins", __float__=lambda self: 1.0)(), (TypeError, NOT_SUPPORTED % "float")),
    ("builtins_named_dict", lambda: named("dict", "builtins")(), (TypeError, NOT_SUPPORTED % "dict")),
    ("builtins_named_null", lambda: named("NULL", "builtins")(), (TypeError, NOT_SUPPORTED % "NULL")),
    ("builtins_named_buffer", lambda: named("<buffer>", "builtins")(), (TypeError, NOT_SUPPORTED % "<buffer>")),
    ("builtins_named_memoryview", lambda: named("memoryview", "builtins")(), (TypeError, None)),
    ("module_not_text", lambda: named("Thing", 5)(), (TypeError, NOT_SUPPORTED % "Thing")),
    ("module_empty", lambda: named("Thing", "")(), (TypeError, NOT_SUPPORTED % "Thing")),
    ("lying_float", lambda: liar(float), (TypeError, NOT_SUPPORTED % "hostilevalues.Liar")),
    ("lying_list", lambda: liar(list), (TypeError, NOT_SUPPORTED % "hostilevalues.Liar")),
    ("lying_package_array", lambda: liar(oxpy.double), (TypeError, NOT_SUPPORTED % "hostilevalues.Liar")),
    ("lying_object_proxy", lambda: liar(orvane.object), (TypeError, NOT_SUPPORTED % "hostilevalues.Liar")),
    ("lying_dictionary", lambda: liar(orvane.dictionary), (TypeError, NOT_SUPPORTED % "hostilevalues.Liar")),
    ("int_subclass", lambda: type("Int", (int,), {"__index__": _raise})(5), (TypeError, NOT_SUPPORTED % "hostilevalues.Int")),
    ("float_subclass", lambda: type("Float", (float,), {"__float__": _raise})(1.5),
     (TypeError, NOT_SUPPORTED % "hostilevalues.Float")),
    # ---- containers changed by the conversion of one of their items ------------------------------
    ("list_cleared_midway", _list_cleared_midway, (IndexError, "list index out of range")),
    ("list_items_replaced_midway", _list_items_replaced, (TypeError, NOT_SUPPORTED % "object")),
    ("list_grown_midway", _list_grown_midway, ENCODES),
    ("dict_key_removed_midway", _dict_key_removed, (KeyError, "'c'")),
    ("dict_cleared_midway", _dict_cleared, (KeyError, "'z'")),
    ("tuple_inner_list_cleared", _inner_list_cleared, ENCODES),
    ("set_cleared_midway", _set_cleared, ENCODES),
    ("dictionary_cleared_midway", _dictionary_cleared, ENCODES),
    ("chain_map_target_cleared", _chain_map_target_cleared, ENCODES),
    ("list_holding_itself", lambda: _holding([1.0, 2.0], 1), (ValueError, "passing recursive list to ORVANE not supported")),
    ("dict_holding_itself", lambda: _holding({}, "me"), (ValueError, "passing recursive dict to ORVANE not supported")),
    ("dictionary_holding_itself", lambda: _holding(orvane.dictionary(), "me"),
     (RecursionError, "maximum recursion depth exceeded while converting a dictionary to ORVANE")),
    ("deep_list", lambda: _deep(50000, lambda v: [v]),
     (RecursionError, "maximum recursion depth exceeded while converting to ORVANE")),
    ("deep_dict", lambda: _deep(50000, lambda v: {"k": v}),
     (RecursionError, "maximum recursion depth exceeded while converting to ORVANE")),
    # ---- mappings whose parts misbehave --------------------------------------------------------
    ("chain_map_without_maps", lambda: (lambda c: (setattr(c, "maps", []), c)[1])(collections.ChainMap()),
     (IndexError, "length of 'maps' in ChainMap object is 0; a value of 1 or greater is expected")),
    ("chain_map_maps_not_list", lambda: (lambda c: (setattr(c, "maps", 5), c)[1])(collections.ChainMap()),
     (IndexError, "length of 'maps' in ChainMap object is -1; a value of 1 or greater is expected")),
    # A dict subclass is read as a dict: its own methods are never called.
    ("chain_map_of_a_dict_whose_keys_raise", lambda: collections.ChainMap(type("M", (dict,), {"keys": _raise})(a=1)),
     ENCODES),
    ("userdict_without_data", _no_data_userdict, (IndexError, "passing null Python object pointer to ORVANE not supported")),
    ("userdict_data_a_list", lambda: _userdict([1, 2]), (IndexError, "unable to iterate over 'list' object")),
    ("dict_subclass_methods_raise", lambda: type("D", (dict,), {"keys": _raise, "items": _raise, "__len__": _raise,
                                                              "__getitem__": _raise})(a=1.0), ENCODES),
    ("dict_key_not_text", lambda: {1: 2.0}, (ValueError, "field name of Python dict object passed to ORVANE must be a nonempty string")),
    ("dict_key_lone_surrogate", lambda: {"\ud800": 2.0}, (ValueError, "field name passed to ORVANE is empty")),
    ("dictionary_values_of_mixed_kinds", lambda: orvane.dictionary(a=1, b="x", c=[1, 2]),
     (ValueError, "dimensions of the key and value must be the same, or the value must be scalar")),
    ("dictionary_value_unsupported", lambda: orvane.dictionary(a=object()), (TypeError, NOT_SUPPORTED % "object")),
    # ---- scalars and texts out of range --------------------------------------------------------
    ("int_beyond_64_bits", lambda: 2**64, (OverflowError, "int too big to convert")),
    ("str_lone_surrogate", lambda: "a\ud800b", (UnicodeEncodeError, None)),
    # ---- time zones that misbehave ---------------------------------------------------------------
    ("zone_named_zoneinfo_offset_raises", lambda: _zone("ZoneInfo", "zoneinfo", utcoffset=_raise),
     (AttributeError, "unable to call method 'utcoffset'")),
    ("zone_named_zoneinfo_offset_nonsense", lambda: _zone("ZoneInfo", "zoneinfo", utcoffset=lambda s, d: "5 hours"),
     (AttributeError, "unable to call method 'utcoffset'")),
    ("zone_named_zoneinfo_offset_none", lambda: _zone("ZoneInfo", "zoneinfo", utcoffset=lambda s, d: None),
     (IndexError, "unable to retrieve attribute 'days'")),
    ("zone_named_zoneinfo_offset_of_days", lambda: _zone("ZoneInfo", "zoneinfo", utcoffset=lambda s, d: dt.timedelta(hours=30)),
     (AttributeError, "unable to call method 'utcoffset'")),
    ("zone_named_zoneinfo_key_raises", lambda: _zone("ZoneInfo", "zoneinfo", key=property(_raise),
                                                     utcoffset=lambda s, d: dt.timedelta(0)), (Hostile, "from the value")),
    ("zone_named_zoneinfo_key_not_text", lambda: _zone("ZoneInfo", "zoneinfo", key=5, utcoffset=lambda s, d: dt.timedelta(0)),
     ENCODES),
    ("zone_named_timezone_offset_raises", lambda: _zone("timezone", "datetime", utcoffset=_raise),
     (AttributeError, "unable to call method 'utcoffset'")),
    ("zone_of_another_class", lambda: _zone("Zone", "somewhere", utcoffset=lambda s, d: dt.timedelta(0)),
     (TypeError, "conversion of ORVANE datetime object with time zone with type 'somewhere.Zone' to Python not supported")),
    ("zone_zoneinfo_subclass", lambda: dt.datetime(2024, 1, 1, tzinfo=_MyZoneInfo("Europe/Berlin")),
     (TypeError, "conversion of ORVANE datetime object with time zone with type 'hostilevalues._MyZoneInfo' to Python not supported")),
    ("zone_offset_at_the_limit", lambda: dt.datetime.max.replace(tzinfo=dt.timezone(-dt.timedelta(hours=23, minutes=59))),
     ENCODES),
    # ---- buffer exporters ----------------------------------------------------------------------
    ("ctypes_structure", lambda: _Point(1, 2.0), (TypeError, None)),  # its format text varies by version
    ("ctypes_big_endian_ints", lambda: (ctypes.c_int.__ctype_be__ * 3)(1, 2, 3), ENCODES),
    ("ctypes_pointers", lambda: (ctypes.c_void_p * 2)(), (TypeError, UNSUPPORTED_FORMAT % ("<P", 8))),
    ("ctypes_objects", lambda: (ctypes.py_object * 2)(1, 2), (TypeError, UNSUPPORTED_FORMAT % ("<O", 8))),
    ("ctypes_long_doubles", lambda: (ctypes.c_longdouble * 2)(), (TypeError, UNSUPPORTED_FORMAT % ("<g", 16))),
    ("ctypes_of_no_elements", lambda: (ctypes.c_int * 0)(), ENCODES),
    ("ctypes_two_dimensions", lambda: ((ctypes.c_int16 * 3) * 2)(), ENCODES),
    ("memoryview_released", _released_view, (ValueError, "operation forbidden on released memoryview object")),
    ("memoryview_three_dimensions", lambda: memoryview(bytes(24)).cast("B", shape=[2, 3, 4]), ENCODES),
    ("memoryview_backwards_step", lambda: memoryview(array.array("d", range(10)))[::-3], ENCODES),
    ("memoryview_of_chars", lambda: memoryview(b"abcd").cast("c"), (TypeError, UNSUPPORTED_FORMAT % ("c", 1))),
    ("array_of_wide_chars", lambda: array.array("u", "ab"), (TypeError, None)),
    ("pickle_buffer", lambda: pickle.PickleBuffer(b"abc"), ENCODES),
    ("anonymous_mmap", lambda: mmap.mmap(-1, 16), ENCODES),
]


def _numpy_cases():
    from numpy.lib.stride_tricks import as_strided
    return [
        ("numpy_object", lambda: np.array([1, "x", None], dtype=object), (TypeError, UNSUPPORTED_FORMAT % ("O", 8))),
        ("numpy_object_zero_d", lambda: np.array(None, dtype=object), (TypeError, UNSUPPORTED_FORMAT % ("O", 8))),
        ("numpy_structured", lambda: np.zeros(2, dtype=[("a", "i4"), ("b", "f8")]), (TypeError, None)),
        ("numpy_structured_nested", lambda: np.zeros(2, dtype=[("a", [("x", "i2")]), ("b", "f8", (2,))]), (TypeError, None)),
        ("numpy_void", lambda: np.zeros(3, dtype="V4"), (TypeError, UNSUPPORTED_FORMAT % ("4x", 4))),
        ("numpy_bytes", lambda: np.array([b"ab", b"c"]), (TypeError, UNSUPPORTED_FORMAT % ("2s", 2))),
        ("numpy_texts", lambda: np.array(["ab", "\U0001F600"]), (TypeError, UNSUPPORTED_FORMAT % ("2w", 8))),
        ("numpy_half_floats", lambda: np.zeros(2, dtype="f2"), (TypeError, UNSUPPORTED_FORMAT % ("e", 2))),
        ("numpy_big_endian_doubles", lambda: np.array([1.5, -2.0], dtype=">f8"), ENCODES),
        ("numpy_big_endian_complex", lambda: np.array([1 + 2j], dtype=">c16"), ENCODES),
        ("numpy_big_endian_matrix", lambda: np.arange(6, dtype=">u2").reshape(2, 3), ENCODES),
        ("numpy_bools_of_any_byte", lambda: np.array([0, 1, 2], dtype="u1").view("?"), ENCODES),
        ("numpy_backwards_strides", lambda: np.arange(12.0).reshape(3, 4)[::-1, ::-2], ENCODES),
        ("numpy_unaligned", lambda: np.frombuffer(bytes(17), dtype="f8", offset=1), ENCODES),
        ("numpy_32_dimensions", lambda: np.zeros((1,) * 31 + (2,)), ENCODES),
        ("numpy_no_elements_huge_shape", lambda: np.zeros((2**40, 0)), ENCODES),
        ("numpy_huge_zero_strides", lambda: as_strided(np.zeros(1), shape=(2**40,), strides=(0,)), (ValueError, TOO_LARGE)),
        ("numpy_datetimes_broadcast_huge", lambda: np.broadcast_to(np.array(["2024-01-01"], dtype="M8[D]"), (2**31 + 1,)),
         (ValueError, TOO_LARGE)),
        ("numpy_time_spans_broadcast_huge", lambda: np.broadcast_to(np.array([1], dtype="m8[s]"), (2**31 + 1,)),
         (ValueError, TOO_LARGE)),
        ("numpy_datetimes_big_endian", lambda: np.array([1, 2], dtype=">M8[s]"), ENCODES),
        ("numpy_datetimes_of_extreme_counts", lambda: np.array([2**63 - 1, -2**63 + 1], dtype="M8[as]"), ENCODES),
        ("numpy_time_spans_beyond_64_bits", lambda: np.array([2**63 - 1], dtype="m8[M]"),
         (OverflowError, "date or time value out of range for ORVANE")),
        ("numpy_subclass_dtype_raises", lambda: np.arange(3.0).view(type("Sub", (np.ndarray,), {"dtype": property(_raise)})),
         ENCODES),
        # A subclass has a key of its own and takes the buffer path, where numpy refuses dates.
        ("numpy_subclass_of_datetimes", lambda: np.array(["2024"], dtype="M8[Y]").view(type("Sub", (np.ndarray,), {})),
         (ValueError, None)),
        ("named_ndarray_of_datetimes_size_lies", lambda: named("ndarray", "numpy", dtype=np.dtype("M8[s]"), size=2**62)(),
         (ValueError, TOO_LARGE)),
        ("named_ndarray_of_time_spans_size_raises", lambda: named("ndarray", "numpy", dtype=np.dtype("m8[s]"),
                                                                  size=property(_raise))(), (Hostile, "from the value")),
        ("numpy_object_scalar", lambda: np.array([object()], dtype=object)[0], (TypeError, NOT_SUPPORTED % "object")),
        ("numpy_long_double_scalar", lambda: np.longdouble(1.5), (TypeError, UNSUPPORTED_FORMAT % ("g", 16))),
    ]


def _frame_changed_by_a_cell(change):
    """A frame of a float column and an object column whose first value runs change(frame) as the
    conversion reads it."""
    import pandas as pd
    frame = pd.DataFrame({"a": [1.0, 2.0, 3.0]})
    # The hook reaches the frame through a weak reference: a cycle through the object array of a
    # column is one the collector cannot see (numpy arrays take no part in it).
    held = weakref.ref(frame)
    frame["b"] = pd.Series([span(lambda: change(held())), span(), span()], dtype=object)
    return frame


def _frame_holding_itself():
    import pandas as pd
    frame = pd.DataFrame({"a": [0]})
    frame["a"] = pd.Series([frame], dtype=object)
    return frame


def untie(value):
    """Breaks the cycle of a frame that holds itself, which the collector cannot free (see above)."""
    pandas = sys.modules.get("pandas")
    if pandas is not None and isinstance(value, pandas.DataFrame) and len(value.index):
        for label in dict.fromkeys(label for label, dtype in value.dtypes.items() if dtype == object):
            del value[label]


class _Label:
    """A column label whose text cannot be had."""
    __str__ = _raise


def _pandas_cases():
    import pandas as pd

    class Frame(pd.DataFrame):
        pass

    def frame_like(**attrs):
        return named("DataFrame", "pandas", **attrs)()

    time_zone = "conversion of pandas.DataFrame time-zone-aware datetime column to ORVANE is not supported"
    return [
        # Classes that are frames in name only, or frames under another name.
        ("frame_subclass", lambda: Frame({"a": [1.0]}), (IndexError, None)),
        ("named_frame_bare", lambda: frame_like(), (AttributeError, "unable to retrieve attribute 'index'")),
        ("named_frame_columns_raise", lambda: frame_like(columns=property(_raise), index=pd.RangeIndex(1), empty=False),
         (Hostile, "from the value")),
        ("named_frame_dtypes_lie", lambda: frame_like(columns=pd.Index(["a"]), index=pd.RangeIndex(3), empty=False,
                                                      dtypes=5, iloc=None, shape=(3, 1)), (TypeError, None)),
        ("named_frame_without_reset_index", lambda: frame_like(columns=["a", "b"], index=[0], empty=False),
         (AttributeError, "unable to call method 'reset_index'")),
        # Frames changed, relabelled or cut by one of their own values while they are read.
        ("frame_column_dropped_midway", lambda: _frame_changed_by_a_cell(lambda f: f.__delitem__("a")),
         (TypeError, None)),
        ("frame_relabelled_midway", lambda: _frame_changed_by_a_cell(lambda f: setattr(f, "columns", ["x", "y"])), ENCODES),
        ("frame_index_replaced_midway", lambda: _frame_changed_by_a_cell(lambda f: setattr(f, "index", ["x", "y", "z"])),
         ENCODES),
        ("frame_column_replaced_midway", lambda: _frame_changed_by_a_cell(lambda f: f.__setitem__("a", ["p", "q", "r"])),
         ENCODES),
        ("frame_holding_itself", _frame_holding_itself, (RecursionError, None)),
        # Labels, values and dtypes the conversion cannot take.
        ("frame_label_lone_surrogate", lambda: pd.DataFrame({"\ud800": [1.0]}), (UnicodeEncodeError, None)),
        ("frame_label_str_raises", lambda: pd.DataFrame([[1.0]], columns=[_Label()]), (Hostile, "from the value")),
        ("frame_object_column_unsupported", lambda: pd.DataFrame({"a": [object(), object()]}),
         (TypeError, NOT_SUPPORTED % "object")),
        ("frame_value_raises", lambda: pd.DataFrame({"a": pd.Series([named("timedelta", "datetime", days=property(_raise))()],
                                                                    dtype=object)}), (Hostile, "from the value")),
        ("frame_zone_aware_column", lambda: pd.DataFrame({"t": pd.date_range("2024", periods=2, tz="UTC"), "a": [1.0, 2.0]}),
         (TypeError, time_zone)),
        ("frame_zone_aware_index", lambda: pd.DataFrame({"a": [1.0, 2.0]},
                                                        index=pd.date_range("2024", periods=2, tz="Europe/Berlin")),
         (TypeError, time_zone)),
        ("frame_categories_of_numbers", lambda: pd.DataFrame({"c": pd.Categorical([1.5, 2.5])}), (ValueError, None)),
        ("frame_intervals", lambda: pd.DataFrame({"i": pd.interval_range(0, 2)}), (TypeError, None)),
        ("frame_half_floats", lambda: pd.DataFrame({"h": np.array([1.0, 2.0], dtype="f2")}),
         (TypeError, UNSUPPORTED_FORMAT % ("e", 2))),
        ("frame_multi_level_labels", lambda: pd.DataFrame([[1.0, 2.0]], columns=pd.MultiIndex.from_tuples([("a", "x"), ("a", "y")])),
         ENCODES),
        ("frame_multi_level_index", lambda: pd.DataFrame({"a": [1.0, 2.0]}, index=pd.MultiIndex.from_tuples([("a", 1), ("b", 2)])),
         ENCODES),
        ("frame_labels_equal_as_text", lambda: pd.DataFrame([[1.0, 2.0, 3.0]], columns=[1, 1, "1"]), ENCODES),
        ("frame_big_endian_column", lambda: pd.DataFrame({"c": np.array([1.0, 2.0], dtype=">f8")}), ENCODES),
        ("frame_frame_in_a_cell", lambda: pd.DataFrame({"a": pd.Series([pd.DataFrame({"x": [1.0]})], dtype=object)}), ENCODES),
        ("frame_of_many_labels_no_rows", lambda: pd.DataFrame(columns=range(2000)), ENCODES),
    ]


if np is not None:
    CASES += _numpy_cases()
    try:
        import pandas  # noqa: F401
    except ImportError:
        pass
    else:
        CASES += _pandas_cases()
