// Holds a worker thread inside a call to the simulated bay until the test lets it go; and the
// fixture of the tests that run the window over a simulated bay with such a gate.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "sim/sim_bay.h"
#include "window_peer.h"

class SimGate {
public:
    // Blocks the first platform call of `kind` concerning `disk` (any later call passes),
    // from now on.
    void Arm(kvsim::SimulatedPlatform& sim, kvsim::Call::Kind kind, int disk) {
        sim.SetCallHook([this, kind, disk](const kvsim::Call& call) {
            if (call.kind == kind && call.disk == disk && !used_.exchange(true)) {
                reached_.store(true);
                std::unique_lock<std::mutex> lock(mutex_);
                // Never for ever: a test that forgets to open the gate fails instead of hanging.
                open_cv_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
            }
        });
    }
    // Runs the event loop until a worker waits at the gate.
    bool WaitReached() {
        return MainWindowTestPeer::RunUntil([this] { return reached_.load(); });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        open_cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable open_cv_;
    bool open_ = false;
    std::atomic<bool> used_{false};
    std::atomic<bool> reached_{false};
};

// A window over a simulated bay, made by Open(). The gate is opened before the window goes, so
// that no worker is still held when the window waits for its threads.
class BayWindowTest : public testing::Test {
protected:
    explicit BayWindowTest(const kvsim::Bay& bay) : sim_(bay), use_(sim_) {}
    ~BayWindowTest() override { CloseWindow(); }

    MainWindowTestPeer& Open() {
        window_ = std::make_unique<MainWindow>();
        peer_ = std::make_unique<MainWindowTestPeer>(*window_);
        return *peer_;
    }
    // Lets a held worker go and destroys the window; a fixture whose own members the window's
    // threads use calls it from its destructor.
    void CloseWindow() {
        gate_.Open();
        window_.reset();
    }

    kvsim::SimulatedPlatform sim_;
    kvsim::ScopedPlatform use_;
    SimGate gate_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<MainWindowTestPeer> peer_;
};
