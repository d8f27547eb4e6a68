/*
 * Builds and reads the 20-byte header of simulated firmware images: magic, an 8-character
 * blank-padded revision and the little-endian total length, which ReadFirmwareHeader checks
 * against the allowed range.
 */
#include "sim/sim_image.h"

#include <algorithm>
#include <cstring>

namespace kvsim {

std::vector<std::uint8_t> MakeFirmwareImage(const std::string& revision, std::size_t size) {
    // A size outside 20..kFirmwareMaxSize is pulled to the nearer end, so the length written at
    // byte 16 always passes ReadFirmwareHeader's range check.
    size = std::clamp(size, kFirmwareHeaderSize, kFirmwareMaxSize);
    std::vector<std::uint8_t> image(size);
    for (std::size_t i = kFirmwareHeaderSize; i < size; ++i) {
        image[i] = static_cast<std::uint8_t>((i * 7 + 13) & 0xFF);
    }
    std::memcpy(image.data(), kFirmwareMagic, sizeof kFirmwareMagic);
    std::string rev = revision.substr(0, 8);
    rev.resize(8, ' ');
    std::memcpy(image.data() + 8, rev.data(), 8);
    const auto length = static_cast<std::uint32_t>(size);
    // Low byte first: the default size 131072 gives bytes 00 00 02 00.
    for (int i = 0; i < 4; ++i) image[16 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    return image;
}

FirmwareHeader ReadFirmwareHeader(const std::uint8_t* data, std::size_t size) {
    FirmwareHeader h;
    // Each early return leaves valid false, an empty revision and length 0.
    if (data == nullptr || size < kFirmwareHeaderSize) return h;
    if (std::memcmp(data, kFirmwareMagic, sizeof kFirmwareMagic) != 0) return h;
    h.revision.assign(reinterpret_cast<const char*>(data + 8), 8);
    for (int i = 0; i < 4; ++i) h.length |= static_cast<std::uint32_t>(data[16 + i]) << (8 * i);
    h.valid = h.length >= kFirmwareHeaderSize && h.length <= kFirmwareMaxSize;
    return h;
}

}  // namespace kvsim
