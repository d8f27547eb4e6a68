// The simulated drive bay: a platform backend with up to 32 simulated disks that answer the
// ATA pass-through requests of the drive library, for tests and for the demo.
//
// Quick start (a test):
//
//     kvsim::Bay bay;
//     bay.disks[1] = kvsim::KorvalithDrive();              // recognised drive on disk 1
//     bay.disks[3] = kvsim::KorvalithDrive(1);             // one with the second identification value
//     bay.disks[3].model = "KVL TEST SSD";
//     bay.disks[4] = kvsim::ForeignDisk();                 // opens, but is not recognised
//     kvsim::SimulatedPlatform sim(bay);
//     kvsim::ScopedPlatform use(sim);                      // kvplat::Current() is `sim` in this scope
//
//     KV_DriveDiscoveryList list;
//     KV_EnumerateDrives(&list);
//     auto requests = sim.Requests();                      // every pass-through request, as sent
//     EXPECT_EQ(sim.SleptMs(), 4000u);                     // virtual time: no real waiting
//
// What a disk does:
//   - absent: CreateFileA fails with ERROR_FILE_NOT_FOUND (2).
//   - present (Korvalith or foreign) it answers
//       IDENTIFY DEVICE (0xEC): serial (words 10-19), revision (23-26), model (27-46) as ATA
//         strings, 48-bit sector count (100-103);
//       SMART WRITE LOG E0h (0xB0/0xD6): the SCT request; it restarts the SCT status sequence;
//       SMART READ LOG E0h (0xB0/0xD5): the SCT status block, following `sct` (see SctBehaviour);
//         action and function code echo the last request;
//       SMART READ LOG E1h: the diagnostic block (OEM ID at 8, customer ID at 12, configuration
//         ID at 16, identification value at 240), only once a status read after the last SCT
//         request has answered ready;
//       DOWNLOAD MICROCODE 03h (0x92, or 0x93): Korvalith drives only; segments of at most
//         `Bay::maxSegmentSectors` sectors must come in order from offset 0; the first holds
//         the image header (sim_image.h). The segment that completes a valid image applies it
//         at once: IDENTIFY reports the new revision from then on.
//     Anything else, a request the drive refuses (wrong direction, segment too long or out of
//     order, bad or rejected image, foreign disk asked to download, diagnostic block without a
//     finished SCT request) is answered with ABORT: status 0x51, error 0x04. A request carried
//     out answers status 0x50, error 0x00. DEVICE RESET (0x08), which the library sends after a
//     download, is one of these: it is a command of packet devices only, so a SATA drive aborts
//     it and changes nothing (no download or SCT exchange is dropped); the trace still records it
//     as sent.
//   - `smart` makes a foreign disk fail the SCT exchange in other ways: abort every SMART
//     command, or not answer them at all (the pass-through fails with ERROR_IO_DEVICE, 1117).
//
// Fault injection (per disk, see Disk): the open fails; the n-th pass-through request to the
// disk fails with a given Windows error; the disk vanishes after n requests, or is made absent
// with SetDisk (later opens fail with 2, requests on handles still open with
// ERROR_NO_SUCH_DEVICE, 433); the n-th DOWNLOAD
// MICROCODE segment is aborted; every image is rejected.
//
// Time: Sleep adds to a virtual clock and returns at once, unless the bay is `realTime` (the
// demo bay), where it also sleeps for real. Time() counts from `startTime` in virtual time.
//
// All methods are thread-safe: worker threads may send requests while a test thread reads
// the trace. A bay can also be described in a JSON file (LoadBayFile, format below).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "sim/sim_image.h"
#include "sim/sim_rights.h"

