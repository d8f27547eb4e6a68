// A discovery pass still running when the process ends. exit() runs the static destructors
// while other threads go on, so the platform that the pass uses must not be among them. The
// pass runs in a child process (a death test) on the demo bay, which the platform layer builds
// itself from KV_SIMULATED_DRIVES; it is held inside a Sleep while the process ends, and then
// goes on to its next platform call.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "drive.h"
#include "platform/platform.h"
#include "sim/sim_bay.h"

namespace {

enum Phase { Running, Held, LetGo, CalledAgain };
std::atomic<int> g_phase{Running};

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// Registered before the platform exists, so exit() runs it after every static destructor that
// the platform's construction registered: lets the held pass go on and waits (a while at most)
// until it has made its next platform call.
void LetThePassGoOn() {
    g_phase.store(LetGo);
    for (int i = 0; i < 10000 && g_phase.load() != CalledAgain; ++i) Pause();
}

void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

[[noreturn]] void EndTheProcessDuringAPass() {
    std::atexit(LetThePassGoOn);
    SetEnvironment("KV_SIMULATED_DRIVES", "demo");
    auto* bay = dynamic_cast<kvsim::SimulatedPlatform*>(&kvplat::Current());
    if (bay == nullptr) std::_Exit(3);
    bay->SetCallHook([](const kvsim::Call& call) {
        if (call.kind == kvsim::Call::Kind::Sleep && g_phase.load() == Running) {
            g_phase.store(Held);
            while (g_phase.load() == Held) Pause();
        } else if (g_phase.load() == LetGo) {
            g_phase.store(CalledAgain);
        }
    });
    std::thread([] {
        static KV_DriveDiscoveryList list;
        KV_EnumerateDrives(&list);
    }).detach();
    while (g_phase.load() != Held) Pause();
    std::exit(0);
}

TEST(PlatformAtExit, APassInsideASleepGoesOnAfterTheStaticDestructors) {
    // A fresh child process: its platform is chosen from the environment, not yet installed.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(EndTheProcessDuringAPass(), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
