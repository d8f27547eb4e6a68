// Opening a 32 MiB encrypted package and looking up its large image, against the least any
// reader must do to hand a caller that image: read the file, decrypt it with OpenSSL, take its
// CRC-32 with zlib and copy the image out for the caller.
//
// Both sides are measured twice, so that neither gets memory the other has to map:
//   warm        Google Benchmark loops in this process, with the allocator told to keep every
//               block on its heap (no mmap, no trimming): both sides reuse memory mapped before;
//   first call  one call in a fresh process of this program per sample, as the tool makes it
//               once per drive: both sides map and touch all their memory.
// It prints both time ratios (reader / baseline) and the peak heap of one call of each.
//     bench_package [--first-call-runs=N] [Google Benchmark options]
// (by default 15 repetitions in random turns, and 21 first calls of each side).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "package.h"
#include "package_key.h"
#include "package_writer.h"

extern char** environ;

// ---- Heap accounting: live bytes and their peak -------------------------------------------
// (Not in a sanitizer build, whose runtime brings its own allocation operators.)
namespace {
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};
}  // namespace

#ifndef KV_BENCH_NO_HEAP_COUNT
namespace {
void* Track(void* p) {
    if (p == nullptr) return p;
    const std::size_t live = g_live += malloc_usable_size(p);
    std::size_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return p;
}
void Untrack(void* p) {
    if (p != nullptr) g_live -= malloc_usable_size(p);
    std::free(p);
}
}  // namespace

void* operator new(std::size_t n) {
    if (void* p = Track(std::malloc(n ? n : 1))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Track(std::malloc(n ? n : 1)); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Track(std::malloc(n ? n : 1)); }
void operator delete(void* p) noexcept { Untrack(p); }
void operator delete[](void* p) noexcept { Untrack(p); }
void operator delete(void* p, std::size_t) noexcept { Untrack(p); }
void operator delete[](void* p, std::size_t) noexcept { Untrack(p); }
constexpr bool kHeapCounted = true;
#else
constexpr bool kHeapCounted = false;
#endif

namespace {

constexpr std::size_t kPackageSize = 32u << 20;
const char* const kImageName = "ABCD1234.5.12.vic";
const char* const kFirstCallFlag = "--kv-first-call=";

// The package file and where its image lies in it (the last file of the data area).
struct Package {
    std::string path;
    std::size_t size = 0;
    std::size_t imageOffset = 0;
    std::size_t imageLength = 0;
};
Package g_package;

void MakePackage() {
    char dir[] = "/tmp/kv_bench_package_XXXXXX";
    if (mkdtemp(dir) == nullptr) std::abort();
    g_package.path = std::string(dir) + "/bench.DFP.ffp";
    // A few small images and one large one that fills the package to 32 MiB.
    kvtest::PackageWriter writer;
    std::size_t used = KV_PACKAGE_HEADER_SIZE + 9 * KV_PACKAGE_FILE_ENTRY_SIZE;
    for (int i = 0; i < 8; ++i) {
        kvtest::Bytes small(64 * 1024, static_cast<std::uint8_t>(i));
        used += small.size();
        writer.Add("OTHER" + std::to_string(i) + ".1.1.vic", std::move(small));
    }
    kvtest::Bytes image(kPackageSize - used);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
    g_package.imageLength = image.size();
    writer.Add(kImageName, std::move(image));
    kvtest::Bytes package = writer.Build();
    kvtest::EncryptPackage(package);
    g_package.size = package.size();
    g_package.imageOffset = package.size() - g_package.imageLength;
    if (!kvtest::WriteBytes(g_package.path, package)) std::abort();
}

// The baseline: the file read whole, decrypted and checked, and the image copied out for the
// caller, as the reader hands it over.
std::uint32_t Baseline() {
    std::FILE* f = std::fopen(g_package.path.c_str(), "rb");
    if (f == nullptr) std::abort();
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[static_cast<std::size_t>(size)]);
    if (std::fread(data.get(), 1, static_cast<std::size_t>(size), f) != static_cast<std::size_t>(size)) std::abort();
    std::fclose(f);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int out = 0;
    const int whole = static_cast<int>(size - size % 16);
    EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, PackageKey, PackageIV);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_DecryptUpdate(ctx, data.get(), &out, data.get(), whole);
    EVP_CIPHER_CTX_free(ctx);
    const auto crc = static_cast<std::uint32_t>(crc32(0, data.get() + 8, static_cast<uInt>(size - 8)));
    std::unique_ptr<std::uint8_t[]> image(new std::uint8_t[g_package.imageLength]);
    std::memcpy(image.get(), data.get() + g_package.imageOffset, g_package.imageLength);
    benchmark::DoNotOptimize(image.get());
    return crc ^ image[g_package.imageLength - 1];
}

std::uint32_t OpenAndLookUp() {
    KV_Internal_PackageManager reader;
    reader.OpenExisting(g_package.path.c_str());
    std::uint8_t* image = nullptr;
    std::uint32_t length = 0;
    if (reader.GetFileEntryByName(kImageName, &image, &length) != 0) std::abort();
    const std::uint32_t last = image[length - 1];
    delete[] image;
    return last;
}

struct Side {
    const char* name;
    std::uint32_t (*operation)();
};
const Side kSides[] = {{"baseline", Baseline}, {"reader", OpenAndLookUp}};

