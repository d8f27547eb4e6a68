// Firmware download (DOWNLOAD MICROCODE, subcommand 03h) and DEVICE RESET.
#pragma once

#include <cstdint>

#include "ata.h"

// Largest image a download can address: the segment offset travels in 16 bits of sectors.
inline constexpr std::uint32_t kKvMaxDownloadSectors = 65536;
// Sectors per DOWNLOAD MICROCODE segment.
inline constexpr std::uint32_t kKvDownloadChunkSectors = 64;

// Sends `image` (length bytes, padded with zeros to whole sectors) in segments of at most 64
// sectors, then pauses 10 seconds and resets the drive. Returns 0 when every segment was
// carried out; the send code of the first segment that failed; 0xDEADBEEF when the drive
// answered a segment with ERR or device fault; 0x00100006 for an image of more than 65,536
// sectors (nothing is sent). After a failure there is no further segment, pause or reset.
std::uint32_t Feature3_DownloadMicroCode(KV_SATA* sata, const std::uint8_t* image, std::uint32_t length);

// DEVICE RESET; returns the send code (the drive's registers are not looked at).
std::uint32_t DeviceReset(KV_SATA* sata);
