/*
 * Picks, once per process, the platform that Current() returns, and lets Install() replace it.
 * g_current is the one shared slot. Current() fills it only while it is empty, so a platform
 * installed first is kept. Install() swaps it in with no such check.
 */
#include "platform/platform.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "sim/sim_platform.h"

namespace kvplat {
namespace {

std::atomic<Platform*> g_current{nullptr};

}  // namespace

// Null and "" both mean no simulation was asked for.
Platform* ChooseAtStartup(const char* simulatedDrives, Platform& native) {
    if (simulatedDrives != nullptr && simulatedDrives[0] != '\0') {
        try {
            // Never destroyed, like the native platforms (see Current in platform.h).
            return kvsim::MakeSimulatedPlatform(simulatedDrives).release();
        } catch (const std::exception& e) {
            const std::string message = std::string("KV_SIMULATED_DRIVES: ") + e.what();
            std::fprintf(stderr, "%s\n", message.c_str());
            std::fflush(stderr);
            native.MessageBoxA(0, message.c_str(), "Error", kMbOk | kMbIconError);
            std::exit(2);
        }
    }
    return &native;
}

std::int32_t Platform::MessageBoxA(Handle, const char*, const char*, std::uint32_t) { return 0; }

Platform& Current() {
    Platform* p = g_current.load(std::memory_order_acquire);
    if (p == nullptr) {
        // The function-local static runs the choice at most once. After Install(nullptr) empties
        // the slot, this refills it with the same platform.
        static Platform* chosen = ChooseAtStartup(std::getenv("KV_SIMULATED_DRIVES"), Native());  // thread-safe, once
        Platform* expected = nullptr;
        // When another thread or Install() fills the slot first, the exchange fails and leaves
        // that one in place. The reload returns whichever platform holds the slot.
        g_current.compare_exchange_strong(expected, chosen, std::memory_order_acq_rel);
        p = g_current.load(std::memory_order_acquire);
    }
    return *p;
}

Platform* Install(Platform* platform) {
    return g_current.exchange(platform, std::memory_order_acq_rel);
}

}  // namespace kvplat
