// Holds a worker thread inside a call to the simulated bay until the test lets it go.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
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
