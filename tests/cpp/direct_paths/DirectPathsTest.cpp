// The direct paths between Python values and message bytes against the general route, the oracle:
// for every input the same bytes or Python values, or the same failure, in an embedded interpreter.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <complex>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "convert/to_array/CreateODA.hpp"
#include "convert/to_python/CreatePyObject.hpp"
#include "module/ODAPBConverter.hpp"
#include "module/PyTupleToParams.hpp"
#include "module/ResultToPyList.hpp"
#include "module/Startup.hpp"
#include "module/support/ErrorBoundary.hpp"
#include "module/support/PendingException.hpp"
#include "module/support/PythonUtil.hpp"
#include "sarnit/WireMutator.hpp"
#include <sarnit/WireFormat.hpp>
#include "support/EmbeddedPython.hpp"

namespace {

namespace od = brevant::orvanedata;
namespace bridge = ovs::client::orvanedata::protobuf;
using PythonUtil::PendingException;
using PythonUtil::PyObjectWithGuard;
using sarnit_test::mutation::Rng;

// Values of every kind the direct writer takes and of many it leaves to the general route, built
// anew for each call so that both routes get objects of their own.
constexpr const char* kValues = R"PY(
import collections.abc, math, random, struct

def bits(pattern):
    return struct.unpack('<d', struct.pack('<Q', pattern))[0]

FLOATS = [0.0, -0.0, 1.5, -2.25, 1e300, 5e-324, math.inf, -math.inf, math.nan,
          bits(0x7ff8000000000123), bits(0xfff0000000000001), bits(0x7ff4000000000000)]
INTS = [0, 1, -1, 7, 255, 2**31, -2**31 - 1, 2**63 - 1, -2**63, 2**63, -2**63 - 1, 2**100]
TEXTS = ['', 'a', 'abc', '\xe9t\xe9', '\xff', '\u0100', '\u20ac', '\uffff', '\ufeff', '\U0001F600',
         'a\U0001F600b', '\U0010FFFF', '\ud800', 'x\udc00', '\udbff\udfff', 'long text ' * 40]

class Float(float): pass
class Int(int): pass
class Text(str): pass
class List(list): pass
class Tuple(tuple): pass

class Appender(collections.abc.Mapping):
    """A mapping whose reading changes a list it was given (read when a ChainMap of it is merged)."""
    def __init__(self, target, clear):
        self.target, self.clear = target, clear
    def __getitem__(self, key):
        if self.clear:
            self.target.clear()
        else:
            self.target.append(99.5)
        return 1.0
    def __iter__(self):
        return iter(['k'])
    def __len__(self):
        return 1

def chained(target, clear):
    return collections.ChainMap(Appender(target, clear))

def scalar(r):
    pick = r.randrange(6)
    if pick == 0: return r.choice(FLOATS)
    if pick == 1: return r.choice(INTS)
    if pick == 2: return r.random() < 0.5
    if pick == 3: return complex(r.choice(FLOATS), r.choice(FLOATS))
    if pick == 4: return r.uniform(-1e6, 1e6)
    return r.choice(TEXTS)

try:
    import numpy
    ARRAYS = [lambda: numpy.arange(4.0), lambda: numpy.zeros((2, 3), order='F'), lambda: numpy.float64(2.5),
              lambda: numpy.array([True, False]), lambda: numpy.arange(6, dtype=numpy.int16).reshape(2, 3)]
except ImportError:
    ARRAYS = []

def other(r):
    made = [lambda: None, dict, lambda: {'a': 1.0, 'b': [2.0]}, lambda: {1, 2}, lambda: b'ab',
            lambda: bytearray(b'x'), lambda: Float(1.0), lambda: Int(3), lambda: Text('s'), lambda: List([1.0]),
            lambda: Tuple((1,)), lambda: range(3), lambda: memoryview(b'xyz')] + ARRAYS
    return r.choice(made)()

def value(r, depth):
    roll = r.random()
    if roll < 0.55 or depth > 5: return scalar(r)
    if roll < 0.93:
        items = [value(r, depth + 1) for _ in range(r.randrange(7))]
        return items if r.random() < 0.6 else tuple(items)
    return other(r)

def nested(depth):
    v = [1.0]
    for _ in range(depth):
        v = [v, 'x']
    return v

def nested_arguments(depth):
    return (nested(depth),)

def special(index):
    """Cases the random mix rarely meets."""
    me = [1.0]
    me.append(me)
    changed, cleared = [1.0, 2.0], [3.0, 4.0, 5.0]
    cases = [
        (), ([],), ((),), ([[]],), ([''],), ('',),
        ([0.5 * i for i in range(5000)],), (['s%d' % i for i in range(300)],),
        (nested(14),), (nested(15),), (nested(16),), (nested(17),), (nested(30),),
        (me,), ([me],),
        # A later argument's code changes an earlier list, or a list after it.
        (changed, chained(changed, False)), (cleared, chained(cleared, True), cleared),
        (chained(changed, False), changed), ([cleared, 1], {'k': chained(cleared, True)}, [cleared]),
        ((cleared,), 'x', chained(cleared, True)),
        ([1.0, None], 2.0), ([2**64], 'a'), (['\ud800'],), ([1, [2, [3, {4}]]],),
    ]
    return cases[index] if index < len(cases) else None

def arguments(seed):
    r = random.Random(seed)
    return tuple(value(r, 0) for _ in range(r.randrange(6)))

def same(a, b):
    if type(a) is not type(b):
        return False
    if type(a) is float:
        return struct.pack('<d', a) == struct.pack('<d', b)
    if type(a) is complex:
        return same(a.real, b.real) and same(a.imag, b.imag)
    if type(a) is list:
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b
)PY";

