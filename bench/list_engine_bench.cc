// SPDX-License-Identifier: Apache-2.0
// Benchmark of the listing engine on synthetic record arrays, writing to /dev/null.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "list_engine.h"
#include "reference_list.h"

namespace {

// Filled by the link-time wrappers below, for the current run of the engine.
int64_t engine_alloc_bytes = 0;
int64_t engine_alloc_calls = 0;
int64_t classify_calls = 0;
int64_t compare_calls = 0;

}  // namespace

// The wrapped names are the C++ names of config_calloc_check(int, int) and
// find_arg_type(const char *); the linker points the engine's calls here.
extern "C" {
void *__real__Z19config_calloc_checkii(int count, int size);
int __real__Z13find_arg_typePKc(const char *ap_id);
int __real_rconfig_ap_id_cmp(int domain, int call_flag, const char *ap_id1, const char *ap_id2);

void *__wrap__Z19config_calloc_checkii(int count, int size) {
    engine_alloc_bytes += static_cast<int64_t>(count) * size;
    engine_alloc_calls++;
    return __real__Z19config_calloc_checkii(count, size);
}

int __wrap__Z13find_arg_typePKc(const char *ap_id) {
    classify_calls++;
    return __real__Z13find_arg_typePKc(ap_id);
}

int __wrap_rconfig_ap_id_cmp(int domain, int call_flag, const char *ap_id1, const char *ap_id2) {
    compare_calls++;
    return __real_rconfig_ap_id_cmp(domain, call_flag, ap_id1, ap_id2);
}
}