void BM_Baseline_ReadDecryptCrcCopy(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Baseline());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_package.size));
}
BENCHMARK(BM_Baseline_ReadDecryptCrcCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenExisting_GetFileEntryByName(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(OpenAndLookUp());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_package.size));
}
BENCHMARK(BM_OpenExisting_GetFileEntryByName)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the real time of each benchmark for the ratio: the median when repetitions are asked
// for, else the median of the runs reported.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[name] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Iteration) {
                samples[name].push_back(run.GetAdjustedRealTime());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Time(const std::string& name) {
        if (medians.count(name)) return medians[name];
        std::vector<double>& v = samples[name];
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

private:
    std::map<std::string, double> medians;
    std::map<std::string, std::vector<double>> samples;
};

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ---- First call: one operation in a fresh process -------------------------------------------

// The child's side: runs one operation and prints its time in nanoseconds and its peak heap.
int RunFirstCall(const std::string& side, char** argv) {
    g_package.path = argv[2];
    g_package.size = std::strtoull(argv[3], nullptr, 10);
    g_package.imageOffset = std::strtoull(argv[4], nullptr, 10);
    g_package.imageLength = std::strtoull(argv[5], nullptr, 10);
    for (const Side& s : kSides) {
        if (side != s.name) continue;
        const std::size_t before = g_live.load();
        g_peak = before;
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(s.operation());
        const auto end = std::chrono::steady_clock::now();
        std::printf("%lld %zu\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()),
                    g_peak.load() - before);
        return 0;
    }
    return 2;
}

struct Sample {
    double ms = 0;
    std::size_t peak = 0;
};

// Starts this program again for one first call of `side`.
Sample FirstCallInFreshProcess(const char* side) {
    const std::string flag = std::string(kFirstCallFlag) + side;
    const std::string size = std::to_string(g_package.size), offset = std::to_string(g_package.imageOffset),
                      length = std::to_string(g_package.imageLength);
    std::vector<char*> args = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(flag.c_str()),
                               const_cast<char*>(g_package.path.c_str()), const_cast<char*>(size.c_str()),
                               const_cast<char*>(offset.c_str()), const_cast<char*>(length.c_str()), nullptr};
    int pipeFds[2];
    if (pipe(pipeFds) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, args.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    char text[128] = {};
    std::size_t got = 0;
    for (ssize_t n; got + 1 < sizeof text && (n = read(pipeFds[0], text + got, sizeof text - 1 - got)) > 0;) {
        got += static_cast<std::size_t>(n);
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    long long ns = 0;
    std::size_t peak = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || std::sscanf(text, "%lld %zu", &ns, &peak) != 2) std::abort();
    return {static_cast<double>(ns) / 1e6, peak};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strncmp(argv[1], kFirstCallFlag, std::strlen(kFirstCallFlag)) == 0) {
        return RunFirstCall(argv[1] + std::strlen(kFirstCallFlag), argv);
    }
    int firstCallRuns = 21;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--first-call-runs=", 18) == 0) {
            firstCallRuns = std::max(1, std::atoi(argv[i] + 18));
            std::copy(argv + i + 1, argv + argc + 1, argv + i);
            --argc;
            break;
        }
    }

    MakePackage();

    // First calls, the two sides taking turns so that both meet the same machine.
    std::vector<double> firstMs[2];
    std::size_t firstPeak[2] = {};
    for (int run = 0; run < firstCallRuns; ++run) {
        for (int side = 0; side < 2; ++side) {
            const Sample s = FirstCallInFreshProcess(kSides[side].name);
            firstMs[side].push_back(s.ms);
            firstPeak[side] = std::max(firstPeak[side], s.peak);
        }
    }

    // Warm: every block stays on this process's heap once mapped.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT32_MAX);
    for (const Side& side : kSides) benchmark::DoNotOptimize(side.operation());  // maps what both need
    // Repetitions of the two in random turns, so that a change of the machine's load meets
    // both; options given on the command line come later and win.
    std::vector<char*> options = {argv[0], const_cast<char*>("--benchmark_repetitions=15"),
                                  const_cast<char*>("--benchmark_enable_random_interleaving=true"),
                                  const_cast<char*>("--benchmark_report_aggregates_only=true")};
    options.insert(options.end(), argv + 1, argv + argc);
    int optionCount = static_cast<int>(options.size());
    options.push_back(nullptr);
    benchmark::Initialize(&optionCount, options.data());
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double warmBase = reporter.Time("BM_Baseline_ReadDecryptCrcCopy");
    const double warmReader = reporter.Time("BM_OpenExisting_GetFileEntryByName");
    const double firstBase = Median(firstMs[0]);
    const double firstReader = Median(firstMs[1]);
    const double size = static_cast<double>(g_package.size);
    std::printf("\npackage size: %zu bytes, image %zu bytes\n", g_package.size, g_package.imageLength);
    if (warmBase > 0 && warmReader > 0) {
        std::printf("warm (memory mapped before):   baseline %.2f ms, reader %.2f ms, ratio %.2f\n", warmBase,
                    warmReader, warmReader / warmBase);
    }
    std::printf("first call (fresh process, median of %d): baseline %.2f ms, reader %.2f ms, ratio %.2f\n",
                firstCallRuns, firstBase, firstReader, firstReader / firstBase);
    if (kHeapCounted) {
        std::printf("peak heap of one call: baseline %.2f x package, reader %.2f x package\n",
                    static_cast<double>(firstPeak[0]) / size, static_cast<double>(firstPeak[1]) / size);
    } else {
        std::printf("peak heap: not counted in a sanitizer build\n");
    }
    std::remove(g_package.path.c_str());
    rmdir(g_package.path.substr(0, g_package.path.rfind('/')).c_str());
    benchmark::Shutdown();
    return 0;
}
