"""Engine-side "table", "timetable" and "categorical" value objects, in the layouts the engine stores,
built from plain descriptions on top of wirefixture, and readers of the parts that depend on the data
(for what a DataFrame becomes on its way in).

Variables are given as a dict of name -> description, or as a list of (name, description) pairs
where names repeat. Names may be any text (the char arrays hold UTF-16) or a ready description.
"""
import wirefixture as w


def _pairs(variables):
    return list(variables.items()) if isinstance(variables, dict) else list(variables)


def _name(name):
    return name if isinstance(name, w.Arr) else w.char(name)


def _rows(data):
    """The rows of the last variable, as the writer counts them (0 without variables)."""
    if not data:
        return 0
    last = data[-1]
    dims = last.external_dims if last.kind == w.KINDS["value_object"] and last.class_name == "datetime" else last.dims
    return dims[0] if dims else 0


def _empty_struct():
    return w.struct({})


def _table_props():
    return w.struct({
        "useVariableNamesOriginal": w.logical(False), "useDimensionNamesOriginal": w.logical(False),
        "Description": w.char(""), "CustomProps": _empty_struct(), "VariableCustomProps": _empty_struct(),
        "DimensionNames": w.cell([w.char("Row"), w.char("Variables")]),
        "DimensionNamesOriginal": w.cell([], (1, 0)), "VariableNamesOriginal": w.cell([], (1, 0)),
        "UserData": w.double([], (0, 0)), "VariableDescriptions": w.cell([], (1, 0)),
        "VariableUnits": w.cell([], (1, 0)), "VariableContinuity": w.cell([], (1, 0)),
        "VersionSavedFrom": w.double(4), "minCompatibleVersion": w.double(1), "incompatibilityMsg": w.char(""),
    })


def _row_dim():
    return w.struct({
        "labelType": w.char("text"), "requireLabels": w.logical(False), "requireUniqueLabels": w.logical(True),
        "DuplicateLabelExceptionID": w.char("ORVANE:table:DuplicateRowNames"),
        "reservedNames": w.cell([w.char(":")]), "labels": w.cell([], (0, 1)), "length": w.double(5),
        "hasLabels": w.logical(False),
        "subsType": w.struct({"reference": w.double(0), "forwardedReference": w.double(1),
                              "assignment": w.double(2), "deletion": w.double(3)}),
    })


def table(variables=(), rownames=None, names=None, nrows=None):
    """A 1-by-1 "table": its "data" and "varnames" in variable order, "rownames" a cell of one char row
    per row name (0-by-0 without them). names replaces the "varnames" cell (for mismatched tables);
    nrows, when given, is "nrows" (otherwise the rows of the last variable)."""
    pairs = _pairs(variables)
    data = [array for _, array in pairs]
    varnames = names if names is not None else w.cell([_name(n) for n, _ in pairs], (1, len(pairs)))
    rows = w.cell([_name(r) for r in rownames], (len(rownames), 1)) if rownames else w.cell([], (0, 0))
    return w.value_object("table", {
        "data": w.cell(data, (1, len(data))), "ndims": w.double(2),
        "nrows": w.double(_rows(data) if nrows is None else nrows),
        "rownames": rows, "nvars": w.double(len(data)), "varnames": varnames,
        "props": _table_props(), "rowDim": _row_dim()})


def timetable(row_times, variables=(), dim_name="Time", names=None, dim_names=None, nrows=None):
    """A 1-by-1 "timetable" whose "__CustomSave" holds the row times (a "datetime" or "duration"
    description, or anything else for refusals), the variables and the dimension names; nrows, when
    given, is "numRows" (otherwise the rows of the last variable)."""
    pairs = _pairs(variables)
    data = [array for _, array in pairs]
    varnames = names if names is not None else w.cell([_name(n) for n, _ in pairs], (1, len(pairs)))
    empty_row = lambda: w.cell([], (1, 0))  # noqa: E731
    saved = w.struct({
        "CustomProps": _empty_struct(), "VariableCustomProps": _empty_struct(), "versionSavedFrom": w.double(7),
        "minCompatibleVersion": w.int32(2), "incompatibilityMsg": w.char(""), "numDims": w.double(2),
        "useVarNamesOrig": w.double(0), "useVarNames2048": w.double(0), "useDimNamesOrig": w.double(0),
        "useDimNames2048": w.double(0), "dimNamesOrig": empty_row(), "dimNames20482048": empty_row(),
        "varNamesOrig": empty_row(), "varNames2048": empty_row(),
        "numRows": w.double(_rows(data) if nrows is None else nrows),
        "numVars": w.double(len(data)), "varDescriptions": empty_row(), "varUnits": empty_row(),
        "timeEvents": w.double([], (0, 0)), "varContinuity": empty_row(),
        "arrayProps": w.struct({"Description": w.char(""), "UserData": w.double([], (0, 0)),
                                "TableCustomProperties": _empty_struct()}),
        "varNames": varnames, "data": w.cell(data, (1, len(data))), "rowTimes": row_times,
        "dimNames": dim_names if dim_names is not None else w.cell([_name(dim_name), w.char("Variables")]),
    })
    return w.value_object("timetable", {"__CustomSave": saved})


def categorical(names, codes, code_kind="uint8"):
    """A "categorical": categoryNames a k-by-1 cell of char rows, codes an n-by-1 array (0 for none,
    c for the c-th name)."""
    return w.value_object("categorical", {
        "categoryNames": w.cell([_name(n) for n in names], (len(names), 1)),
        "codes": w.flat(code_kind, list(codes), (len(codes), 1))})


def column(kind, values):
    """An n-by-1 variable of a flat kind."""
    return w.flat(kind, list(values), (len(values), 1))


def chars(text):
    """An n-by-1 char variable: one character per row."""
    return w.char(text, (len(text), 1))


def strings(values):
    """An n-by-1 string variable (None for a missing string)."""
    return w.string(list(values), (len(values), 1))


def cells(elements, dims=None):
    """An n-by-1 cell variable (or of dims)."""
    items = list(elements)
    return w.cell(items, dims if dims is not None else (len(items), 1))


def datetimes(texts, dims=None):
    """A "datetime" variable of date texts (None for not-a-time), n-by-1 unless dims given."""
    items = list(texts)
    return w.datetime_strings(items, external_dims=dims if dims is not None else (len(items), 1),
                              dims=dims if dims is not None else (len(items), 1))


def durations(millis, dims=None):
    """A "duration" variable of milliseconds (NaN for not-a-time), n-by-1 unless dims given."""
    items = list(millis)
    return w.duration(items, dims if dims is not None else (len(items), 1))


# ---- readers -----------------------------------------------------------------------------------

def props(array):
    """The properties of a one-element value object, by name."""
    (element,) = array.objects
    return dict(element)


def saved(array):
    """The "__CustomSave" fields of a timetable, by name."""
    (fields,) = props(array)["__CustomSave"].fields
    return fields


def variables(array):
    """The (name, variable) pairs of a "table" or "timetable", in order."""
    if array.class_name == "timetable":
        fields = saved(array)
        names, data = fields["varNames"], fields["data"]
    else:
        fields = props(array)
        names, data = fields["varnames"], fields["data"]
    return [(n.values, v) for n, v in zip(names.elements, data.elements)]


def row_times(array):
    """A timetable's row times and the name of its time column."""
    fields = saved(array)
    return fields["rowTimes"], fields["dimNames"].elements[0].values


def date_strings(array):
    """The "DateString" texts of a "datetime" in the strings form, and their dimensions."""
    strings = props(array)["DateString"]
    return list(strings.strings), strings.dims
