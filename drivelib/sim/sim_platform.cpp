#include "sim/sim_platform.h"

#include <stdexcept>

namespace kvsim {

std::unique_ptr<kvplat::Platform> MakeSimulatedPlatform(const std::string& bayFileOrDemo) {
    throw std::runtime_error("no simulated bay in this build: " + bayFileOrDemo);
}

}  // namespace kvsim
