// Identification and the vendor diagnostic exchange over the SMART command log interface.
//
// A drive is recognised by the 16-byte identification value at offset 240 of its diagnostic
// block (log E1h), which the drive hands out after an SCT request on log E0h has been
// carried out. IDENTIFY DEVICE supplies model, serial number, revision and capacity.
#pragma once

#include <atomic>
#include <cstdint>

#include "ata.h"

// The two identification values of the maker's drives, one after the other.
extern const std::uint8_t KV_DriveIdentificationValues[2][16];

// Offsets in the diagnostic block (log E1h).
inline constexpr int kKvDiagOemIdOffset = 8;
inline constexpr int kKvDiagCustomerIdOffset = 12;
inline constexpr int kKvDiagConfigIdOffset = 16;
inline constexpr int kKvDiagIdentificationOffset = 240;

// Extended SCT status meaning "a command still runs in the background".
inline constexpr std::uint32_t kKvSctBusy = 0xFFFF;

// IDENTIFY DEVICE into `identifyData` (512 bytes, all zero after a failure); returns the send code.
std::uint32_t Identify(KV_SATA* sata, std::uint8_t* identifyData);

// Create a zero-filled record set up as "Check SMART Status" / "GetDiagInfo Request" and
// store it in *place (released with delete by the caller).
void CreateCheckSmartStatusCommand(KV_AtaCommand** place);
void CreateDiagInfoRequestCommand(KV_AtaCommand** place);
// Zero-fills the record in *place and sets it up as "GetDiagInfo Response".
void ResetToDiagInfoResponseCommand(KV_AtaCommand** place);

// Polls the SCT status until the request has been carried out: 1 then, else 0 with *status
// 0 (a status read failed), 0xFFFF (busy too long) or the last extended status code.
std::uint32_t Check_For_SCT_Response(KV_SATA* sata, std::uint32_t* status);

// Sends the diagnostic SCT request and reads the 512-byte diagnostic block into `diagData`.
// Returns 0, a send code or an SCT status.
std::uint32_t GetDiagInfo(std::uint8_t* diagData, KV_SATA* sata);

// 1 when the drive carries one of the identification values, else 0.
std::uint32_t CheckDriveSignature(KV_SATA* sata);

// While one of these lives on a thread, the SCT polls on that thread end early (as a status
// read that failed) once *stopRequested becomes true: before each status read, and after the
// pause that follows a ready answer. Discovery uses it to stop a pass.
class ScopedStopFlag {
public:
    explicit ScopedStopFlag(const std::atomic<bool>* stopRequested);
    ~ScopedStopFlag();
    ScopedStopFlag(const ScopedStopFlag&) = delete;
    ScopedStopFlag& operator=(const ScopedStopFlag&) = delete;

    // True when the flag of the innermost live scope on this thread is set.
    static bool StopRequested();

private:
    const std::atomic<bool>* previous_;
};