// Holds the Python globals in which kValues has run. The tests reach its functions by name through
// call and same.
class Namespace {
public:
    Namespace() {
        // The module's start-up, so that buffers and mappings find the array package's capsule.
        PyObjectWithGuard path = PyObjectWithGuard::steal(PyUnicode_FromString(TANDREL_PYTHON_DIR));
        // The list comes borrowed from sys and takes a reference of its own to the path, so the
        // guard may release its one when the constructor ends. The path must be in place before
        // the start-up below, which has to find the array package.
        PyList_Insert(PySys_GetObject("path"), 0, path.get());
        try {
            PythonOrvaneDataArray::initPythonOrvaneDataArray();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "start-up: " << e.what();
        }
        globals_ = PyObjectWithGuard::steal(PyDict_New());
        // The dict keeps its own reference, so the temporary guard can let go at once. Classes
        // defined by the script take their module name from this entry.
        PyDict_SetItemString(globals_.get(), "__name__", PyObjectWithGuard::steal(PyUnicode_FromString("values")).get());
        // Code run in a new dict finds its builtins through this entry, among them the import
        // function behind the script's import statements.
        PyDict_SetItemString(globals_.get(), "__builtins__", PyEval_GetBuiltins());
        // One dict serves as globals and locals, so the script's functions find each other and the
        // imported modules when they are called later.
        PyObjectWithGuard done = PyObjectWithGuard::steal(PyRun_String(kValues, Py_file_input, globals_.get(), globals_.get()));
        if (!done) PyErr_Print();
    }
    // Gives a new reference, or an empty guard with the exception pending when the function
    // raises.
    PyObjectWithGuard call(const char* name, PyObject* argument) const {
        PyObject* function = PyDict_GetItemString(globals_.get(), name);  // borrowed
        return PyObjectWithGuard::steal(PyObject_CallFunctionObjArgs(function, argument, nullptr));
    }
    PyObjectWithGuard call(const char* name, long argument) const {
        PyObjectWithGuard number = PyObjectWithGuard::steal(PyLong_FromLong(argument));
        return call(name, number.get());
    }
    // The script's function compares floats by their bytes, so 0.0 differs from -0.0 and a NaN
    // equals itself only with the same payload; types must match exactly too. A comparison that
    // raises counts as a difference.
    bool same(PyObject* a, PyObject* b) const {
        PyObject* function = PyDict_GetItemString(globals_.get(), "same");
        PyObjectWithGuard answer = PyObjectWithGuard::steal(PyObject_CallFunctionObjArgs(function, a, b, nullptr));
        return answer && PyObject_IsTrue(answer.get()) == 1;
    }

private:
    PyObjectWithGuard globals_;
};

