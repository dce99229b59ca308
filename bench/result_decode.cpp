// Result bytes to arrays by protobuf's parser (before) and by the wire reader (after), against pickle.loads.
//
// Each route is timed as a ratio against pickle.loads of the same values in the same run, and the
// peak memory of decoding the float list is measured for each route and for pickle.loads in a
// process of its own. Run: build/bin/result_decode. This measures the reader alone: the Python side
// of the decode (building the lists and floats) comes on top in both routes, and
// bench/decode_vs_pickle.py measures the whole of serialized_str_to_py.
#include <Python.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <google/protobuf/arena.h>

#include "ORVANEResult.pb.h"
#include <sarnit/SerializationContext.hpp>
#include <sarnit/WireFormat.hpp>

namespace pb = brevant::orvanedata::protobuf;
namespace wire = brevant::orvanedata::protobuf::wire;
using brevant::orvanedata::Array;
using brevant::orvanedata::ArrayType;
using brevant::orvanedata::impl::ArrayImpl;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 5;

// The context never calls its factory, so any well-aligned storage serves as the reference.
brevant::orvanedata::ArrayFactory& unusedFactory() {
    alignas(std::max_align_t) static unsigned char storage[64];
    return *reinterpret_cast<brevant::orvanedata::ArrayFactory*>(storage);
}

const pb::SerializationContext& context() {
    static const pb::SerializationContext ctx(unusedFactory(), false, nullptr, nullptr,
                                              pb::OptimizedSparseFormat::CompressedColumn);
    return ctx;
}

struct Workload {
    const char* label;
    const char* key;
    std::function<Array()> make;
    const char* python;  // the same values as Python, pickled the way the Python benchmarks do
};

Array doubles(size_t rows, size_t columns) {
    Array a(ArrayImpl::createUninitialized(ArrayType::DOUBLE, rows, columns));
    auto* values = reinterpret_cast<double*>(a.mutableImpl()->data());
    for (size_t i = 0; i < rows * columns; ++i) values[i] = 0.5 * static_cast<double>(i);
    return a;
}

Array floatList() {
    std::vector<Array> cells;
    cells.reserve(1'000'000);
    for (size_t i = 0; i < 1'000'000; ++i) {
        Array a(ArrayImpl::createUninitialized(ArrayType::DOUBLE, 1, 1));
        const double v = 0.5 * static_cast<double>(i);
        std::memcpy(a.mutableImpl()->data(), &v, sizeof v);
        cells.push_back(std::move(a));
    }
    const size_t n = cells.size();
    return Array(ArrayImpl::createCell({1, n}, std::move(cells)));
}

Array stringList() {
    std::vector<Array> cells;
    cells.reserve(100'000);
    for (size_t i = 0; i < 100'000; ++i) {
        const std::string text = "s" + std::to_string(i);
        Array a(ArrayImpl::createUninitialized(ArrayType::CHAR, 1, text.size()));
        auto* units = reinterpret_cast<char16_t*>(a.mutableImpl()->data());
        std::copy(text.begin(), text.end(), units);
        cells.push_back(std::move(a));
    }
    const size_t n = cells.size();
    return Array(ArrayImpl::createCell({1, n}, std::move(cells)));
}

std::vector<Workload> workloads() {
    return {
        {"1,000,000 floats", "floats", floatList,
         "data = pickle.dumps(([i * 0.5 for i in range(1_000_000)],))"},
        {"100,000 short strings", "strings", stringList,
         "data = pickle.dumps((['s%d' % i for i in range(100_000)],))"},
        {"10,000,000 float64", "float64", [] { return doubles(10'000'000, 1); },
         "import numpy\ndata = pickle.dumps(numpy.arange(10_000_000) * 0.5, protocol=5)"},
    };
}

// The result message with one output, as the engine sends it.
std::string resultBytes(const Array& output) {
    const pb::ArrayWireWriter writer = context().wireWriter(output);
    std::string bytes(wire::tagSize(1) + wire::varintSize(writer.size()) + writer.size(), '\0');
    auto* out = reinterpret_cast<uint8_t*>(bytes.data());
    out = wire::putTag(1, wire::kDelimited, out);
    out = wire::putVarint(writer.size(), out);
    writer.write(out);
    return bytes;
}

// The route before the wire reader: the parser into an arena message, then each output decoded.
size_t decodeByProtobuf(const std::string& bytes) {
    google::protobuf::ArenaOptions options;
    options.start_block_size = 4096;
    options.max_block_size = 64 * 1024;
    google::protobuf::Arena arena(options);
    auto* result = google::protobuf::Arena::CreateMessage<brevant::protobuf::common::ORVANE_Result>(&arena);
    if (!result->ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) std::abort();
    std::vector<Array> outputs;
    for (const pb::ORVANE_Array& output : result->lhs()) outputs.push_back(context().convertFromProtobuf(output));
    return outputs.at(0).getNumberOfElements();
}

size_t decodeByWire(const std::string& bytes) {
    const std::optional<pb::CallResult> result = context().convertResultFromWire(bytes.data(), bytes.size());
    if (!result) std::abort();
    return result->outputs.at(0).getNumberOfElements();
}

template <typename Run>
double bestSeconds(Run run) {
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// Runs Python code in the embedded interpreter's main module, whose names persist from one call to
// the next, and gives the float the code leaves in `result`.
double python(const std::string& code) {
    PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));  // borrowed
    PyObject* done = PyRun_String((code + "\nresult = float(result)").c_str(), Py_file_input, globals, globals);
    if (done == nullptr) {
        PyErr_Print();
        std::exit(1);
    }
    Py_DECREF(done);
    return PyFloat_AsDouble(PyDict_GetItemString(globals, "result"));
}