namespace {

constexpr int MAX_RECORDS = 100000;

template <size_t N>
void put_text(char (&field)[N], const char *text) {
    std::memcpy(field, text, strnlen(text, N));
}

// A zeroed block of records on large pages, where the system has them, as the simulated
// platform's list request hands its records out.
list_data *record_block(size_t n) {
    constexpr size_t large = 2 << 20;
    size_t size = (n * sizeof(list_data) + large - 1) / large * large;
    void *p = std::aligned_alloc(large, size);
    if (p == nullptr)
        std::abort();
    madvise(p, size, MADV_HUGEPAGE);
    std::memset(p, 0, size);
    return static_cast<list_data *>(p);
}

// One array of the largest size; the smaller runs use its beginning.
list_data *records() {
    static list_data *recs = [] {
        static const char *const types[] = {"CPU", "MEM", "PCI", "IO", "cpu", "disk"};
        list_data *v = record_block(MAX_RECORDS);
        uint32_t seed = 12345;
        for (int i = 0; i < MAX_RECORDS; i++) {
            list_data &d = v[i];
            char name[30];
            // Every fourth record is a component below the board before it.
            if (i % 4 == 3) {
                std::snprintf(name, sizeof name, "SB%06d::cpu%d", i - 1, i % 8);
            } else {
                std::snprintf(name, sizeof name, "%s%06d", i % 2 == 0 ? "SB" : "IO", i);
            }
            put_text(d.log_id, name);
            char phys[64];
            std::snprintf(phys, sizeof phys, "/devices/pseudo/dr@0:%s", name);
            put_text(d.phys_id, phys);
            put_text(d.ap_class, i % 2 == 0 ? "sbd" : "iob");
            put_text(d.type, types[i % 6]);
            char info[64];
            std::snprintf(info, sizeof info, "board %d: %d MHz, %d GB", i, 1200 + i % 7 * 100,
                          4 << (i % 5));
            put_text(d.info, info);
            d.r_state = 1 + i % 3;
            d.o_state = 4 + i % 2;
            d.condition = i % 5;
            d.busy = i % 11 == 0;
            d.status_time = 1766300000 - i * 37;
            seed = seed * 1103515245u + 12345u;
            d.sort_order = static_cast<int32_t>(seed >> 1);
        }
        return v;
    }();
    return recs;
}

// npieces operands naming records spread over the first nrec, logical and physical by turns.
std::vector<std::string> pieces_for(int nrec, int npieces) {
    std::vector<std::string> v;
    const list_data *recs = records();
    for (int j = 0; j < npieces; j++) {
        const list_data &d = recs[static_cast<int64_t>(j) * nrec / npieces];
        v.emplace_back(j % 2 == 0 ? d.log_id : d.phys_id);
    }
    return v;
}

FILE *null_stream() {
    static FILE *f = std::fopen("/dev/null", "w");
    return f;
}

void BM_do_config_list(benchmark::State &state) {
    const int nrec = static_cast<int>(state.range(0));
    const int npieces = static_cast<int>(state.range(1));
    const bool verbose = state.range(2) != 0;
    const bool reverse_type = state.range(3) != 0;

    const std::string sort = reverse_type ? "-type" : "ap_id";
    const std::string cols =
        verbose ? "ap_id:r_state:o_state:condition:info" : "ap_id:type:r_state:o_state:condition";
    const std::string cols2 = verbose ? "status_time:type:busy:physid" : "";
    std::vector<std::string> args = pieces_for(nrec, npieces);
    list_filter filter{};
    for (auto &m : filter.match_state)
        m = MATCH_NONE;
    list_data *recs = records();

    int64_t bytes = 0;
    int64_t calls = 0;
    int64_t classified = 0;
    int64_t compared = 0;
    for (auto _ : state) {
        // The engine cuts its texts in place: fresh copies for every run.
        std::string s = sort, c1 = cols, c2 = cols2;
        std::vector<std::string> a = args;
        std::vector<char *> argv;
        for (auto &x : a)
            argv.push_back(x.data());
        engine_alloc_bytes = engine_alloc_calls = classify_calls = compare_calls = 0;
        int rc = do_config_list_stream(static_cast<int>(argv.size()), argv.data(), recs, nrec,
                                       s.data(), c1.data(), verbose ? c2.data() : nullptr, 0, " ",
                                       &filter, 0, null_stream());
        if (rc != STATUS_OK) {
            state.SkipWithError("do_config_list failed");
            break;
        }
        if (classify_calls != npieces) {
            state.SkipWithError("operand pieces classified more than once");
            break;
        }
        bytes += engine_alloc_bytes;
        calls += engine_alloc_calls;
        classified += classify_calls;
        compared += compare_calls;
    }
    const double record_bytes = static_cast<double>(nrec) * sizeof(list_data);
    state.counters["per_record"] = benchmark::Counter(
        nrec, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["alloc_B"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
    state.counters["alloc_pct"] = benchmark::Counter(
        100.0 * static_cast<double>(bytes) / record_bytes, benchmark::Counter::kAvgIterations);
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
    state.counters["classify"] =
        benchmark::Counter(static_cast<double>(classified), benchmark::Counter::kAvgIterations);
    state.counters["ap_id_cmp"] =
        benchmark::Counter(static_cast<double>(compared), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_do_config_list)
    ->ArgNames({"records", "pieces", "verbose", "rev_type"})
    ->ArgsProduct({{1000, 10000, 100000}, {0, 10, 1000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The text listing with cols of all eleven fields against the JSON listing of the same
// records and fields: the JSON listing is to cost at most 1.3 times the text listing.
void BM_all_fields(benchmark::State &state) {
    const int nrec = static_cast<int>(state.range(0));
    const bool json = state.range(1) != 0;
    const std::string cols =
        "ap_id:r_state:o_state:condition:status_time:status_time_p:info:type:busy:physid:class";
    list_filter filter{};
    for (auto &m : filter.match_state)
        m = MATCH_NONE;
    list_data *recs = records();
    for (auto _ : state) {
        std::string s = "ap_id", c1 = cols;
        int rc = json ? do_config_list_json(0, nullptr, recs, nrec, s.data(), c1.data(), nullptr,
                                            &filter, 0, null_stream())
                      : do_config_list_stream(0, nullptr, recs, nrec, s.data(), c1.data(), nullptr,
                                              0, " ", &filter, 0, null_stream());
        if (rc != STATUS_OK) {
            state.SkipWithError("listing failed");
            break;
        }
    }
    state.counters["per_record"] = benchmark::Counter(
        nrec, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_all_fields)
    ->ArgNames({"records", "json"})
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// --- the engine against the reference formatter, which writes the same bytes ---

struct ratio_case {
    const char *name;
    bool verbose;
    const char *sort;
    reference_sort reference;
    // The engine's LC_CTYPE, null for C: in a UTF-8 locale it pads in display columns,
    // which for these ASCII records are the bytes the reference pads in.
    const char *ctype = nullptr;
};

constexpr ratio_case ratio_cases[] = {
    {"default", false, "ap_id", REFERENCE_BY_AP_ID},
    {"-v", true, "ap_id", REFERENCE_BY_AP_ID},
    {"sort=-type:ap_id", false, "-type:ap_id", REFERENCE_BY_TYPE_AP_ID},
    {"default,C.UTF-8", false, "ap_id", REFERENCE_BY_AP_ID, "C.UTF-8"},
    {"-v,C.UTF-8", true, "ap_id", REFERENCE_BY_AP_ID, "C.UTF-8"},
};
constexpr int ratio_records[] = {10000, 100000};

// The moment "When" is judged against, the same for both.
constexpr time_t bench_now = 1766300000;

int run_engine(const ratio_case &c, int nrec, FILE *out) {
    std::string s = c.sort;
    std::string c1 =
        c.verbose ? "ap_id:r_state:o_state:condition:info" : "ap_id:type:r_state:o_state:condition";
    std::string c2 = "status_time:type:busy:physid";
    list_filter filter{};
    for (auto &m : filter.match_state)
        m = MATCH_NONE;
    return do_config_list_stream(0, nullptr, records(), nrec, s.data(), c1.data(),
                                 c.verbose ? c2.data() : nullptr, 0, " ", &filter, 0, out);
}

int run_reference(const ratio_case &c, int nrec, FILE *out) {
    return reference_list(records(), nrec, c.verbose ? 1 : 0, c.reference, bench_now, out);
}

// What a run writes, kept in memory.
std::string output_of(int (*run)(const ratio_case &, int, FILE *), const ratio_case &c, int nrec) {
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    if (out == nullptr)
        return "";
    run(c, nrec, out);
    std::fclose(out);
    std::string s(text, size);
    std::free(text);
    return s;
}

void BM_engine(benchmark::State &state, const ratio_case *c, int nrec) {
    std::string saved_ctype = std::setlocale(LC_CTYPE, nullptr);
    if (c->ctype != nullptr && std::setlocale(LC_CTYPE, c->ctype) == nullptr) {
        state.SkipWithError("the locale is not generated");
        return;
    }
    // A case whose two outputs differ is not timed at all.
    if (output_of(run_engine, *c, nrec) != output_of(run_reference, *c, nrec)) {
        state.SkipWithError("the engine and the reference write different bytes");
    } else {
        for (auto _ : state) {
            if (run_engine(*c, nrec, null_stream()) != STATUS_OK) {
                state.SkipWithError("do_config_list failed");
                break;
            }
        }
    }
    std::setlocale(LC_CTYPE, saved_ctype.c_str());
}

void BM_reference(benchmark::State &state, const ratio_case *c, int nrec) {
    for (auto _ : state) {
        if (run_reference(*c, nrec, null_stream()) != 0) {
            state.SkipWithError("reference_list failed");
            break;
        }
    }
}

// Each engine run right before the reference run of the same case, so that both meet the
// same load of a shared machine.
void register_ratio_cases() {
    for (int nrec : ratio_records) {
        for (const ratio_case &c : ratio_cases) {
            std::string tail = std::string("/") + c.name + "/" + std::to_string(nrec);
            benchmark::RegisterBenchmark(("engine" + tail).c_str(), BM_engine, &c, nrec)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("reference" + tail).c_str(), BM_reference, &c, nrec)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

// Keeps the real time of every run by name, and prints the ratios at the end.
class ratio_reporter : public benchmark::ConsoleReporter {
  public:
    // With repetitions, the median of each; else its one run.
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            if (r.aggregate_name.empty() || r.aggregate_name == "median")
                times_[r.run_name.str()] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void print_ratios() const {
        std::printf("\nengine / reference (real time)\n");
        for (int nrec : ratio_records) {
            for (const ratio_case &c : ratio_cases) {
                std::string tail = std::string("/") + c.name + "/" + std::to_string(nrec);
                ratio(("engine" + tail).c_str(), ("reference" + tail).c_str(),
                      (std::string(c.name) + ", " + std::to_string(nrec) + " records").c_str());
            }
        }
        std::printf("JSON listing / text listing, all eleven fields (real time)\n");
        for (int nrec : {10000, 100000}) {
            std::string n = "BM_all_fields/records:" + std::to_string(nrec);
            ratio((n + "/json:1").c_str(), (n + "/json:0").c_str(),
                  (std::to_string(nrec) + " records").c_str());
        }
    }

  private:
    void ratio(const char *a, const char *b, const char *what) const {
        auto x = times_.find(a), y = times_.find(b);
        if (x != times_.end() && y != times_.end() && y->second > 0)
            std::printf("  %-32s %5.2f\n", what, x->second / y->second);
    }

    std::map<std::string, double> times_;
};

std::string platform_dir;

// A platform of one running domain without boards, so that classification reads no
// state file of the operator's.
void use_private_platform() {
    char dir[] = "/tmp/tolvane-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return;
    platform_dir = dir;
    std::string path = platform_dir + "/platform.json";
    std::ofstream(path) << R"({"version":1,"domains":[{"id":3,"tag":"eng","state":22}],)"
                           R"("attachment_points":[]})"
                        << '\n';
    setenv("TOLVANE_PLATFORM", path.c_str(), 1);
    unsetenv("TOLVANE_SIM_TRACE");
}

}  // namespace

int main(int argc, char **argv) {
    use_private_platform();
    cmdname = "tolvane";
    domainId = 3;
    print_time_set_now(bench_now);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    register_ratio_cases();
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    if (!platform_dir.empty()) {
        unlink((platform_dir + "/platform.json").c_str());
        rmdir(platform_dir.c_str());
    }
    return 0;
}
