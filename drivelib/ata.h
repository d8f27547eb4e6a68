// The ATA command record, the per-drive command sender and the pass-through senders.
//
// A command builder fills a KV_AtaCommand and hands it to Send_ATA_Command with the drive's
// KV_SATA. Every send opens the device, sends one ATA pass-through request through the
// platform layer and closes the device again; no handle outlives a send.
#pragma once

#include <cstdint>

#include "errortable.h"
#include "kv_common.h"

// Direction bits of KV_AtaCommand::Flags.
inline constexpr std::uint32_t kKvAtaFlagDataIn = 0x04u;
inline constexpr std::uint32_t kKvAtaFlagDataOut = 0x08u;

// ATA status register bits that mean the drive did not carry a command out.
inline constexpr std::uint8_t kKvAtaStatusErr = 0x01u;
inline constexpr std::uint8_t kKvAtaStatusDeviceFault = 0x20u;

// Size of a device path buffer; a path must be shorter than this.
inline constexpr std::uint32_t kKvDeviceNameSize = 1024u;

// One ATA command, its data and its outcome. Builders create it zero-filled.
struct KV_AtaCommand {
    std::uint8_t Feature;
    std::uint8_t NumSectors;
    std::uint8_t LbaLow;
    std::uint8_t LbaLowHob;   // shown by the extended dump only; never sent
    std::uint8_t LbaMid;
    std::uint8_t LbaMidHob;   // shown by the extended dump only; never sent
    std::uint8_t LbaHigh;
    std::uint8_t LbaHighHob;  // shown by the extended dump only; never sent
    std::uint8_t Command;
    std::int32_t Method;      // 1 buffered pass-through, 2 direct pass-through, 3 dump only
    std::uint32_t Flags;      // kKvAtaFlagDataOut / kKvAtaFlagDataIn
    std::uint32_t Protocol;   // 2 or 3: the command moves data; anything else: no data
    std::uint32_t TimeoutMs;
    std::uint32_t ResultCode; // code of a failed send
    char ErrorText[4096];     // text of a failed send
    char Name[128];           // the command's name in the dumps; room for the longest (download) name
    std::uint8_t InternalData[512];
    std::uint32_t BufferSize;
    std::uint8_t* Buffer;
    // The drive's error and status registers as a completed request returned them (0 before).
    std::uint8_t ReturnedError;
    std::uint8_t ReturnedStatus;
};

// Texts of the exceptions that KV_CopyDeviceName throws.
struct KV_DeviceNameErrors {
    const char* empty;     // the path is missing or empty
    const char* tooLong;   // the path does not fit kKvDeviceNameSize
    const char* noMemory;  // no buffer
};

// A new zero-filled buffer of kKvDeviceNameSize characters (delete[]) holding the path. A path
// that does not fit is refused, never cut; failures throw KV_Exception with one of the texts.
char* KV_CopyDeviceName(const char* deviceName, const KV_DeviceNameErrors& errors);

// The command sender of one drive: its device path and an (always empty) detail text.
class KV_SATA {
public:
    // Throws KV_Exception when the path is missing, empty or too long, or memory runs out.
    explicit KV_SATA(const char* deviceName);
    ~KV_SATA();
    KV_SATA(const KV_SATA&) = delete;
    KV_SATA& operator=(const KV_SATA&) = delete;

    char* DeviceName = nullptr;  // kKvDeviceNameSize characters
    char* DetailText = nullptr;  // 4,096 characters, zero-filled at every send
};

// Sends the record by its Method; returns 0 or the sender's code.
std::uint32_t Send_ATA_Command(KV_AtaCommand* command, KV_SATA* sata);

// IOCTL_ATA_PASS_THROUGH: returns 0, 0x100001, 0x100004 or the Windows error code.
std::uint32_t SendAtaPassThrough(KV_AtaCommand* command, KV_SATA* sata);
// IOCTL_ATA_PASS_THROUGH_DIRECT: same codes.
std::uint32_t SendAtaPassThroughDirect(KV_AtaCommand* command, KV_SATA* sata);

// Debug dumps of a record (only under the 0x20 debug bit).
void PrintAtaCommand(const KV_AtaCommand* command, const KV_SATA* sata, const char* label);
void PrintAtaCommandExtended(const KV_AtaCommand* command, const KV_SATA* sata, const char* label);
// Hex dump of up to the first 2,048 bytes, 32 to a line.
void DumpCommandBuffer(const std::uint8_t* data, std::uint32_t count);