double pickleLoadsSeconds(const Workload& w) {
    return python(std::string("import pickle, timeit\n") + w.python +
                  "\nresult = min(timeit.repeat(lambda: pickle.loads(data), number=1, repeat=" +
                  std::to_string(kRuns) + "))");
}

// A line of /proc/self/status in KB: VmRSS the resident size, VmHWM its peak.
long statusKB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

// The peak is reset where the system allows it, so that memory freed before does not hide part of
// the rise.
void resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Child process: how far the peak resident size rises above the resident size while one decode of
// the file runs, in KB.
int peakChild(const std::string& route, const std::string& path) {
    if (route == "pickle") {
        Py_InitializeEx(0);
        python("import pickle\ndata = open('" + path + "', 'rb').read()\nresult = 0.0");
        resetPeak();
        const long before = statusKB("VmRSS:");
        python("value = pickle.loads(data)\nresult = 0.0");
        std::printf("%ld\n", statusKB("VmHWM:") - before);
        return 0;
    }
    const std::string bytes = readFile(path);
    resetPeak();
    const long before = statusKB("VmRSS:");
    if (route == "wire") decodeByWire(bytes);
    else decodeByProtobuf(bytes);
    std::printf("%ld\n", statusKB("VmHWM:") - before);
    return 0;
}

double peakMB(const std::string& route, const std::string& path) {
    const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --peak " + route + " " + path;
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) return -1;
    double kb = -1;
    if (std::fscanf(child, "%lf", &kb) != 1) kb = -1;
    pclose(child);
    return kb / 1024.0;
}

std::string tempFile(const std::string& bytes) {
    char name[] = "/tmp/result_decode_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::exit(1);
    close(fd);
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--peak") return peakChild(argv[2], argv[3]);

    // Memory let go by one run is kept for the next, as in a process that decodes again and again;
    // otherwise each run of the parser's 400 MB route pays for giving it back to the system.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    Py_InitializeEx(0);
    std::printf("result_decode: result bytes to arrays, best of %d runs, against pickle.loads of the same values\n",
                kRuns);
    std::printf("  (the reader alone; the Python objects of serialized_str_to_py come on top)\n");
    for (const Workload& w : workloads()) {
        const std::string bytes = resultBytes(w.make());
        if (decodeByWire(bytes) != decodeByProtobuf(bytes)) return 1;
        const double loads = pickleLoadsSeconds(w);
        const double before = bestSeconds([&] { decodeByProtobuf(bytes); });
        const double after = bestSeconds([&] { decodeByWire(bytes); });
        std::printf("%s (%.1f MB of result bytes)\n", w.label, static_cast<double>(bytes.size()) / 1e6);
        std::printf("  pickle.loads        %8.2f ms\n", loads * 1e3);
        std::printf("  before: protobuf    %8.2f ms  ratio %.2f\n", before * 1e3, before / loads);
        const bool floats = std::string(w.key) == "floats";
        std::printf("  after:  wire reader %8.2f ms  ratio %.2f%s\n", after * 1e3, after / loads,
                    floats ? " (goal <= 2)" : "");
        if (floats) {
            const std::string resultPath = tempFile(bytes);
            const std::string picklePath = resultPath + ".pickle";
            python("import pickle\n" + std::string(w.python) + "\nopen('" + picklePath +
                   "', 'wb').write(data)\nresult = 0.0");
            const double pickle = peakMB("pickle", picklePath);
            const double protobuf = peakMB("protobuf", resultPath);
            const double reader = peakMB("wire", resultPath);
            std::printf("  peak memory of one decode, each in a process of its own:\n");
            std::printf("  pickle.loads        %8.1f MB\n", pickle);
            std::printf("  before: protobuf    %8.1f MB  ratio %.2f\n", protobuf, protobuf / pickle);
            std::printf("  after:  wire reader %8.1f MB  ratio %.2f (goal <= 2)\n", reader, reader / pickle);
            std::remove(resultPath.c_str());
            std::remove(picklePath.c_str());
        }
    }
    Py_FinalizeEx();
    return 0;
}
