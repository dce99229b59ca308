// Every error text the module raises from a fixed record, and the formatting that fills them in.
#pragma once

#include <cstdint>
#include <locale>
#include <sstream>
#include <string>

namespace PythonOrvaneDataArray::detail {

// A record is a null-terminated list of one to three text pieces; the raising site inserts its
// arguments between them and chooses the exception type (the comment names the usual ones).

// ValueError
inline constexpr const char* ArrayIsEmpty[] = {"array is empty", nullptr};
// AttributeError or IndexError
inline constexpr const char* AttributeNotRetrieved[] = {
    "unable to retrieve attribute '", "'", nullptr};
// IndexError
inline constexpr const char* CannotIterateOverDictionary[] = {
    "unable to iterate over orvane.dictionary object", nullptr};
// IndexError
inline constexpr const char* CannotIterateOverType[] = {
    "unable to iterate over '", "' object", nullptr};
// TypeError or ValueError
inline constexpr const char* CapsuleIsNull[] = {"capsule is null", nullptr};
// TypeError
inline constexpr const char* CapsuleUnableToRetrieveObject[] = {
    "capsule unable to retrieve object contents", nullptr};
// ValueError
inline constexpr const char* CellArrayFromOrvane[] = {
    "cell arrays returned from ORVANE must be 1-by-N or M-by-1", nullptr};
// ValueError
inline constexpr const char* ChainMapContentsNotRetrieved[] = {
    "unable to retrieve contents of ChainMap object", nullptr};
// IndexError
inline constexpr const char* ChainMapLengthUnexpected[] = {
    "length of 'maps' in ChainMap object is ", "; a value of 1 or greater is expected", nullptr};
// ValueError
inline constexpr const char* CharArrayFromOrvane[] = {
    "char arrays returned from ORVANE must be 1-by-N or M-by-1", nullptr};
// TypeError
inline constexpr const char* CompareObjectOnly[] = {
    "comparison of objects of type '", "' with objects of another type not supported", nullptr};
// ValueError
inline constexpr const char* EmptyStructFieldName[] = {
    "field name passed to ORVANE is empty", nullptr};
// IndexError
inline constexpr const char* IndexExceedsDim[] = {"index ", " exceeds matrix dimensions", nullptr};
// IndexError
inline constexpr const char* InvalidNumberOfElements[] = {
    "invalid number of elements in object to be converted to a ORVANE dictionary: ", "", nullptr};
// TypeError
inline constexpr const char* InvalidRowTimesIndexTimeTable[] = {
    "invalid 'RowTimes' index in timetable for conversion to pandas.DataFrame object", nullptr};
// ValueError
inline constexpr const char* KeyValueDimsMustMatch[] = {
    "dimensions of the key and value must be the same, or the value must be scalar", nullptr};
// TypeError
inline constexpr const char* KwargsNotDict[] = {"keyword argument object is not a dict", nullptr};
// ValueError
inline constexpr const char* NaTNotSupported[] = {
    "conversion of ORVANE datetime scalar 'NaT' to Python not supported", nullptr};
// TypeError
inline constexpr const char* NoDataAttributeInUserDict[] = {
    "unable to find 'data' attribute in UserDict object", nullptr};
// ValueError
inline constexpr const char* NonTextFieldName[] = {
    "field name of Python dict object passed to ORVANE must be a nonempty string", nullptr};
// TypeError
inline constexpr const char* NoneNotSupported[] = {
    "passing 'None' to ORVANE not supported", nullptr};
// RuntimeError or TypeError or IndexError
inline constexpr const char* NullNotSupported[] = {
    "passing null Python object pointer to ORVANE not supported", nullptr};
// IndexError
inline constexpr const char* NumIndexNotEqualToNumDim[] = {
    "number of indices (", ") not equal to the number of dimensions (", ")", nullptr};
// TypeError
inline constexpr const char* ObjectCantBeGreaterEqual[] = {
    "'", "' does not support 'greater than or equal to' comparison", nullptr};
// TypeError
inline constexpr const char* ObjectCantBeGreaterThan[] = {
    "'", "' does not support 'greater than' comparison", nullptr};
// TypeError
inline constexpr const char* ObjectCantBeLessEqual[] = {
    "'", "' does not support 'less than or equal to' comparison", nullptr};
// TypeError
inline constexpr const char* ObjectCantBeLessThan[] = {
    "'", "' does not support 'less than' comparison", nullptr};
// ValueError
inline constexpr const char* PropertyNotFoundInObject[] = {
    "unable to find property '", "' in '", "' object", nullptr};
// ValueError
inline constexpr const char* RecurDictNotSupported[] = {
    "passing recursive dict to ORVANE not supported", nullptr};
// ValueError
inline constexpr const char* RecurListNotSupported[] = {
    "passing recursive list to ORVANE not supported", nullptr};
// TypeError
inline constexpr const char* SparseNotSupported[] = {
    "conversion of ORVANE sparse array to Python not supported", nullptr};
// ValueError
inline constexpr const char* StringArrayFromOrvane[] = {
    "string arrays returned from ORVANE must be 1-by-N or M-by-1 ", nullptr};
// ValueError
inline constexpr const char* StructArrayFromOrvane[] = {
    "only a scalar struct can be returned from ORVANE", nullptr};
// ValueError
inline constexpr const char* TimeZoneUnsupportedInPython[] = {
    "conversion of ORVANE datetime object with time zone '", "' to Python not supported", nullptr};
// IndexError
inline constexpr const char* TypeNotConvertibleToORVANEDictionary[] = {
    "conversion of object of type '", "' to a ORVANE dictionary not supported", nullptr};
// TypeError
inline constexpr const char* TypeNotConvertibleToORVANEDotDictionary[] = {
    "conversion of object of type '", "' to a orvane.dictionary not supported", nullptr};
// UnicodeDecodeError
inline constexpr const char* UnableToConvertDataFrameColumnName[] = {
    "unable to convert pandas.DataFrame column names to ORVANE", nullptr};
// TypeError or ValueError
inline constexpr const char* UnableToCreateDataFrame[] = {
    "unable to create pandas.DataFrame object", nullptr};
// TypeError
inline constexpr const char* UnableToFlattenMultiDimensionalColumn[] = {
    "unable to flatten multidimensional array", nullptr};
// IndexError
inline constexpr const char* UnableToRetrieveObject[] = {
    "unable to retrieve object at position ", "", nullptr};
// TypeError
inline constexpr const char* UnableToSetItem[] = {"unable to set element at offset ", "", nullptr};
// IndexError
inline constexpr const char* UnexpectedKey[] = {"unexpected key", nullptr};
// ValueError
inline constexpr const char* UnexpectedTimeZoneTypeAsInt[] = {
    "conversion of ORVANE datetime object with time zone with type '",
    "' to Python not supported",
    nullptr};
// TypeError
inline constexpr const char* UnexpectedTimeZoneTypeAsStr[] = {
    "conversion of ORVANE datetime object with time zone with type '",
    "' to Python not supported",
    nullptr};
// TypeError
inline constexpr const char* UnexpectedTypePassedToVisitor[] = {
    "unexpected type passed to visitor", nullptr};
// IndexError
inline constexpr const char* UnexpectedValue[] = {"unexpected value", nullptr};
// IndexError
inline constexpr const char* UninitializedDictionary[] = {
    "field in orvane.dictionary object has not been initialized", nullptr};
// ValueError
inline constexpr const char* UnspecifiedTypeNotConvertibleToORVANEDotDictionary[] = {
    "conversion of this dictionary to a orvane.dictionary not supported", nullptr};
// TypeError
inline constexpr const char* UnsupportedDataFrameColumnTypeError[] = {
    "conversion of pandas.DataFrame '", "' column type to ORVANE is not supported", nullptr};
// TypeError
inline constexpr const char* UnsupportedHandleObjectReference[] = {
    "custom ORVANE object conversion not supported. Extract the custom ORVANE object's properties and manually convert each property to an equivalent Python object",
    nullptr};
// TypeError
inline constexpr const char* UnsupportedInputArrayTypeError[] = {
    "conversion of ORVANE '", "' array to Python is not supported", nullptr};
// TypeError
inline constexpr const char* UnsupportedNestedTableConversion[] = {
    "conversion of this nested ORVANE table is not supported. Use 'splitvars' to flatten it",
    nullptr};
// TypeError
inline constexpr const char* UnsupportedNestedTimeTableConversion[] = {
    "conversion of this nested ORVANE timetable is not supported. Use 'splitvars' to flatten it",
    nullptr};
// TypeError
inline constexpr const char* UnsupportedOrvaneType[] = {
    "conversion of ORVANE data type ", " to Python not supported", nullptr};
// TypeError
inline constexpr const char* UnsupportedPythonData[] = {
    "conversion of Python data type '", "' to ORVANE not supported", nullptr};

// Texts of start-up, the module functions, keyword parsing, the bridge and the Python utilities,
// kept in the same form so that formatMessage serves them too.
namespace text {

inline constexpr const char* ModuleNotImported[] = {"failed to import module '", "'", nullptr};
inline constexpr const char* MethodNotCalled[] = {"unable to call method '", "'", nullptr};

inline constexpr const char* InitializationFailed[] = {
    "Unable to initialize tandrel. Details: ", "", nullptr};
inline constexpr const char* ModuleNotCreated[] = {"Unable to create module", nullptr};
inline constexpr const char* OrvaneNotInitialized[] = {"Failed to initialize 'orvane' module.", nullptr};
inline constexpr const char* OrvaneNotImported[] = {"Failed to import 'orvane' module.", nullptr};
inline constexpr const char* ObjectTypeNotReady[] = {"PyType_Ready(&orvaneObjectType) failed.", nullptr};
inline constexpr const char* ObjectTypeNotAdded[] = {
    "PyModule_AddObject() failed for 'object'.", nullptr};
inline constexpr const char* DictionaryTypeNotReady[] = {
    "PyType_Ready(&orvaneDictionaryType) failed.", nullptr};
inline constexpr const char* DictionaryTypeNotAdded[] = {
    "PyModule_AddObject() failed for 'dictionary'.", nullptr};
inline constexpr const char* DictionaryIterTypeNotReady[] = {
    "PyType_Ready(&orvaneDictionaryIter_Type) failed.", nullptr};
// Followed by a newline and one line per sys.path entry.
inline constexpr const char* ArrayPackageNotImported[] = {
    "Unable to import orvanemultidimarrayforpython; sys.path: ", nullptr};
inline constexpr const char* CapsuleNotImported[] = {"Unable to import capsule", nullptr};
inline constexpr const char* TypeObjectNotRetrieved[] = {
    "unable to retrieve type object '", "'", nullptr};

// OverflowError: an orvane.object whose next dimension is beyond what len() can report.
inline constexpr const char* ObjectLengthTooLarge[] = {
    "length of 'orvane.object' object does not fit in an index-sized integer", nullptr};

// RuntimeError: an orvane.dictionary_iter whose dictionary grew or shrank while it walked, in the
// interpreter's own words for its dicts.
inline constexpr const char* DictionaryChangedSize[] = {"dictionary changed size during iteration", nullptr};

inline constexpr const char* InvalidModule[] = {"Invalid module", nullptr};
inline constexpr const char* ModuleIsNull[] = {"Module is null", nullptr};
inline constexpr const char* NotOnePositionalArgument[] = {
    "py_to_serialized_str requires exactly one positional argument", nullptr};
inline constexpr const char* ArgsIsNull[] = {"args is null", nullptr};
inline constexpr const char* ArgsInvalid[] = {"args invalid", nullptr};
inline constexpr const char* UnknownException[] = {"Unknown exception", nullptr};
inline constexpr const char* ValueWithErrorPending[] = {
    "", ": a conversion returned a value while a Python exception was pending", nullptr};
inline constexpr const char* FailureWithoutError[] = {
    "", ": a conversion failed without setting a Python exception", nullptr};

inline constexpr const char* KeywordKeyNotString[] = {
    "Key of keyword argument was not a string as expected", nullptr};
inline constexpr const char* SchemaNotString[] = {
    "Value of keyword argument 'schema' was not a string as expected", nullptr};
inline constexpr const char* SchemaInvalid[] = {"Invalid value ('", "') for keyword 'schema'", nullptr};
inline constexpr const char* KeywordKeyInvalid[] = {"Key ('", "') for keyword is invalid", nullptr};
inline constexpr const char* NargoutNotNumberText[] = {
    "Keyword argument 'nargout' was not a string corresponding to a number as expected", nullptr};
inline constexpr const char* NargoutNegative[] = {
    "Value of keyword argument 'nargout' (", ") was less than zero", nullptr};
// The message field holds a signed 32-bit count.
inline constexpr const char* NargoutTooLarge[] = {
    "Value of keyword argument 'nargout' (", ") was greater than 2147483647", nullptr};
inline constexpr const char* NargoutWrongType[] = {
    "Value of keyword argument 'nargout' was not a string or int as expected", nullptr};

inline constexpr const char* DecodeReportHeader[] = {
    "Exception thrown from protobuf2oda with the following content:", nullptr};
inline constexpr const char* DecodeReportUnknown[] = {"unknown exception", nullptr};
inline constexpr const char* ResultNotParsed[] = {
    "Unable to parse the result message: the bytes are not a valid ORVANE_Result", nullptr};
// Thrown (and so raised as ValueError) when the parameters message cannot be written.
inline constexpr const char* ParamsNotSerialized[] = {"Unable to serialize the parameters message", nullptr};

// TypeError: more positional arguments than a constructor takes, in the interpreter's own words.
inline constexpr const char* TooManyArguments[] = {"function takes at most 1 argument (", " given)", nullptr};
// RecursionError: the interpreter's own words, followed by where the nesting was met.
inline constexpr const char* NestingTooDeep[] = {"maximum recursion depth exceeded", "", nullptr};
// SystemError: faults of the module's own type definitions.
inline constexpr const char* TypeSlotUnsupported[] = {"type slot ", " of '", "' is not supported", nullptr};
inline constexpr const char* TypeUsedBeforeStartup[] = {"type '", "' is used before start-up made it", nullptr};

// OverflowError: a Python int outside the signed 64-bit range, in the interpreter's own words.
inline constexpr const char* IntTooLarge[] = {"Python int too large to convert to C long long", nullptr};

// The buffer, numpy and package-array converters.
// ValueError: the array package gave no array and said nothing.
inline constexpr const char* BufferNotConverted[] = {
    "unable to convert the buffer of Python data type '", "' to ORVANE", nullptr};
// TypeError: a numpy call answered with something other than it documents (an imitation).
inline constexpr const char* NumpyResultUnexpected[] = {"unexpected result of numpy's ", "", nullptr};
// The attribute named in AttributeNotRetrieved when a numpy dtype's kind is not one letter of text.
inline constexpr const char* UnreadableDtypeKind = "Unable to retrieve kind from string";
// TypeError
inline constexpr const char* NumpyShapeNotSequence[] = {
    "'shape' of numpy array is not a sequence", nullptr};
// Written to standard error when the size or shape of a numpy array cannot be read.
inline constexpr const char* NumpySizeNotRead[] = {"PyLong_AsSize_t returned error", nullptr};
inline constexpr const char* NumpyShapeNotRead[] = {"object is not a sequence", nullptr};

// The date and time converters.
// OverflowError: days, seconds, offsets or components whose integer result leaves 64 bits.
inline constexpr const char* DateTimeOutOfRange[] = {"date or time value out of range for ORVANE", nullptr};
// ValueError: a "datetime" array whose "DateString" holds another number of texts than elements.
inline constexpr const char* DateStringCountMismatch[] = {
    "number of date strings (", ") not equal to the number of elements (", ") in 'datetime' object", nullptr};

// The DataFrame converter.
// TypeError: row times are date texts, which carry no time zone.
inline constexpr const char* ZonedTimeColumn[] = {
    "conversion of pandas.DataFrame time-zone-aware datetime column to ORVANE is not supported", nullptr};
// ValueError: the codes of a "categorical" are 8 bits wide.
inline constexpr const char* TooManyCategories[] = {
    "conversion of pandas.DataFrame category column with more than 255 categories to ORVANE is not supported",
    nullptr};
// Thrown (so raised as ValueError): a category text that is a missing string.
inline constexpr const char* MissingStringValue[] = {"Missing string value", nullptr};

}  // namespace text

namespace message_format {

inline void writeArgument(std::ostream& out, int value) { out << value; }
inline void writeArgument(std::ostream& out, long value) { out << static_cast<int64_t>(value); }
inline void writeArgument(std::ostream& out, long long value) { out << static_cast<int64_t>(value); }
// Counts are written as signed 64-bit values, so a count of -1 reads as -1.
inline void writeArgument(std::ostream& out, unsigned int value) { out << static_cast<int64_t>(value); }
inline void writeArgument(std::ostream& out, unsigned long value) { out << static_cast<int64_t>(value); }
inline void writeArgument(std::ostream& out, unsigned long long value) {
    out << static_cast<int64_t>(value);
}
inline void writeArgument(std::ostream& out, const char* text) { out << text; }
inline void writeArgument(std::ostream& out, const std::string& text) { out << text; }

template <std::size_t N>
constexpr std::size_t pieceCount(const char* const (&)[N]) {
    return N - 1;
}

}  // namespace message_format

// The text of a record with its arguments inserted between the pieces, in order.
template <std::size_t N, typename... Args>
std::string formatMessage(const char* const (&record)[N], const Args&... args) {
    static_assert(N >= 2 && N <= 4, "a record holds one to three pieces and a null terminator");
    static_assert(sizeof...(Args) == N - 2, "a record of n pieces takes n - 1 arguments");
    std::ostringstream out;
    out.imbue(std::locale::classic());  // no digit grouping whatever the global locale
    std::size_t next = 0;
    out << record[next++];
    [[maybe_unused]] auto insert = [&](const auto& arg) {
        message_format::writeArgument(out, arg);
        if (record[next] != nullptr) out << record[next++];
    };
    (insert(args), ...);
    while (record[next] != nullptr) out << record[next++];
    return out.str();
}

}  // namespace PythonOrvaneDataArray::detail
