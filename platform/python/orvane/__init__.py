"""The orvane package: the array types of orvanemultidimarrayforpython, when that package is present."""

_ARRAY_TYPES = ("double", "single", "int8", "int16", "int32", "int64",
                "uint8", "uint16", "uint32", "uint64", "logical")

__all__ = []

try:
    import orvanemultidimarrayforpython as _arrays
except ImportError:
    _arrays = None

if _arrays is not None:
    for _name in _ARRAY_TYPES:
        globals()[_name] = getattr(_arrays, _name)
        __all__.append(_name)
    del _name
