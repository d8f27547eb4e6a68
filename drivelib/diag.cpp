/*
 * Reads IDENTIFY data and a vendor diagnostic block through SMART log commands, and decides
 * whether a drive carries one of two known identification values. GetDiagInfo writes an SCT
 * request to log E0h. Check_For_SCT_Response then polls the SCT status until the drive shows the
 * request done. The response command reads log E1h into the caller's 512 bytes, and
 * CheckDriveSignature compares 16 bytes at offset 240. Every command is set up by one helper that
 * places a single 512-byte sector in the record's InternalData, and a thread-local stop flag lets
 * a caller end the polling early.
 */
#include "diag.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/platform.h"

// The only values CheckDriveSignature accepts, each compared as 16 raw bytes.
const std::uint8_t KV_DriveIdentificationValues[2][16] = {
    {0x4B, 0x56, 0x4C, 0x54, 0x48, 0x2D, 0x44, 0x47, 0x01, 0x00, 0x5A, 0xA5, 0x3C, 0xC3, 0x96, 0x69},
    {0x4B, 0x56, 0x4C, 0x54, 0x48, 0x2D, 0x44, 0x47, 0x02, 0x00, 0xC3, 0x3C, 0xA5, 0x5A, 0x69, 0x96},
};

namespace {

// Points at the flag of the innermost live ScopedStopFlag on this thread; null means the polls are
// never stopped.
thread_local const std::atomic<bool>* t_stopRequested = nullptr;

constexpr std::uint32_t kLogTimeoutMs = 5000;
constexpr std::uint32_t kPollPauseMs = 1000;
// Busy answers are counted apart from kMaxPolls. With a 1 s pause after each, a busy drive is
// waited on for about 900 s.
constexpr std::uint32_t kMaxBusyAnswers = 900;
// Answers that are neither ready nor busy end the wait once the poll number passes 8. The poll
// number counts busy answers too.
constexpr std::uint32_t kMaxPolls = 8;

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// A record as the identification and log commands use it: 512 bytes in InternalData.
void SetUpLogRecord(KV_AtaCommand* c, const char* name, std::uint8_t command, std::uint8_t feature,
                    std::uint8_t lbaLow, std::uint8_t lbaMid, std::uint8_t lbaHigh, std::uint32_t flags) {
    // Zero-fills first, so every field not set here starts at 0, including the data and the
    // returned registers. NumSectors follows from BufferSize: 512 / 512 = 1.
    std::memset(c, 0, sizeof *c);
    std::snprintf(c->Name, sizeof c->Name, "%s", name);
    c->Method = 1;
    c->Protocol = 3;
    c->Flags = flags;
    c->TimeoutMs = kLogTimeoutMs;
    c->Buffer = c->InternalData;
    c->BufferSize = sizeof c->InternalData;
    c->Command = command;
    c->Feature = feature;
    c->NumSectors = static_cast<std::uint8_t>(c->BufferSize / 512);
    c->LbaLow = lbaLow;
    c->LbaMid = lbaMid;
    c->LbaHigh = lbaHigh;
}

bool ShowsReadyPattern(const std::uint8_t* block) {
    // The words tested at 16 and 18 are the same 0xC000 and 0 that GetDiagInfo writes into its
    // request, and the word at 14, which is read as the extended status, must be 0.
    return Le16(block + 0) == 0x0003 && Le16(block + 2) == 0x0000 && block[10] == 0 && Le16(block + 14) == 0x0000 &&
           Le16(block + 16) == 0xC000 && Le16(block + 18) == 0x0000;
}

}  // namespace

// Saves the outer pointer so the destructor can restore it; nested scopes on one thread must end
// in the reverse order of their creation.
ScopedStopFlag::ScopedStopFlag(const std::atomic<bool>* stopRequested) : previous_(t_stopRequested) {
    t_stopRequested = stopRequested;
}

ScopedStopFlag::~ScopedStopFlag() { t_stopRequested = previous_; }

bool ScopedStopFlag::StopRequested() {
    return t_stopRequested != nullptr && t_stopRequested->load(std::memory_order_relaxed);
}

void CreateCheckSmartStatusCommand(KV_AtaCommand** place) {
    *place = new KV_AtaCommand;
    SetUpLogRecord(*place, "Check SMART Status", 0xB0, 0xD5, 0xE0, 0x4F, 0xC2, kKvAtaFlagDataIn);
}

void CreateDiagInfoRequestCommand(KV_AtaCommand** place) {
    *place = new KV_AtaCommand;
    SetUpLogRecord(*place, "GetDiagInfo Request", 0xB0, 0xD6, 0xE0, 0x4F, 0xC2, kKvAtaFlagDataOut);
}

// Unlike the Create functions, this reuses the caller's record. Its zero-fill also clears the
// request data written there earlier.
void ResetToDiagInfoResponseCommand(KV_AtaCommand** place) {
    SetUpLogRecord(*place, "GetDiagInfo Response", 0xB0, 0xD5, 0xE1, 0x4F, 0xC2, kKvAtaFlagDataIn);
}