// Created on first use and never deleted, so no destructor releases Python objects at exit, when
// the interpreter may already be gone.
const Namespace& python() {
    static const Namespace* values = new Namespace();
    return *values;
}

// What a route gave: its bytes or value, or the failure as "TypeName: text".
struct Outcome {
    PyObjectWithGuard value;
    std::string error;
};

// Takes over the reference to result. A null result without a pending exception leaves both
// members empty, which still differs from a failure with a text.
Outcome outcome(PyObject* result) {
    Outcome out;
    out.value = PyObjectWithGuard::steal(result);
    if (!out.value) {
        PendingException pending;
        if (!pending) return out;
        PyObjectWithGuard name = PyObjectWithGuard::steal(
            PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(pending.value())), "__name__"));
        // The text is the str of the exception; if that fails in turn, a question mark stands in
        // for it.
        PyObjectWithGuard text = PyObjectWithGuard::steal(PyObject_Str(pending.value()));
        out.error = std::string(PyUnicode_AsUTF8(name.get())) + ": " + (text ? PyUnicode_AsUTF8(text.get()) : "?");
    }
    return out;
}

// Both encoders pass the same name to the error boundary, so the name itself can't make their
// errors differ.
constexpr const char* kWhere = "py_to_serialized_str";

// Goes in two steps, from Python objects to one array and from that array to message bytes. This
// is the reference the direct writer is measured against.
Outcome generalEncode(PyObject* arguments, long nargout) {
    return outcome(PythonUtil::guarded(kWhere, [&]() -> PyObject* {
        const std::optional<od::Array> array = PythonOrvaneDataArray::createOrvaneDataArray(arguments);
        if (!PythonUtil::keepsExitRule(kWhere, array.has_value())) return nullptr;
        return bridge::oda2protobufBytes(*array, nargout);
    }));
}

// Writes the message from the tuple without building an array in between. The bytes are asked for
// only after convert has succeeded.
Outcome directEncode(PyObject* arguments, long nargout) {
    return outcome(PythonUtil::guarded(kWhere, [&]() -> PyObject* {
        bridge::PyTupleToParamsBytes writer(nargout);
        if (!PythonUtil::keepsExitRule(kWhere, writer.convert(arguments))) return nullptr;
        return writer.bytes();
    }));
}

std::string bytesOf(PyObject* bytes) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    // Asking for the size as well allows zero bytes inside the data, which messages do contain.
    // The copy is needed because data belongs to the bytes object.
    PyBytes_AsStringAndSize(bytes, &data, &size);
    return std::string(data, static_cast<size_t>(size));
}

// The engine's answer that sends the parameter arrays straight back: each argument field (2)
// becomes an output field (1).
std::string echoed(const std::string& params) {
    namespace wire = brevant::orvanedata::protobuf::wire;
    // An argument of five bytes, 12 05 and then its content, comes out as 0a 05 and the same
    // content. Input that can't be read ends the loop, with the fields copied so far as the
    // result.
    std::string result;
    wire::Reader in(reinterpret_cast<const uint8_t*>(params.data()), params.size());
    while (!in.atEnd()) {
        uint32_t tag = 0;
        uint64_t ignored = 0;
        wire::Reader field;
        if (!in.tag(tag)) break;
        // Field 1 is a plain number, not an argument, so it is read past and left out of the
        // result.
        if (tag == wire::makeTag(1, wire::kVarint)) {
            in.varint(ignored);
            continue;
        }
        if (!in.delimited(field)) break;
        // The tag for field 1 is 10, below 128, so it fits in the one byte written here.
        result += static_cast<char>(wire::makeTag(1, wire::kDelimited));
        result += sarnit_test::mutation::varint(field.remaining());
        result.append(reinterpret_cast<const char*>(field.position()), field.remaining());
    }
    return result;
}

