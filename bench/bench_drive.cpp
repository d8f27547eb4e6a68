// CPU cost of a discovery pass and of a firmware download against the simulated bay, in
// virtual time. Each is measured beside a baseline in the same run: the bay alone, answering
// the very requests the library sent (replayed straight into the platform), so that the
// ratio shows what the library adds on top of the simulated drives.
//
// The library prints its always-printed lines to stdout; run with stdout sent to /dev/null:
// the results go to stderr.
//     bench_drive > /dev/null
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "download.h"
#include "drive.h"
#include "sim/sim_bay.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr std::uint32_t kDownloadBytes = 32u * 1024u * 1024u;

// 32 disks: 15 recognised drives on the even numbers 0..28, foreign disks on the rest.
kvsim::Bay DiscoveryBay() {
    kvsim::Bay bay;
    for (int n = 0; n < kvsim::kBaySize; ++n) {
        const bool ours = n % 2 == 0 && n < 30;
        bay.disks[static_cast<std::size_t>(n)] = ours ? kvsim::KorvalithDrive(n % 4 == 0 ? 0 : 1) : kvsim::ForeignDisk();
    }
    return bay;
}

kvsim::Bay DownloadBay() {
    kvsim::Bay bay;
    bay.disks[0] = kvsim::KorvalithDrive();
    return bay;
}

// Sends the recorded calls straight to the platform: the bay's own share of the cost.
void Replay(kvsim::SimulatedPlatform& sim, const std::vector<kvsim::Call>& calls,
            const std::vector<kvsim::Request>& requests) {
    std::map<kvplat::Handle, kvplat::Handle> handles;
    std::vector<std::uint8_t> block;
    std::size_t next = 0;
    for (const kvsim::Call& c : calls) {
        switch (c.kind) {
            case kvsim::Call::Kind::CreateFile:
                handles[c.handle] = sim.CreateFileA(c.path.c_str(), c.access, c.share, c.disposition, c.flags);
                break;
            case kvsim::Call::Kind::DeviceIoControl: {
                const kvsim::Request& r = requests[next++];
                block.assign(std::max(r.inLength, r.outLength), 0);
                std::memcpy(block.data(), &r.header, sizeof r.header);
                if (!r.data.empty()) std::memcpy(block.data() + sizeof r.header, r.data.data(), r.data.size());
                std::uint32_t returned = 0;
                sim.DeviceIoControl(handles[c.handle], r.ioctl, block.data(), r.inLength, block.data(), r.outLength,
                                    &returned);
                break;
            }
            case kvsim::Call::Kind::CancelIo:
                sim.CancelIo(handles[c.handle]);
                break;
            case kvsim::Call::Kind::CloseHandle:
                sim.CloseHandle(handles[c.handle]);
                break;
            case kvsim::Call::Kind::SetErrorMode:
                sim.SetErrorMode(c.value);
                break;
            case kvsim::Call::Kind::Sleep:
                sim.Sleep(c.value);
                break;
        }
    }
}

// Times Replay of what the library sent to `sim` so far, once per iteration.
void ReplayRecorded(benchmark::State& state, kvsim::SimulatedPlatform& sim) {
    const auto calls = sim.Calls();
    const auto requests = sim.Requests();
    for (auto _ : state) {
        Replay(sim, calls, requests);
        state.PauseTiming();
        sim.ClearTrace();
        state.ResumeTiming();
    }
}

void DiscoveryPass(benchmark::State& state) {
    kvsim::SimulatedPlatform sim(DiscoveryBay());
    kvsim::ScopedPlatform use(sim);
    KV_DriveDiscoveryList list;
    for (auto _ : state) {
        KV_EnumerateDrives(&list);
        benchmark::DoNotOptimize(list.Count);
        state.PauseTiming();
        sim.ClearTrace();
        state.ResumeTiming();
    }
    if (list.Count != 15) state.SkipWithError("expected 15 drives");
}

void DiscoveryPassBayAlone(benchmark::State& state) {
    kvsim::SimulatedPlatform sim(DiscoveryBay());
    {
        kvsim::ScopedPlatform use(sim);
        KV_DriveDiscoveryList list;
        KV_EnumerateDrives(&list);
    }
    ReplayRecorded(state, sim);
}

void Download32MiB(benchmark::State& state) {
    kvsim::SimulatedPlatform sim(DownloadBay());
    kvsim::ScopedPlatform use(sim);
    KV_SATA sata("\\\\.\\PHYSICALDRIVE0");
    const auto image = kvsim::MakeFirmwareImage("BENCH001", kDownloadBytes);
    for (auto _ : state) {
        const std::uint32_t code = Feature3_DownloadMicroCode(&sata, image.data(), kDownloadBytes);
        if (code != 0) state.SkipWithError("download failed");
        state.PauseTiming();
        sim.ClearTrace();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kDownloadBytes);
}

void Download32MiBBayAlone(benchmark::State& state) {
    kvsim::SimulatedPlatform sim(DownloadBay());
    {
        kvsim::ScopedPlatform use(sim);
        KV_SATA sata("\\\\.\\PHYSICALDRIVE0");
        const auto image = kvsim::MakeFirmwareImage("BENCH001", kDownloadBytes);
        Feature3_DownloadMicroCode(&sata, image.data(), kDownloadBytes);
    }
    ReplayRecorded(state, sim);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kDownloadBytes);
}

BENCHMARK(DiscoveryPass)->Unit(benchmark::kMillisecond);
BENCHMARK(DiscoveryPassBayAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(Download32MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(Download32MiBBayAlone)->Unit(benchmark::kMillisecond);

// Console output on stderr, and the CPU time of each run kept for the summary.
class Collector : public benchmark::ConsoleReporter {
public:
    Collector() : ConsoleReporter(OO_Tabular) { SetOutputStream(&std::cerr); SetErrorStream(&std::cerr); }
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                cpuMs[r.benchmark_name()] = r.cpu_accumulated_time * 1000.0 / static_cast<double>(r.iterations);
            }
        }
    }
    std::map<std::string, double> cpuMs;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    auto& ms = collector.cpuMs;
    if (ms.count("DiscoveryPass") && ms.count("DiscoveryPassBayAlone")) {
        std::fprintf(stderr, "discovery pass (32 disks, 15 drives): %.3f ms CPU (goal <= 50 ms); bay alone %.3f ms; "
                     "ratio %.2f\n",
                     ms["DiscoveryPass"], ms["DiscoveryPassBayAlone"],
                     ms["DiscoveryPass"] / ms["DiscoveryPassBayAlone"]);
    }
    if (ms.count("Download32MiB") && ms.count("Download32MiBBayAlone")) {
        const double mib = kDownloadBytes / kMiB;
        std::fprintf(stderr, "download (32 MiB): %.3f ms CPU per MiB (goal <= 5 ms); bay alone %.3f ms per MiB; "
                     "ratio %.2f\n",
                     ms["Download32MiB"] / mib, ms["Download32MiBBayAlone"] / mib,
                     ms["Download32MiB"] / ms["Download32MiBBayAlone"]);
    }
    return 0;
}
