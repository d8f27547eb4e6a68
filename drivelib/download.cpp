/*
 * Downloads a firmware image to a drive in segments with DOWNLOAD MICROCODE (command 0x92, feature
 * 0x03), then resets the device. Feature3_DownloadMicroCode pads the image to whole sectors in its
 * own copy and sends each segment through the buffered pass-through, with the segment's sector
 * count and sector offset in the task file. It stops at the first segment that fails to send or
 * that the drive answers with ERR or device fault. Only after every segment has been taken does it
 * pause ten seconds and call DeviceReset.
 */
#include "download.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr std::uint32_t kSectorSize = 512;
constexpr std::uint32_t kSegmentTimeoutMs = 90000;
constexpr std::uint32_t kResetTimeoutMs = 60000;
constexpr std::uint32_t kActivationPauseMs = 10000;

}  // namespace

std::uint32_t Feature3_DownloadMicroCode(KV_SATA* sata, const std::uint8_t* image, std::uint32_t length) {
    // Rounds up: a 1,000-byte image needs 2 sectors, giving a 1,024-byte copy whose last 24 bytes
    // are zero.
    const std::uint64_t sectors = (std::uint64_t{length} + kSectorSize - 1) / kSectorSize;
    // Beyond 65,536 sectors the 16-bit segment offset would wrap and overwrite the start of
    // the image on the drive: such an image is refused before anything is sent.
    if (sectors > kKvMaxDownloadSectors) return KV_SATA_INVALID_PARM_SPECIFIED_ERROR;
    const std::uint32_t sectorCount = static_cast<std::uint32_t>(sectors);
    const std::size_t copyLength = std::size_t{sectorCount} * kSectorSize;
    std::vector<std::uint8_t> copy(copyLength, 0);
    // An empty image gives zero sectors, so no segment is sent; the pause and the reset still
    // follow and 0 is returned.
    if (length != 0) std::memcpy(copy.data(), image, length);

    if (KV_DebugFlags & KV_DEBUG_ATA) {
        std::printf("Feature3_DownloadMicroCode: BufferLength-Original: %d   BufferLength-Padded: %d   Padded Sector Count:%d \n",
                    static_cast<int>(length), static_cast<int>(copyLength), static_cast<int>(sectorCount));
    }

    auto c = std::make_unique<KV_AtaCommand>();
    std::uint32_t first = 0;
    std::uint32_t left = sectorCount;
    while (left != 0) {
        // Each segment takes at most kKvDownloadChunkSectors sectors; the last one takes whatever
        // is left.
        const std::uint32_t count = left < kKvDownloadChunkSectors ? left : kKvDownloadChunkSectors;
        std::memset(c.get(), 0, sizeof *c);
        std::snprintf(c->Name, sizeof c->Name,
                      "Download Microcode - Feature 0x03 - Sector offset: [%10d - %10d] of %10d \n",
                      static_cast<int>(first), static_cast<int>(first + count), static_cast<int>(sectorCount));
        if (KV_DebugFlags & KV_DEBUG_ATA) {
            std::printf("DownloadMicroCode Currently at Sector offset: [%10d - %10d] of %10d \n", static_cast<int>(first),
                        static_cast<int>(first + count), static_cast<int>(length / kSectorSize));
        }
        c->Command = 0x92;
        c->Feature = 0x03;
        // The count is split across sector count (low byte) and LBA low (high byte), and the
        // offset across LBA mid and high. Example: offset 256 with count 128 gives NumSectors
        // 0x80, LbaLow 0, LbaMid 0, LbaHigh 1.
        c->NumSectors = static_cast<std::uint8_t>(count & 0xFF);
        c->LbaLow = static_cast<std::uint8_t>((count >> 8) & 0xFF);
        c->LbaMid = static_cast<std::uint8_t>(first & 0xFF);
        c->LbaHigh = static_cast<std::uint8_t>((first >> 8) & 0xFF);
        c->Method = 1;
        c->Flags = kKvAtaFlagDataOut;
        c->Protocol = 3;
        c->TimeoutMs = kSegmentTimeoutMs;
        // Points into the padded copy, which lives until the function returns, so the sender
        // copies exactly this segment's bytes.
        c->Buffer = copy.data() + std::size_t{first} * kSectorSize;
        c->BufferSize = count * kSectorSize;

        std::uint32_t code = Send_ATA_Command(c.get(), sata);
        // A segment the drive answered with ERR or device fault was not taken: going on would
        // report a firmware the drive refused as downloaded.
        if (code == 0 && (c->ReturnedStatus & (kKvAtaStatusErr | kKvAtaStatusDeviceFault)) != 0) {
            std::snprintf(c->ErrorText, sizeof c->ErrorText,
                          "The drive refused the segment.  ErrorRegister:0x%02X, StatusRegister:0x%02X", c->ReturnedError,
                          c->ReturnedStatus);
            c->ResultCode = KV_COMMAND_FAILURE;
            code = KV_COMMAND_FAILURE;
        }
        if (code != 0) {
            if (KV_DebugFlags & KV_DEBUG_ATA) {
                std::printf("DownloadMicroCode::  Feature 0x03 failed in sector range: [%d - %d] - ERROR: %s\n",
                            static_cast<int>(first), static_cast<int>(first + count), c->ErrorText);
            }
            return code;
        }
        left -= count;
        first += count;
    }

    // DeviceReset's code is not checked; once every segment was taken, the download returns 0.
    kvplat::Current().Sleep(kActivationPauseMs);
    DeviceReset(sata);
    return 0;
}

// Sends command 0x08 through the buffered path as a one-sector read into InternalData, with a 60 s
// timeout. make_unique value-initialises the record, so every field not set here is 0. Returns the
// send code.
std::uint32_t DeviceReset(KV_SATA* sata) {
    auto c = std::make_unique<KV_AtaCommand>();
    std::snprintf(c->Name, sizeof c->Name, "Device Reset");
    c->Command = 0x08;
    c->NumSectors = 1;
    c->Method = 1;
    c->Flags = kKvAtaFlagDataIn;
    c->Protocol = 3;
    c->TimeoutMs = kResetTimeoutMs;
    c->Buffer = c->InternalData;
    c->BufferSize = sizeof c->InternalData;
    const std::uint32_t code = Send_ATA_Command(c.get(), sata);
    if (code != 0 && (KV_DebugFlags & KV_DEBUG_ATA)) std::printf("DeviceReset:: ERROR: %s\n", c->ErrorText);
    return code;
}
