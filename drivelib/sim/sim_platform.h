// Entry point of the simulated drive bay for the platform layer's start-up choice.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace kvsim {

// Builds a simulated platform from a bay description file, or from the built-in demo bay
// when the text is "demo". Throws std::runtime_error with a readable reason when the file
// cannot be read or does not describe a bay.
std::unique_ptr<kvplat::Platform> MakeSimulatedPlatform(const std::string& bayFileOrDemo);

}  // namespace kvsim