namespace kvsim {

inline constexpr int kBaySize = 32;

enum class DiskKind { Absent, Foreign, Korvalith };

// How a disk treats the SMART log commands (SCT request, status, diagnostic block).
enum class SmartAnswer {
    Answers,   // carries them out (a foreign disk then shows a different identification value)
    Aborts,    // answers each with ABORT
    NoAnswer,  // never answers: the pass-through request fails with ERROR_IO_DEVICE (1117)
};

// What the SCT status reads (log E0h) answer after an SCT request: first `busyAnswers`
// times "busy" (extended status 0xFFFF), then, every time:
//   Ready      the ready pattern (extended status 0, action 0xC000 when that was requested);
//   Status     the extended status `extendedStatus`;
//   ReadFails  the read itself fails with ERROR_IO_DEVICE (1117).
// `formatVersion` is reported in every answer (a value other than 3 never looks ready).
struct SctBehaviour {
    enum class Then { Ready, Status, ReadFails };
    std::uint32_t busyAnswers = 0;
    Then then = Then::Ready;
    std::uint16_t extendedStatus = 0;
    std::uint16_t formatVersion = 3;

    static SctBehaviour Ready() { return {}; }
    static SctBehaviour BusyThenReady(std::uint32_t busy) { return {busy, Then::Ready, 0, 3}; }
    static SctBehaviour FixedStatus(std::uint16_t status, std::uint32_t busy = 0) {
        return {busy, Then::Status, status, 3};
    }
    static SctBehaviour ReadFails(std::uint32_t busy = 0) { return {busy, Then::ReadFails, 0, 3}; }
};

using IdentificationValue = std::array<std::uint8_t, 16>;

// The drive library's identification values (0 first, 1 second), and one that is neither.
IdentificationValue KnownIdentification(int which);
IdentificationValue ForeignIdentification();

struct Disk {
    DiskKind kind = DiskKind::Absent;

    // What the disk reports.
    IdentificationValue identification{};  // diagnostic block bytes 240..255
    std::uint32_t oemId = 0;                // diagnostic block bytes 8..11
    std::uint32_t customerId = 0;           // diagnostic block bytes 12..15
    std::string configId;                   // bytes 16..23: up to 8 bytes, zeros after
    std::string serial;                     // IDENTIFY strings, cut or blank-padded to
    std::string firmware;                   //   20, 8 and 40 characters (any bytes, zeros too)
    std::string model;
    std::uint64_t sectors = 0;              // IDENTIFY words 100..103
    SctBehaviour sct;
    SmartAnswer smart = SmartAnswer::Answers;
    // Take downloads without the image header of sim_image.h (segments must still come in
    // order); such an image applies nothing. For tests of the transport.
    bool acceptAnyImage = false;

