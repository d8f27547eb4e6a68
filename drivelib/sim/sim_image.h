// Firmware images of the simulated drives.
//
// A simulated drive accepts a downloaded image only in this format:
//
//   bytes  0..7    magic "KVSIMFW1"
//   bytes  8..15   the new firmware revision, 8 ASCII characters, blank-padded
//   bytes 16..19   the image's total length in bytes, 32-bit little-endian (20 .. 33,554,432)
//   bytes 20..     free (MakeFirmwareImage fills them with a repeating pattern)
//
// The drive checks the header when the segment at offset 0 arrives and answers a bad one
// with ABORT. The segment with which at least `length` bytes have arrived in order applies the
// image: from then on IDENTIFY reports the new revision. A download that stops short of
// `length` applies nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvsim {

inline constexpr char kFirmwareMagic[8] = {'K', 'V', 'S', 'I', 'M', 'F', 'W', '1'};
inline constexpr std::size_t kFirmwareHeaderSize = 20;
inline constexpr std::size_t kFirmwareMaxSize = 65536u * 512u;

// An image of `size` bytes (at least the header's 20) that applies `revision` (cut or
// blank-padded to 8 characters).
std::vector<std::uint8_t> MakeFirmwareImage(const std::string& revision, std::size_t size = 131072);

struct FirmwareHeader {
    bool valid = false;
    std::string revision;     // 8 characters
    std::uint32_t length = 0; // declared total length
};

// Reads the header at the start of `data`; valid is false when the magic or length is wrong.
FirmwareHeader ReadFirmwareHeader(const std::uint8_t* data, std::size_t size);

}  // namespace kvsim
