#include "platform/platform.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "sim/sim_platform.h"

namespace kvplat {
namespace {

std::atomic<Platform*> g_current{nullptr};

Platform* ChooseAtStartup() {
    const char* bay = std::getenv("KV_SIMULATED_DRIVES");
    if (bay != nullptr && bay[0] != '\0') {
        try {
            // Never destroyed, like the native platforms (see Current in platform.h).
            return kvsim::MakeSimulatedPlatform(bay).release();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "KV_SIMULATED_DRIVES: %s\n", e.what());
            std::exit(2);
        }
    }
    return &Native();
}

}  // namespace

Platform& Current() {
    Platform* p = g_current.load(std::memory_order_acquire);
    if (p == nullptr) {
        static Platform* chosen = ChooseAtStartup();  // thread-safe, once
        Platform* expected = nullptr;
        g_current.compare_exchange_strong(expected, chosen, std::memory_order_acq_rel);
        p = g_current.load(std::memory_order_acquire);
    }
    return *p;
}

Platform* Install(Platform* platform) {
    return g_current.exchange(platform, std::memory_order_acq_rel);
}

}  // namespace kvplat