    // Faults.
    bool openFails = false;                              // CreateFileA fails with openError
    std::uint32_t openError = kvplat::kErrorAccessDenied;
    std::map<std::uint32_t, std::uint32_t> failRequests; // request number (from 1) -> Windows error
    std::uint32_t vanishAfter = 0;                       // gone after this many requests (0: never)
    std::uint32_t abortSegment = 0;                      // this DOWNLOAD MICROCODE segment (from 1) is aborted
    bool rejectImages = false;                           // every image is refused at its first segment
};

// A recognised drive with plausible defaults; `which` picks the identification value.
Disk KorvalithDrive(int which = 0);
// A disk that opens and answers IDENTIFY but is not recognised.
Disk ForeignDisk(SmartAnswer smart = SmartAnswer::Answers);

struct Bay {
    std::array<Disk, kBaySize> disks;
    bool realTime = false;                  // Sleep also sleeps for real (the demo)
    bool recordTrace = true;                // keep Requests(), Calls(), Sleeps() (off in the demo,
                                            //   which runs as long as the window)
    std::int64_t startTime = 1767225600;    // Time() at virtual time 0 (2026-01-01 00:00:00 UTC)
    std::uint32_t maxSegmentSectors = 64;   // longest DOWNLOAD MICROCODE segment the drives take
    SimRights rights;                       // answers to the start-up rights check (sim_rights.h)
};

// The built-in demo bay: a foreign disk on 0 and Korvalith drives on 1, 2, 3 (second
// identification value) and 5 (busy for three status reads), sleeping for real.
Bay DemoBay();

// Reads a bay description; throws std::runtime_error with a readable reason.
//
//   { "realTime": false, "startTime": 1767225600, "recordTrace": true, "maxSegmentSectors": 64,
//     "rights": { "elevationType": "limited", ... },  // see from_json in sim_rights.h
//     "disks": [
//       { "disk": 1, "kind": "korvalith",            // or "foreign"; unlisted disks are absent
//         "identification": "first",                 // "second", "other" or 32 hex digits
//         "oemId": 10, "customerId": 2, "configId": "K2100A02",
//         "model": "...", "serial": "...", "firmware": "K21R0100", "sectors": 1000215216,
//         "sct": { "busy": 3, "then": "ready", "status": 16, "formatVersion": 3 },  // then: ready|status|readFails
//         "smart": "answers",                        // aborts | noAnswer
//         "acceptAnyImage": false,
//         "faults": { "openFails": true, "openError": 5,
//                     "failRequests": [ { "request": 7, "error": 1117 } ],
//                     "vanishAfter": 20, "abortSegment": 2, "rejectImages": true } } ] }
//
// Every key is optional; a disk's fields default to those of KorvalithDrive / ForeignDisk.
// Unknown keys are refused, and so is a number that is not a whole number in its field's range
// (the disk number 0..31; the others the range of their type).
Bay ParseBay(const std::string& jsonText);
Bay LoadBayFile(const std::string& path);

// One pass-through request as the library sent it, and how the disk answered.
struct Request {
    int disk = -1;
    std::uint32_t ioctl = 0;
    kvplat::AtaPassThroughEx header{};   // as sent
    std::uint32_t inLength = 0;
    std::uint32_t outLength = 0;
    std::vector<std::uint8_t> data;      // data-out bytes as sent (empty otherwise)
    bool completed = false;              // DeviceIoControl succeeded
    std::uint32_t error = 0;             // its Windows error when it failed
    std::uint8_t errorRegister = 0;      // returned registers when it completed
    std::uint8_t statusRegister = 0;
    std::uint64_t atMs = 0;              // virtual time

    std::uint8_t feature() const { return header.CurrentTaskFile[0]; }
    std::uint8_t sectorCount() const { return header.CurrentTaskFile[1]; }
    std::uint8_t lbaLow() const { return header.CurrentTaskFile[2]; }
    std::uint8_t lbaMid() const { return header.CurrentTaskFile[3]; }
    std::uint8_t lbaHigh() const { return header.CurrentTaskFile[4]; }
    std::uint8_t command() const { return header.CurrentTaskFile[6]; }
};

// Every call the library made on the platform, in order.
struct Call {
    enum class Kind { CreateFile, DeviceIoControl, CancelIo, CloseHandle, SetErrorMode, Sleep };
    Kind kind{};
    int disk = -1;                                 // the disk the call concerned, when known
    kvplat::Handle handle = kvplat::kInvalidHandle; // CreateFile: the result; others: the argument
    std::string path;                              // CreateFile
    std::uint32_t access = 0, share = 0, disposition = 0, flags = 0;  // CreateFile
    std::uint32_t value = 0;                       // SetErrorMode: mode; Sleep: milliseconds;
                                                   // DeviceIoControl: the ioctl code
    bool ok = true;                                // the call's success
};

class SimulatedPlatform : public kvplat::Platform {
public:
    SimulatedPlatform();  // an empty bay
    explicit SimulatedPlatform(Bay bay);
    ~SimulatedPlatform() override;