// Both routes of one result: the direct reader's value (null where it declined) and the general
// route's outcome.
struct Decoded {
    PyObjectWithGuard direct;
    Outcome general;
};

// Runs both readers without comparing them, so that a caller can put the comparison off until
// Python is able to make it.
Decoded decodeBoth(const std::string& result) {
    Decoded both;
    both.direct = PyObjectWithGuard::steal(bridge::ResultBytesToPyList::convert(result.data(), result.size()));
    EXPECT_EQ(PyErr_Occurred(), nullptr) << "the direct reader left an exception";
    // An exception left by the direct reader is reported above and then dropped, so that it can't
    // be taken for a failure of the general route.
    PyErr_Clear();
    both.general = outcome(PythonUtil::guarded("serialized_str_to_py", [&]() -> PyObject* {
        const std::optional<od::Array> array = bridge::protobuf2oda(result.data(), result.size());
        return array ? PythonOrvaneDataArray::createPyObject(*array) : nullptr;
    }));
    return both;
}

// Whether the direct reader answered; where it did, the general route must give the same value.
bool agree(const Decoded& both) {
    if (!both.direct) return false;
    EXPECT_TRUE(both.general.value) << "the direct reader read bytes that the general route refuses: "
                                    << both.general.error;
    if (both.general.value) {
        EXPECT_TRUE(python().same(both.direct.get(), both.general.value.get()));
    }
    return true;
}

bool decodesAlike(const std::string& result) { return agree(decodeBoth(result)); }

// The decode reports of the general route's failures go to standard error; the loops make many.
class QuietStandardError {
public:
    // The real standard error is duplicated first, as dup2 replaces descriptor 2. Flushing before
    // the switch sends text already buffered to where it was meant to go. Test failures stay
    // visible, since googletest prints them to standard output.
    QuietStandardError() : saved_(dup(2)) {
        fflush(stderr);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(null);
    }
    ~QuietStandardError() {
        // Flushed while descriptor 2 still leads to the null device, so buffered reports are
        // dropped there and don't appear after the switch back.
        fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
    }

private:
    int saved_;
};

// Cut to 300 bytes because some cases hold thousands of elements. A repr that fails, as it may
// under a lowered recursion limit, gives a question mark, and its error is cleared so that the
// next call starts without one.
std::string argumentsText(PyObject* arguments) {
    PyObjectWithGuard text = PyObjectWithGuard::steal(PyObject_Repr(arguments));
    const char* utf8 = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
    PyErr_Clear();
    return utf8 != nullptr ? std::string(utf8).substr(0, 300) : "?";
}

// Both routes on fresh copies of the same arguments; the bytes when they agree on a success.
std::optional<std::string> encodesAlike(const char* maker, long index, long nargout) {
    // The arguments are made twice because encoding can change them: reading an Appender adds to a
    // list or empties it, and a second route on the same objects would see other values.
    PyObjectWithGuard forGeneral = python().call(maker, index);
    PyObjectWithGuard forDirect = python().call(maker, index);
    // None is how special says that there are no more cases, so it is never encoded; a maker that
    // raised is skipped as well.
    if (!forGeneral || !forDirect || forGeneral.get() == Py_None) {
        PyErr_Clear();
        return std::nullopt;
    }
    const Outcome general = generalEncode(forGeneral.get(), nargout);
    const Outcome direct = directEncode(forDirect.get(), nargout);
    // Taken after both routes have run, so for arguments that change while they are read the text
    // shows the changed state.
    const std::string what = argumentsText(forGeneral.get());
    // Failures must agree in type and text. On success both errors are empty and the bytes are
    // compared below.
    EXPECT_EQ(direct.error, general.error) << what;
    EXPECT_EQ(bool(direct.value), bool(general.value)) << what;
    if (!direct.value || !general.value) return std::nullopt;
    const std::string bytes = bytesOf(general.value.get());
    EXPECT_EQ(bytesOf(direct.value.get()), bytes) << what;
    return bytes;
}