std::uint32_t Identify(KV_SATA* sata, std::uint8_t* identifyData) {
    std::memset(identifyData, 0, 512);
    auto c = std::make_unique<KV_AtaCommand>();
    SetUpLogRecord(c.get(), "ATA CMD: Identify", 0xEC, 0, 0, 0, 0, kKvAtaFlagDataIn);
    const std::uint32_t code = Send_ATA_Command(c.get(), sata);
    if (code != 0 && (KV_DebugFlags & KV_DEBUG_ATA)) std::printf("Identify:: ERROR: %s\n", c->ErrorText);
    // Copied whatever the code. The record was zero-filled and a failed send copies nothing back,
    // so a failure leaves identifyData all zero.
    std::memcpy(identifyData, c->InternalData, 512);
    return code;
}

std::uint32_t Check_For_SCT_Response(KV_SATA* sata, std::uint32_t* status) {
    kvplat::Platform& os = kvplat::Current();
    *status = 0;
    std::uint32_t busy = 0;
    std::uint32_t poll = 0;
    KV_AtaCommand* raw = nullptr;
    CreateCheckSmartStatusCommand(&raw);
    std::unique_ptr<KV_AtaCommand> c(raw);
    // Every poll reuses one record, so this pointer stays valid throughout the loop.
    const std::uint8_t* block = c->InternalData;

    for (;;) {
        // A discovery pass that is being stopped ends before its next status read (after the
        // SCT request, or after a pause), as if that read had failed.
        if (ScopedStopFlag::StopRequested()) return 0;
        ++poll;
        std::snprintf(c->Name, sizeof c->Name, "Check SMART Status - Attempt #%d", static_cast<int>(poll));
        // Clearing the sector before each read keeps a poll from being judged on bytes left over
        // from the one before.
        std::memset(c->InternalData, 0, sizeof c->InternalData);
        const std::uint32_t code = Send_ATA_Command(c.get(), sata);
        if (code != 0) {
            if (KV_DebugFlags & KV_DEBUG_ATA) std::printf("Check_For_SCT_Response:: ERROR: %s\n", c->ErrorText);
            return 0;
        }
        // Ready is tested before busy. Its pattern needs the word at 14 to be 0, so it never
        // overlaps with the 0xFFFF busy value.
        if (ShowsReadyPattern(block)) {
            os.Sleep(kPollPauseMs);
            // Stopped during that pause: the diagnostic block is not read either.
            return ScopedStopFlag::StopRequested() ? 0 : 1;
        }
        const std::uint16_t extended = Le16(block + 14);
        if (extended == kKvSctBusy) {
            // Example: the 901st busy answer ends the wait with *status 0xFFFF.
            if (++busy > kMaxBusyAnswers) {
                std::printf("Task running in background timed out after %d seconds.\n", static_cast<int>(kMaxBusyAnswers));
                *status = kKvSctBusy;
                return 0;
            }
        } else if (poll > kMaxPolls) {
            if (KV_DebugFlags & KV_DEBUG_ATA) {
                std::printf("Check_For_SCT_Response:: ERROR: Ran out of retries while waiting for a SCT response.\n");
                std::printf("----------------------------------------------------------------------\n");
                std::printf("  Device State: %d           \n", block[10]);
                std::printf("   Action Code: 0x%02x%02x   \n", block[17], block[16]);
                std::printf(" Function Code: 0x%02x%02x   \n", block[19], block[18]);
                std::printf("   Exit Status: 0x%02x%02x   \n", block[15], block[14]);
                std::printf("         ERROR: Ran out of retries!   \n");
                std::printf("----------------------------------------------------------------------\n");
            }
            *status = extended;
            return 0;
        }
        os.Sleep(kPollPauseMs);
    }
}

std::uint32_t GetDiagInfo(std::uint8_t* diagData, KV_SATA* sata) {
    std::memset(diagData, 0, 512);
    KV_AtaCommand* raw = nullptr;
    CreateDiagInfoRequestCommand(&raw);
    std::unique_ptr<KV_AtaCommand> c(raw);
    // SCT key: action code 0xC000, function code 0, little-endian.
    c->InternalData[0] = 0x00;
    c->InternalData[1] = 0xC0;
    c->InternalData[2] = 0x00;
    c->InternalData[3] = 0x00;

    std::uint32_t code = Send_ATA_Command(c.get(), sata);
    if (code != 0) {
        if (KV_DebugFlags & KV_DEBUG_ATA) std::printf("GetDiagInfo:: ERROR: %s\n", c->ErrorText);
        return code;
    }
    std::uint32_t status = 0;
    // A zero from the poll means the request was not confirmed as carried out; its status value is
    // passed to the caller as the result.
    if (Check_For_SCT_Response(sata, &status) == 0) return status;

    // Points raw at c's own record so the reset reuses it; c keeps ownership and still frees it.
    raw = c.get();
    ResetToDiagInfoResponseCommand(&raw);
    code = Send_ATA_Command(c.get(), sata);
    if (code != 0) {
        if (KV_DebugFlags & KV_DEBUG_ATA) std::printf("GetDiagInfo:: ERROR: %s\n", c->ErrorText);
        return code;
    }
    std::memcpy(diagData, c->InternalData, 512);
    return 0;
}

std::uint32_t CheckDriveSignature(KV_SATA* sata) {
    std::uint8_t block[512] = {};
    // A nonzero result from GetDiagInfo, whether a send code or an SCT status, reports the drive
    // as not recognised.
    if (GetDiagInfo(block, sata) != 0) return 0;
    const std::uint8_t* value = block + kKvDiagIdentificationOffset;
    for (const auto& known : KV_DriveIdentificationValues) {
        if (std::memcmp(value, known, sizeof known) == 0) return 1;
    }
    return 0;
}