    // ---- kvplat::Platform ---------------------------------------------------------------
    kvplat::Handle CreateFileA(const char* path, std::uint32_t desiredAccess, std::uint32_t shareMode,
                               std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) override;
    bool DeviceIoControl(kvplat::Handle device, std::uint32_t ioControlCode, void* inBuffer,
                         std::uint32_t inBufferSize, void* outBuffer, std::uint32_t outBufferSize,
                         std::uint32_t* bytesReturned) override;
    std::uint32_t GetLastError() override;
    bool CancelIo(kvplat::Handle device) override;
    bool CloseHandle(kvplat::Handle device) override;
    std::uint32_t SetErrorMode(std::uint32_t mode) override;
    void Sleep(std::uint32_t milliseconds) override;
    std::int64_t Time() override;
    bool GetVersionExA(kvplat::OsVersionInfo* info) override;
    // Rights calls: answered by the bay's SimRights.
    bool OpenProcessToken(kvplat::Handle process, std::uint32_t desiredAccess, kvplat::Handle* token) override;
    bool GetTokenInformation(kvplat::Handle token, std::uint32_t infoClass, void* info, std::uint32_t length,
                             std::uint32_t* returnLength) override;
    bool DuplicateToken(kvplat::Handle token, std::uint32_t impersonationLevel, kvplat::Handle* duplicate) override;
    bool CloseTokenHandle(kvplat::Handle token) override;
    bool CreateWellKnownSid(std::uint32_t sidType, const void* domainSid, void* sid,
                            std::uint32_t* sidSize) override;
    bool AllocateAndInitializeSid(const kvplat::SidIdentifierAuthority* authority, std::uint8_t subAuthorityCount,
                                  std::uint32_t s0, std::uint32_t s1, std::uint32_t s2, std::uint32_t s3,
                                  std::uint32_t s4, std::uint32_t s5, std::uint32_t s6, std::uint32_t s7,
                                  void** sid) override;
    void* FreeSid(void* sid) override;
    bool CheckTokenMembership(kvplat::Handle token, const void* sid, std::int32_t* isMember) override;
    std::uint32_t GetModuleFileNameW(kvplat::Handle module, wchar_t* fileName, std::uint32_t size) override;
    kvplat::Handle GetActiveWindow() override;
    bool ShellExecuteExW(kvplat::ShellExecuteInfoW* info) override;

    // ---- Test API -----------------------------------------------------------------------
    std::vector<Request> Requests() const;           // every pass-through request, in order
    std::vector<Request> RequestsTo(int disk) const; // those sent to one disk
    std::vector<Call> Calls() const;                 // every platform call, in order
    SimRights& Rights();                             // the rights answers and what they recorded
    void ClearTrace();                               // forget requests and calls
    std::uint64_t SleptMs() const;                   // virtual time slept so far
    std::vector<std::uint32_t> Sleeps() const;       // each Sleep's milliseconds, in order
    int OpenHandles() const;                         // handles opened and not closed yet
    std::string Firmware(int disk) const;            // revision the disk reports now
    std::vector<std::uint8_t> ReceivedImage(int disk) const;  // bytes of the download in progress / last completed
    Disk DiskAt(int disk) const;                     // the disk's description as it stands now
    // Replaces a disk while running (plug in, pull out, change its faults); the disk starts
    // afresh: no download in progress, its request count from 0.
    void SetDisk(int disk, const Disk& description);
    // Called after every platform call has been recorded, on the calling thread, outside the
    // bay's lock (a test may block a worker here, or set a stop flag). Null to remove.
    void SetCallHook(std::function<void(const Call&)> hook);

private:
    struct State;
    std::unique_ptr<State> s_;
};

// Installs a platform as kvplat::Current() for the lifetime of the object, then restores the
// one before.
class ScopedPlatform {
public:
    explicit ScopedPlatform(kvplat::Platform& platform) : previous_(kvplat::Install(&platform)) {}
    ~ScopedPlatform() { kvplat::Install(previous_); }
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

private:
    kvplat::Platform* previous_;
};

}  // namespace kvsim