TEST(DirectPaths, ArgumentsEncodeAsTheGeneralRouteEncodesThem) {
    // The loop ends at the first None, so a case added to the script is picked up without a count
    // to change here.
    for (long index = 0;; ++index) {
        PyObjectWithGuard probe = python().call("special", index);
        ASSERT_TRUE(probe);
        if (probe.get() == Py_None) break;
        encodesAlike("special", index, 1);
    }
    // Varies the requested number of outputs with the seed: 4 gives 0, 5 gives -3, 6 gives 2. The
    // negative number checks that both routes write it alike.
    for (long seed = 0; seed < 3000; ++seed) encodesAlike("arguments", seed, seed % 5 == 0 ? -3 : seed % 4);
}

// The values themselves and the results of the engine that sends them back: the seeds of the
// decoding tests.
std::vector<std::string> echoedResults() {
    std::vector<std::string> results;
    for (long seed = 0; seed < 1500; ++seed) {
        // Arguments that either route refuses yield no bytes and no seed, so there may be fewer
        // results than 1500.
        if (std::optional<std::string> params = encodesAlike("arguments", seed, 1)) results.push_back(echoed(*params));
    }
    return results;
}

// A result of the given output messages.
std::string resultOf(const std::vector<od::Array>& outputs) {
    std::string result;
    for (const od::Array& output : outputs) {
        od::protobuf::ArrayWireWriter writer(output, od::protobuf::SerializationContext::kMaxDepth);
        // The writer works out its size beforehand, and the buffer must have exactly that size
        // before write fills it.
        std::string message(writer.size(), '\0');
        writer.write(reinterpret_cast<uint8_t*>(&message[0]));
        // Each output is field 1 with a length prefix: the tag byte 0a, the length as a varint,
        // then the message. A message of 200 bytes gets the length c8 01.
        result += '\x0a' + sarnit_test::mutation::varint(message.size()) + message;
    }
    return result;
}

// data must supply as many bytes as the kind and shape need. It may be null for an empty array,
// because the copy is then skipped.
od::Array flat(od::ArrayType kind, size_t rows, size_t columns, const void* data) {
    od::Array array(od::impl::ArrayImpl::createUninitialized(kind, rows, columns));
    const size_t bytes = array.getImpl()->dataSize();
    if (bytes != 0) std::memcpy(array.mutableImpl()->data(), data, bytes);
    return array;
}

// The number of elements has to be rows times columns.
od::Array cell(size_t rows, size_t columns, std::vector<od::Array> elements) {
    return od::Array(od::impl::ArrayImpl::createCell({rows, columns}, std::move(elements)));
}

// A CHAR element is one UTF-16 unit, so the shape counts units, not characters, and rows times
// columns must not exceed the length of units.
od::Array text(const std::u16string& units, size_t rows, size_t columns) {
    return flat(od::ArrayType::CHAR, rows, columns, units.data());
}

