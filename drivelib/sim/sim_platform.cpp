#include "sim/sim_platform.h"

#include <fstream>
#include <stdexcept>

#include "sim/sim_bay.h"

namespace kvsim {

std::unique_ptr<kvplat::Platform> MakeSimulatedPlatform(const std::string& bayFileOrDemo) {
    if (bayFileOrDemo == "demo") return std::make_unique<SimulatedPlatform>(DemoBay());
    // A value that is neither the demo bay nor a file that opens is most often a mistyped one
    // ("Demo"): the reason says which values are taken.
    if (!std::ifstream(bayFileOrDemo, std::ios::binary)) {
        throw std::runtime_error("bay description: cannot read " + bayFileOrDemo +
                                 " (the value is \"demo\", the built-in demo bay, or a bay description file)");
    }
    return std::make_unique<SimulatedPlatform>(LoadBayFile(bayFileOrDemo));
}

}  // namespace kvsim
