/*
 * Wraps the built-in demo bay for the text "demo", or else the named bay file, in
 * SimulatedPlatform.
 */
#include "sim/sim_platform.h"

#include "sim/sim_bay.h"

namespace kvsim {

std::unique_ptr<kvplat::Platform> MakeSimulatedPlatform(const std::string& bayFileOrDemo) {
    if (bayFileOrDemo == "demo") return std::make_unique<SimulatedPlatform>(DemoBay());
    return std::make_unique<SimulatedPlatform>(LoadBayFile(bayFileOrDemo));
}

}  // namespace kvsim