// Results of every kind and shape rule that the direct reader meets or leaves alone.
std::vector<std::string> engineResults() {
    using K = od::ArrayType;
    // Six words make 48 bytes, just enough for three elements of the widest kind, a complex double
    // of 16 bytes. The two-word patterns below cover one such element.
    const uint64_t ones[6] = {~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull};
    const uint64_t nanPayload[2] = {0x7ff8000000000123ull, 0xfff0000000000001ull};
    const uint64_t negativeZero[2] = {0x8000000000000000ull, 0x0000000000000001ull};
    const uint32_t singles[2] = {0x7fc00001u, 0x80000000u};
    const uint8_t logical[2] = {1, 0};
    const uint8_t invalidLogical = 2;
    std::vector<std::vector<od::Array>> results;
    // The same bytes are used for each kind code from 4 to 23, so a pattern meant for doubles also
    // serves as integers of every width.
    for (int code = 4; code <= 23; ++code) {
        const auto kind = static_cast<K>(code);
        results.push_back({flat(kind, 1, 1, ones), flat(kind, 1, 1, nanPayload), flat(kind, 1, 1, negativeZero)});
        // One array with several elements and two empty shapes, 0-by-0 and 1-by-0, go together in
        // one result.
        results.push_back({flat(kind, 1, 3, ones), flat(kind, 0, 0, nullptr), flat(kind, 1, 0, nullptr)});
    }
    results.push_back({flat(K::SINGLE, 1, 1, singles), flat(K::COMPLEX_SINGLE, 1, 1, singles)});
    results.push_back({flat(K::LOGICAL, 1, 1, logical), flat(K::LOGICAL, 1, 1, logical + 1), flat(K::LOGICAL, 1, 2, logical)});
    // The byte 2 is neither true nor false, so this checks that the direct reader gives no answer
    // the general route would not give.
    results.push_back({flat(K::LOGICAL, 1, 1, &invalidLogical)});
    // Four units but three characters, as the middle one is a surrogate pair; the shapes below
    // therefore use size().
    const std::u16string pair = u"a\U0001F600\u00e9";
    // Half of a surrogate pair, which is no valid character by itself.
    const std::u16string lone = {u'x', char16_t(0xD800)};
    // Byte-order marks as plain data: a decoder that acted on the first would drop it, and the
    // text would come out one unit short.
    const std::u16string bom = {char16_t(0xFEFF), u'z', char16_t(0xFFFE)};
    results.push_back({text(pair, 1, pair.size()), text(pair, pair.size(), 1), text(u"ab", 1, 2), text(u"q", 1, 1)});
    results.push_back({text(u"abcd", 2, 2)});
    results.push_back({text(lone, 1, 2)});
    results.push_back({text(bom, 1, 3), text(u"", 1, 0), text(u"", 0, 0), text(u"", 0, 5)});
    // 200 units need a length above 127, so the prefix takes more than one byte.
    results.push_back({text(std::u16string(200, u'w'), 1, 200), text(std::u16string(64, u'v'), 1, 64)});
    const double numbers[3] = {1.5, -0.0, 2.0};
    const od::Array one = flat(K::DOUBLE, 1, 1, numbers);
    results.push_back({cell(1, 3, {one, text(u"e", 1, 1), cell(0, 0, {})}), cell(3, 1, {one, one, one})});
    results.push_back({cell(2, 2, {one, one, one, one})});
    results.push_back({cell(1, 2, {cell(2, 1, {one, flat(K::INT8, 0, 3, nullptr)}), cell(1, 1, {text(lone, 1, 2)})})});
    // The 2-by-2 text sits two levels down and after a good element, so the reader meets it with
    // part of the value already read.
    results.push_back({cell(1, 2, {one, cell(1, 2, {one, text(u"abcd", 2, 2)})})});
    results.push_back({cell(1, 1, {od::Array(od::impl::ArrayImpl::create(K::ORVANE_STRING, {1, 1}))})});
    results.push_back({od::Array(od::impl::ArrayImpl::create(K::STRUCT, {1, 1})), one});
    // An array of no set kind comes before a good one, so the first output already decides how the
    // whole result is handled.
    results.push_back({od::Array(), one});
    // No outputs at all, which is an empty byte string.
    results.push_back({});
    od::Array deep = one;
    for (int level = 0; level < 20; ++level) {
        deep = cell(1, 1, {deep});
        // Each depth from 1 to 20 becomes a result of its own, so a nesting limit that differed
        // between the routes would show at the exact level.
        results.push_back({deep});
    }
    std::vector<std::string> bytes;
    for (const auto& outputs : results) bytes.push_back(resultOf(outputs));
    return bytes;
}

