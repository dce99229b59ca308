// The "table", "timetable" and "categorical" value objects, with the parts that never depend on
// the frame made once per process.
#include "convert/table/FrameToTableLayout.hpp"

#include <utility>

namespace PythonOrvaneDataArray::detail::frame_in {

namespace {

namespace od = brevant::orvanedata;
using od::ArrayType;
using od::OrvaneClassIdentifier;

// Arrays are values whose writes never show through a copy, so one constant serves every table.
// Kept for the life of the process (never destroyed, so no exit order can outlive the library).
template <typename Make>
const Array& constant(Make&& make) {
    static const Array* const value = new Array(make());
    return *value;
}

Array number(od::ArrayFactory& factory, double value) { return factory.createFlatScalar(value); }
Array flag(od::ArrayFactory& factory, bool value) { return factory.createFlatScalar(value); }
Array text(od::ArrayFactory& factory, const char* value) { return factory.createCharArray(std::string(value)); }
Array emptyCell(od::ArrayFactory& factory, size_t rows, size_t columns) {
    return factory.createArray(ArrayType::CELL, {rows, columns});
}
Array noFields(od::ArrayFactory& factory) { return factory.createStructArray({1, 1}, {}); }
Array emptyDouble(od::ArrayFactory& factory) { return factory.createArray(ArrayType::DOUBLE, {0, 0}); }

Array structOf(od::ArrayFactory& factory, std::vector<std::string> names, std::vector<Array>&& values) {
    return factory.createStructFromValues({1, 1}, std::move(names), std::move(values));
}

Array cellOf(od::ArrayFactory& factory, std::vector<size_t> dims, std::vector<Array>&& elements) {
    return factory.createCellFromElements(std::move(dims), std::move(elements));
}

const Array& tableProps() {
    return constant([] {
        od::ArrayFactory f;
        std::vector<Array> values;
        values.push_back(flag(f, false));
        values.push_back(flag(f, false));
        values.push_back(text(f, ""));
        values.push_back(noFields(f));
        values.push_back(noFields(f));
        std::vector<Array> dimensionNames;
        dimensionNames.push_back(text(f, "Row"));
        dimensionNames.push_back(text(f, "Variables"));
        values.push_back(cellOf(f, {1, 2}, std::move(dimensionNames)));
        values.push_back(emptyCell(f, 1, 0));
        values.push_back(emptyCell(f, 1, 0));
        values.push_back(emptyDouble(f));
        values.push_back(emptyCell(f, 1, 0));
        values.push_back(emptyCell(f, 1, 0));
        values.push_back(emptyCell(f, 1, 0));
        values.push_back(number(f, 4));
        values.push_back(number(f, 1));
        values.push_back(text(f, ""));
        return structOf(f,
                        {"useVariableNamesOriginal", "useDimensionNamesOriginal", "Description", "CustomProps",
                         "VariableCustomProps", "DimensionNames", "DimensionNamesOriginal", "VariableNamesOriginal",
                         "UserData", "VariableDescriptions", "VariableUnits", "VariableContinuity",
                         "VersionSavedFrom", "minCompatibleVersion", "incompatibilityMsg"},
                        std::move(values));
    });
}

const Array& tableRowDim() {
    return constant([] {
        od::ArrayFactory f;
        std::vector<Array> subscripts;
        for (double code : {0.0, 1.0, 2.0, 3.0}) subscripts.push_back(number(f, code));
        std::vector<Array> reserved;
        reserved.push_back(text(f, ":"));
        std::vector<Array> values;
        values.push_back(text(f, "text"));
        values.push_back(flag(f, false));
        values.push_back(flag(f, true));
        values.push_back(text(f, "ORVANE:table:DuplicateRowNames"));
        values.push_back(cellOf(f, {1, 1}, std::move(reserved)));
        values.push_back(emptyCell(f, 0, 1));
        values.push_back(number(f, 5));  // the engine's own constant, not the number of rows
        values.push_back(flag(f, false));
        values.push_back(structOf(f, {"reference", "forwardedReference", "assignment", "deletion"},
                                  std::move(subscripts)));
        return structOf(f,
                        {"labelType", "requireLabels", "requireUniqueLabels", "DuplicateLabelExceptionID",
                         "reservedNames", "labels", "length", "hasLabels", "subsType"},
                        std::move(values));
    });
}

// Class information made once and kept for the life of the process.
const od::ClassInfo& leakedClass(const char* name) {
    return *new od::ClassInfo(od::ArrayFactory().createClassInfo(OrvaneClassIdentifier(name)));
}

const od::ClassInfo& tableClass() {
    static const od::ClassInfo& info = leakedClass("table");
    return info;
}

const od::ClassInfo& timetableClass() {
    static const od::ClassInfo& info = leakedClass("timetable");
    return info;
}

const od::ClassInfo& categoricalClass() {
    static const od::ClassInfo& info = leakedClass("categorical");
    return info;
}

}  // namespace

Array makeTable(ClientArrayFactory& factory, std::vector<Array>&& variables, std::vector<Array>&& names,
                size_t rows) {
    const size_t count = variables.size();
    od::ValueObjectArray object = factory.createValueObjectScalar(tableClass());
    object[size_t{0}]["data"] = cellOf(factory, {1, count}, std::move(variables));
    object[size_t{0}]["ndims"] = number(factory, 2);
    object[size_t{0}]["nrows"] = number(factory, static_cast<double>(rows));
    object[size_t{0}]["rownames"] = emptyCell(factory, 0, 0);
    object[size_t{0}]["nvars"] = number(factory, static_cast<double>(count));
    object[size_t{0}]["varnames"] = cellOf(factory, {1, names.size()}, std::move(names));
    object[size_t{0}]["props"] = tableProps();
    object[size_t{0}]["rowDim"] = tableRowDim();
    return std::move(object);
}

Array makeTimetable(ClientArrayFactory& factory, std::vector<Array>&& variables, std::vector<Array>&& names,
                    Array rowTimes, Array timeName, size_t rows) {
    const size_t count = variables.size();
    std::vector<Array> dimensionNames;
    dimensionNames.push_back(std::move(timeName));
    dimensionNames.push_back(text(factory, "Variables"));
    std::vector<Array> arrayProps;
    arrayProps.push_back(text(factory, ""));
    arrayProps.push_back(emptyDouble(factory));
    arrayProps.push_back(noFields(factory));

    std::vector<Array> values;
    values.reserve(25);
    values.push_back(noFields(factory));
    values.push_back(noFields(factory));
    values.push_back(number(factory, 7));
    values.push_back(factory.createFlatScalar(static_cast<int32_t>(2)));
    values.push_back(text(factory, ""));
    values.push_back(number(factory, 2));
    for (int unused = 0; unused < 4; ++unused) values.push_back(number(factory, 0));
    for (int unused = 0; unused < 4; ++unused) values.push_back(emptyCell(factory, 1, 0));
    values.push_back(number(factory, static_cast<double>(rows)));
    values.push_back(number(factory, static_cast<double>(count)));
    values.push_back(emptyCell(factory, 1, 0));
    values.push_back(emptyCell(factory, 1, 0));
    values.push_back(emptyDouble(factory));
    values.push_back(emptyCell(factory, 1, 0));
    values.push_back(structOf(factory, {"Description", "UserData", "TableCustomProperties"}, std::move(arrayProps)));
    values.push_back(cellOf(factory, {1, names.size()}, std::move(names)));
    values.push_back(cellOf(factory, {1, count}, std::move(variables)));
    values.push_back(std::move(rowTimes));
    values.push_back(cellOf(factory, {1, 2}, std::move(dimensionNames)));
    Array saved = structOf(factory,
                           {"CustomProps", "VariableCustomProps", "versionSavedFrom", "minCompatibleVersion",
                            "incompatibilityMsg", "numDims", "useVarNamesOrig", "useVarNames2048",
                            "useDimNamesOrig", "useDimNames2048", "dimNamesOrig", "dimNames20482048",
                            "varNamesOrig", "varNames2048", "numRows", "numVars", "varDescriptions", "varUnits",
                            "timeEvents", "varContinuity", "arrayProps", "varNames", "data", "rowTimes",
                            "dimNames"},
                           std::move(values));
    od::ValueObjectArray object = factory.createValueObjectScalar(timetableClass());
    object[size_t{0}]["__CustomSave"] = std::move(saved);
    return std::move(object);
}

Array makeCategorical(ClientArrayFactory& factory, const std::vector<std::u16string>& names, Array codes) {
    std::vector<Array> nameArrays;
    nameArrays.reserve(names.size());
    for (const std::u16string& name : names) nameArrays.push_back(factory.createCharArray(name));
    od::ValueObjectArray object = factory.createValueObjectScalar(categoricalClass());
    object[size_t{0}]["categoryNames"] = cellOf(factory, {names.size(), 1}, std::move(nameArrays));
    object[size_t{0}]["codes"] = std::move(codes);
    return std::move(object);
}

}  // namespace PythonOrvaneDataArray::detail::frame_in
