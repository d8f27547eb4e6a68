// The firmware files of the demo: made for the drives of the built-in demo bay, in the
// simulated drives' image format, with the project's package writer.
#pragma once

#include <string>
#include <vector>

namespace kvdemo {

// File names, as they lie beside the program.
inline constexpr char kRawImage[] = "K2100_K21R0110.vic";                      // one raw image
inline constexpr char kPackage[] = "DemoFirmware.FFP";                          // an image for every demo drive
inline constexpr char kPartialPackage[] = "DemoFirmware_without_K3300B01.FFP";  // none for the drive on disk 3
inline constexpr char kEncryptedPackage[] = "DemoFirmware.DFP.ffp";             // kPackage, encrypted

// The revision the raw image installs, and the one each package image installs for a drive
// that reports `revision` now (its first four characters, then "0300").
inline constexpr char kRawImageRevision[] = "K21R0110";
std::string PackageRevisionFor(const std::string& revision);

// Writes the four files into `directory` (which must exist). Returns the paths written; on
// failure throws std::runtime_error naming the file.
std::vector<std::string> WriteDemoFiles(const std::string& directory);

}  // namespace kvdemo