TEST(DirectPaths, EngineResultsDecodeAsTheGeneralRouteDecodesThem) {
    const QuietStandardError quiet;
    size_t direct = 0;
    const std::vector<std::string> results = engineResults();
    // Each true counts as 1, so direct is the number of results the direct reader answered.
    for (const std::string& result : results) direct += decodesAlike(result);
    // Most of these are for the direct reader; the rest check that it leaves them alone.
    EXPECT_GT(direct, results.size() / 3);
}

TEST(DirectPaths, EchoedArgumentsDecodeAsTheGeneralRouteDecodesThem) {
    // The arguments are encoded before standard error is silenced, so anything the encoders print
    // there can still be seen.
    const std::vector<std::string> results = echoedResults();
    const QuietStandardError quiet;
    size_t direct = 0;
    for (const std::string& result : results) direct += decodesAlike(result);
    EXPECT_GT(direct, results.size() / 2);
}

TEST(DirectPaths, MutatedResultsDecodeAsTheGeneralRouteDecodesThem) {
    std::vector<std::string> seeds = engineResults();
    const std::vector<std::string> echoes = echoedResults();
    // At most 300 echoed results are added; the minimum keeps the range within the vector when
    // there are fewer.
    seeds.insert(seeds.end(), echoes.begin(), echoes.begin() + std::min<size_t>(echoes.size(), 300));
    const QuietStandardError quiet;
    // The fixed seed gives the same mutations on every run, so a failure can be repeated.
    Rng rng(20260101);
    size_t direct = 0;
    constexpr size_t kMutations = 20000;
    for (size_t i = 0; i < kMutations; ++i) {
        direct += decodesAlike(sarnit_test::mutation::mutate(rng.pick(seeds), rng, seeds));
    }
    // Some mutations keep the canonical form (a changed value, an element more or less).
    EXPECT_GT(direct, kMutations / 50);
}

TEST(DirectPaths, TheRecursionLimitStopsBothRoutesAlike) {
    PyObjectWithGuard sys = PyObjectWithGuard::steal(PyImport_ImportModule("sys"));
    PyObjectWithGuard limit = PyObjectWithGuard::steal(PyObject_CallMethod(sys.get(), "getrecursionlimit", nullptr));
    std::vector<std::string> results;
    for (long depth = 0; depth < 12; ++depth) {
        // These results are encoded under the usual limit, so the decoders later get complete
        // input whatever the lowered limit does to the encoders.
        if (std::optional<std::string> params = encodesAlike("nested_arguments", depth, 1)) results.push_back(echoed(*params));
    }
    const QuietStandardError quiet;
    for (long low : {2L, 4L, 7L}) {
        std::vector<Decoded> decoded;
        PyObjectWithGuard lowered = PyObjectWithGuard::steal(PyObject_CallMethod(sys.get(), "setrecursionlimit", "l", low));
        // Making the arguments is itself Python code under the lowered limit; a depth where that
        // fails is skipped by encodesAlike.
        for (long depth = 0; depth < 12; ++depth) encodesAlike("nested_arguments", depth, 1);
        // Only decoded here and kept for later: comparing nested lists recurses in Python and
        // could hit the lowered limit itself.
        for (const std::string& result : results) decoded.push_back(decodeBoth(result));
        // Compared under the usual limit, which the comparison itself needs.
        PyObjectWithGuard restored = PyObjectWithGuard::steal(PyObject_CallMethod(sys.get(), "setrecursionlimit", "O", limit.get()));
        for (const Decoded& both : decoded) agree(both);
    }
}

}  // namespace
