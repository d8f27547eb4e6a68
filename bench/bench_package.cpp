// Opening a 32 MiB encrypted package and looking up one file, against the least any reader
// must do with it: read the file, decrypt it with OpenSSL and take its CRC-32 with zlib.
// Prints the time ratio and the peak heap of one open + lookup relative to the package size.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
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

// ---- Heap accounting: live bytes and their peak -------------------------------------------
namespace {
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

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

namespace {

constexpr std::size_t kPackageSize = 32u << 20;
const char* const kImageName = "ABCD1234.5.12.vic";

std::string g_path;
std::size_t g_fileSize = 0;

void MakePackage() {
    char dir[] = "/tmp/kv_bench_package_XXXXXX";
    if (mkdtemp(dir) == nullptr) std::abort();
    g_path = std::string(dir) + "/bench.DFP.ffp";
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
    writer.Add(kImageName, std::move(image));
    kvtest::Bytes package = writer.Build();
    kvtest::EncryptPackage(package);
    g_fileSize = package.size();
    if (!kvtest::WriteBytes(g_path, package)) std::abort();
}

// The baseline: the same file read whole, decrypted and checked, with nothing kept.
std::uint32_t Baseline() {
    std::FILE* f = std::fopen(g_path.c_str(), "rb");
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
    return static_cast<std::uint32_t>(crc32(0, data.get() + 8, static_cast<uInt>(size - 8)));
}

std::uint32_t OpenAndLookUp() {
    KV_Internal_PackageManager reader;
    reader.OpenExisting(g_path.c_str());
    std::uint8_t* image = nullptr;
    std::uint32_t length = 0;
    if (reader.GetFileEntryByName(kImageName, &image, &length) != 0) std::abort();
    const std::uint32_t last = image[length - 1];
    delete[] image;
    return last;
}

void BM_Baseline_ReadDecryptCrc(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Baseline());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_fileSize));
}
BENCHMARK(BM_Baseline_ReadDecryptCrc)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenExisting_GetFileEntryByName(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(OpenAndLookUp());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_fileSize));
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

std::size_t PeakHeapOf(std::uint32_t (*operation)()) {
    const std::size_t before = g_live.load();
    g_peak = before;
    benchmark::DoNotOptimize(operation());
    return g_peak.load() - before;
}

}  // namespace

int main(int argc, char** argv) {
    MakePackage();
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double base = reporter.Time("BM_Baseline_ReadDecryptCrc");
    const double reader = reporter.Time("BM_OpenExisting_GetFileEntryByName");
    const std::size_t basePeak = PeakHeapOf(Baseline);
    const std::size_t readerPeak = PeakHeapOf(OpenAndLookUp);
    std::printf("\npackage size: %zu bytes\n", g_fileSize);
    if (base > 0 && reader > 0) std::printf("time ratio (reader / baseline): %.2f\n", reader / base);
    std::printf("peak heap: baseline %.2f x package, reader %.2f x package\n",
                static_cast<double>(basePeak) / static_cast<double>(g_fileSize),
                static_cast<double>(readerPeak) / static_cast<double>(g_fileSize));
    std::remove(g_path.c_str());
    rmdir(g_path.substr(0, g_path.rfind('/')).c_str());
    benchmark::Shutdown();
    return 0;
}
