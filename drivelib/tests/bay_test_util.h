// Small helpers shared by the drive-library tests that run against the simulated bay.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "kv_common.h"
#include "sim/sim_bay.h"

// Sets KV_DebugFlags for one scope.
class DebugFlagsScope {
public:
    explicit DebugFlagsScope(std::uint8_t flags) : saved_(KV_DebugFlags) { KV_DebugFlags = flags; }
    ~DebugFlagsScope() { KV_DebugFlags = saved_; }

private:
    std::uint8_t saved_;
};

// Runs `body` with standard output captured and returns what it printed.
template <typename Body>
std::string CaptureStdout(Body&& body) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    body();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

inline int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

inline int CountCalls(const kvsim::SimulatedPlatform& sim, kvsim::Call::Kind kind) {
    int n = 0;
    for (const auto& c : sim.Calls()) n += c.kind == kind ? 1 : 0;
    return n;
}

// Fixture base that installs simulated bays as the current platform, one at a time.
struct SimulatedBayTest : ::testing::Test {
    // Installs `bay` in place of the one installed before, whose platform is restored first.
    void InstallBay(const kvsim::Bay& bay) {
        use.reset();
        sim = std::make_unique<kvsim::SimulatedPlatform>(bay);
        use = std::make_unique<kvsim::ScopedPlatform>(*sim);
    }
    // Installs a bay that holds `disk` as disk 0 and nothing else.
    void Start(const kvsim::Disk& disk) {
        kvsim::Bay bay;
        bay.disks[0] = disk;
        InstallBay(bay);
    }
    std::unique_ptr<kvsim::SimulatedPlatform> sim;
    std::unique_ptr<kvsim::ScopedPlatform> use;
};
