/*
 * Simulates a bay of ATA disks behind the platform interface, along with the rights calls, so that
 * drive code can be run without hardware. CreateFileA maps a physical-drive path to a bay slot and
 * hands out a handle. DeviceIoControl checks an ATA pass-through block, finds where its data sit
 * and passes the command to Execute, which answers IDENTIFY, SMART (the SCT log exchange and the
 * diagnostic block) and DOWNLOAD MICROCODE from that slot's DiskState. Every call locks the one
 * State mutex, and rights calls are forwarded to SimRights under it. Device and clock calls record
 * a Call, plus a Request for pass-through, when tracing is on, and run the test hook after the
 * lock is released. Time is virtual: Sleep advances a counter and waits for real only in real-time
 * mode.
 */
#include "sim/sim_bay.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "diag.h"

namespace kvsim {
namespace {

// Kept per thread, like the system's last-error value: a thread reads only the error of its own
// last failing call.
thread_local std::uint32_t t_lastError = 0;

constexpr std::uint32_t kErrorInvalidFunction = 1;
// Handles are handed out upward from this value, one per successful open, and never reused within
// one platform.
constexpr kvplat::Handle kFirstHandle = 0x1000;

constexpr std::uint8_t kStatusOk = 0x50;     // DRDY | DSC
constexpr std::uint8_t kStatusAbort = 0x51;  // DRDY | DSC | ERR
constexpr std::uint8_t kErrorAbort = 0x04;   // ABRT

// Parses "\\.\PHYSICALDRIVE<n>" with n in 0..31 written without leading zeros.
int DiskNumberOf(const char* path) {
    static constexpr char kPrefix[] = "\\\\.\\PHYSICALDRIVE";
    // sizeof kPrefix - 1 leaves out the terminating NUL, so only the prefix itself is compared and
    // the digits that follow are left for the loop.
    if (path == nullptr || std::strncmp(path, kPrefix, sizeof kPrefix - 1) != 0) return -1;
    const char* p = path + sizeof kPrefix - 1;
    // The first character after the prefix must be a digit, and a leading '0' passes only as the
    // whole number: "...PHYSICALDRIVE0" gives 0, "...PHYSICALDRIVE07" and a bare prefix give -1.
    if (*p < '0' || *p > '9' || (p[0] == '0' && p[1] != '\0')) return -1;
    int n = 0;
    for (; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return -1;
        n = n * 10 + (*p - '0');
        // The bound is checked after each digit, so a long digit string is rejected before n can
        // overflow. With the 0..31 range, "31" passes and "32" returns -1.
        if (n >= kBaySize) return -1;
    }
    return n;
}

// ATA identify strings hold two characters per 16-bit word, first character in the high byte.
// Because words are little-endian, each pair is swapped in memory: "AB" is stored as 'B','A'. Text
// is cut or space-padded to chars, which is even at each call here (20, 8, 40).
void PutAtaString(std::uint8_t* block, int firstWord, int chars, const std::string& text) {
    std::string padded = text.substr(0, static_cast<std::size_t>(chars));
    padded.resize(static_cast<std::size_t>(chars), ' ');
    for (int i = 0; i < chars; i += 2) {
        block[firstWord * 2 + i] = static_cast<std::uint8_t>(padded[static_cast<std::size_t>(i) + 1]);
        block[firstWord * 2 + i + 1] = static_cast<std::uint8_t>(padded[static_cast<std::size_t>(i)]);
    }
}

// Writes the low byte first: 0x0200 in two bytes becomes 00 02.
void PutLe(std::uint8_t* p, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// which == 1 selects the second table entry and any other value the first. The whole value is
// copied byte for byte.
IdentificationValue KnownIdentification(int which) {
    IdentificationValue v{};
    std::memcpy(v.data(), KV_DriveIdentificationValues[which == 1 ? 1 : 0], v.size());
    return v;
}

IdentificationValue ForeignIdentification() {
    return {'G', 'E', 'N', 'E', 'R', 'I', 'C', '-', 'D', 'I', 'A', 'G', 0x00, 0x01, 0x02, 0x03};
}

// A drive of the kind Download accepts, with fixed identity fields. Its sector count, 500118192,
// exceeds the 28-bit limit, so IDENTIFY reports 0x0FFFFFFF in words 60-61 and the full count in
// words 100-103.
Disk KorvalithDrive(int which) {
    Disk d;
    d.kind = DiskKind::Korvalith;
    d.identification = KnownIdentification(which);
    d.oemId = 10;
    d.customerId = 1;
    d.configId = "K2100A01";
    d.serial = "KV21SIM00000001";
    d.firmware = "K21R0100";
    d.model = "KVL-2100 SATA SSD 256GB";
    d.sectors = 500118192;
    return d;
}

// Download aborts every segment for a Foreign disk. Only its SMART behaviour is chosen by the
// caller.
Disk ForeignDisk(SmartAnswer smart) {
    Disk d;
    d.kind = DiskKind::Foreign;
    d.identification = ForeignIdentification();
    d.oemId = 77;
    d.customerId = 77;
    d.configId = "OTHER001";
    d.serial = "SIMHDD0000001";
    d.firmware = "HD01.000";
    d.model = "SIMULATED HARD DISK 1TB";
    d.sectors = 1953525168;
    d.smart = smart;
    return d;
}

// ---- State --------------------------------------------------------------------------------

struct DiskState {
    // The simulation's own copy, which it changes: a completed download rewrites firmware here.
    Disk disk;
    std::uint32_t requests = 0;   // pass-through requests so far
    bool vanished = false;
    // SCT exchange.
    std::uint32_t statusReads = 0;   // since the last SCT request
    // Action and function codes of the last SCT request, echoed in every later status block.
    std::uint16_t sctAction = 0;
    std::uint16_t sctFunction = 0;
    bool sctRequested = false;       // an SCT request has arrived
    bool sctReady = false;           // and a status read has answered it ready
    // Download.
    std::uint32_t segments = 0;      // DOWNLOAD MICROCODE segments so far
    bool downloading = false;        // a valid image is arriving
    // The offset, in sectors, that the next segment must carry to be taken.
    std::uint32_t nextSector = 0;
    // Header read from the offset-0 segment; an invalid one is kept only when the disk accepts any
    // image.
    FirmwareHeader image;
    // Bytes of every accepted segment since the last offset-0 segment. DropDownload leaves them in
    // place, so ReceivedImage still shows what arrived before an abort.
    std::vector<std::uint8_t> received;
};

struct SimulatedPlatform::State {
    // Mutable so that the const test accessors can lock it too.
    mutable std::mutex mutex;
    bool realTime = false;
    std::uint32_t maxSegmentSectors = 64;
    bool recordTrace = true;
    std::int64_t startTime = 0;
    std::array<DiskState, kBaySize> disks;
    // Maps each open handle to its bay slot; several handles may name the same slot.
    std::map<kvplat::Handle, int> handles;
    kvplat::Handle nextHandle = kFirstHandle;
    std::uint32_t errorMode = 0;
    // Total milliseconds passed to Sleep; the virtual clock that Time and Request::atMs read.
    std::uint64_t virtualMs = 0;
    std::vector<Request> requests;
    std::vector<Call> calls;
    std::function<void(const Call&)> hook;
    SimRights rights;

    // Records a call; returns the hook to run once the lock is released.
    std::function<void(const Call&)> Record(const Call& call) {
        if (recordTrace) calls.push_back(call);
        return hook;
    }

    // CancelIo and CloseHandle: both need an open handle; CloseHandle then forgets it.
    bool HandleCall(Call::Kind kind, kvplat::Handle device);
};

// Only CloseHandle erases the handle, so it stays valid after CancelIo. An unknown handle fails
// with the invalid-handle error, and call.disk is then left as Call's default.
bool SimulatedPlatform::State::HandleCall(Call::Kind kind, kvplat::Handle device) {
    Call call;
    call.kind = kind;
    call.handle = device;
    std::function<void(const Call&)> hookToRun;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = handles.find(device);
        call.ok = found != handles.end();
        if (call.ok) {
            call.disk = found->second;
            if (kind == Call::Kind::CloseHandle) handles.erase(found);
        } else {
            t_lastError = kvplat::kErrorInvalidHandle;
        }
        hookToRun = Record(call);
    }
    if (hookToRun) hookToRun(call);
    return call.ok;
}

namespace {

// Outcome of one ATA command. Either the call fails with failError, or it completes with status
// and error registers and, for data-in, the bytes to return.
struct Answer {
    std::uint8_t status = kStatusOk;
    std::uint8_t error = 0;
    std::vector<std::uint8_t> dataIn;  // bytes returned for a data-in request
    bool fail = false;                 // the request itself fails
    std::uint32_t failError = 0;
};

// The command completes, so DeviceIoControl succeeds, but the status carries ERR and the error
// register ABRT: how the drive refuses a command.
Answer Abort() {
    Answer a;
    a.status = kStatusAbort;
    a.error = kErrorAbort;
    return a;
}

Answer FailRequest(std::uint32_t error) {
    Answer a;
    a.fail = true;
    a.failError = error;
    return a;
}

// Word offsets: serial at word 10 (20 characters), firmware at 23 (8), model at 27 (40).
std::vector<std::uint8_t> IdentifyData(const Disk& d) {
    std::vector<std::uint8_t> b(512, 0);
    PutLe(&b[0], 0x0040, 2);                  // fixed device
    PutAtaString(b.data(), 10, 20, d.serial);
    PutAtaString(b.data(), 23, 8, d.firmware);
    PutAtaString(b.data(), 27, 40, d.model);
    PutLe(&b[49 * 2], 0x0200, 2);             // LBA supported
    // Words 60-61 hold the 28-bit count, capped: 500118192 becomes 0x0FFFFFFF.
    PutLe(&b[60 * 2], d.sectors > 0x0FFFFFFF ? 0x0FFFFFFF : d.sectors, 4);
    PutLe(&b[83 * 2], 0x4400, 2);             // 48-bit addressing supported
    PutLe(&b[86 * 2], 0x0400, 2);             // 48-bit addressing enabled
    // Words 100-103 hold the 48-bit count, masked to 48 bits.
    PutLe(&b[100 * 2], d.sectors & 0xFFFFFFFFFFFFull, 8);
    PutLe(&b[217 * 2], 0x0001, 2);            // non-rotating medium
    // Integrity word: signature A5h and a checksum that makes all 512 bytes sum to zero.
    b[510] = 0xA5;
    // Sums bytes 0..510, signature included. If the sum is 0x37, b[511] = 0xC9 and the total is
    // 0x100, i.e. 0 in a byte. A sum of 0 gives 0x100, which becomes 0 in the uint8_t.
    std::uint8_t sum = 0;
    for (int i = 0; i < 511; ++i) sum = static_cast<std::uint8_t>(sum + b[static_cast<std::size_t>(i)]);
    b[511] = static_cast<std::uint8_t>(0x100 - sum);
    return b;
}

// Status block layout used here: format version at byte 0, SCT version at 2, device state at 10,
// extended status at 14, action at 16, function at 18. Busy answers report extended status 0xFFFF.
// A ready answer reports the configured value only when the disk's 'then' is Status, otherwise 0.
std::vector<std::uint8_t> SctStatusBlock(const DiskState& s, bool busy) {
    std::vector<std::uint8_t> b(512, 0);
    PutLe(&b[0], s.disk.sct.formatVersion, 2);
    PutLe(&b[2], 0, 2);  // SCT version
    b[10] = busy ? 1 : 0;  // device state: busy with an SCT command
    std::uint16_t extended = 0;
    if (busy) {
        extended = 0xFFFF;
    } else if (s.disk.sct.then == SctBehaviour::Then::Status) {
        extended = s.disk.sct.extendedStatus;
    }
    PutLe(&b[14], extended, 2);
    PutLe(&b[16], s.sctAction, 2);
    PutLe(&b[18], s.sctFunction, 2);
    return b;
}

// The SCT status that says the diagnostic request has been carried out: format version 3,
// SCT version 0, device state 0, extended status 0, action code 0xC000, function code 0.
bool IsReadyAnswer(const std::vector<std::uint8_t>& b) {
    // For a ready answer, the disk's format version must be 3 and the last request must have been
    // action 0xC000, function 0. Any other request, format version or non-zero extended status
    // never reads ready.
    return Le16(&b[0]) == 3 && Le16(&b[2]) == 0 && b[10] == 0 && Le16(&b[14]) == 0 && Le16(&b[16]) == 0xC000 &&
           Le16(&b[18]) == 0;
}

// The config id is copied without a terminator, at most 8 bytes. A shorter id leaves the rest of
// its field as zeros.
std::vector<std::uint8_t> DiagnosticBlock(const Disk& d) {
    std::vector<std::uint8_t> b(512, 0);
    PutLe(&b[kKvDiagOemIdOffset], d.oemId, 4);
    PutLe(&b[kKvDiagCustomerIdOffset], d.customerId, 4);
    std::memcpy(&b[kKvDiagConfigIdOffset], d.configId.data(), d.configId.size() < 8 ? d.configId.size() : 8);
    std::memcpy(&b[kKvDiagIdentificationOffset], d.identification.data(), d.identification.size());
    return b;
}

Answer Smart(DiskState& s, const Request& r, bool dataIn, bool dataOut, const std::uint8_t* written) {
    // LBA mid/high 4Fh/C2h is the SMART signature. Without it the command aborts before any disk
    // behaviour is consulted.
    if (r.lbaMid() != 0x4F || r.lbaHigh() != 0xC2) return Abort();
    // NoAnswer makes the call itself fail, unlike Aborts, which completes with an error status.
    if (s.disk.smart == SmartAnswer::NoAnswer) return FailRequest(kvplat::kErrorIoDevice);
    if (s.disk.smart == SmartAnswer::Aborts) return Abort();
    const std::uint32_t length = r.header.DataTransferLength;
    // Each SMART log transfer here is exactly one 512-byte sector.
    if (r.sectorCount() != 1 || length != 512) return Abort();

    if (r.feature() == 0xD6 && r.lbaLow() == 0xE0 && dataOut) {  // WRITE LOG E0h: the SCT request
        s.sctAction = Le16(written);
        s.sctFunction = Le16(written + 2);
        // A new request restarts the busy count and clears readiness, so a diagnostic block can be
        // read only after this request has read ready.
        s.statusReads = 0;
        s.sctRequested = true;
        s.sctReady = false;
        return {};
    }
    if (r.feature() == 0xD5 && r.lbaLow() == 0xE0 && dataIn) {  // READ LOG E0h: SCT status
        ++s.statusReads;
        // With busyAnswers 2, reads 1 and 2 answer busy and read 3 gives the final answer.
        const bool busy = s.statusReads <= s.disk.sct.busyAnswers;
        // ReadFails takes effect only once the busy answers are used up.
        if (!busy && s.disk.sct.then == SctBehaviour::Then::ReadFails) return FailRequest(kvplat::kErrorIoDevice);
        Answer a;
        a.dataIn = SctStatusBlock(s, busy);
        // The request has finished once an answer to it reads ready, however the disk came to
        // give that answer.
        if (s.sctRequested && IsReadyAnswer(a.dataIn)) s.sctReady = true;
        return a;
    }
    if (r.feature() == 0xD5 && r.lbaLow() == 0xE1 && dataIn) {  // READ LOG E1h: diagnostic block
        // sctReady stays true until the next WRITE LOG E0h, so the block can be read repeatedly
        // after one ready answer.
        if (!s.sctReady) return Abort();  // the answer of an SCT request that has not finished
        Answer a;
        a.dataIn = DiagnosticBlock(s.disk);
        return a;
    }
    return Abort();
}

// Leaves received and the segment count as they are; only offset 0 clears received.
void DropDownload(DiskState& s) {
    s.downloading = false;
    s.nextSector = 0;
    s.image = {};
}

Answer Download(DiskState& s, const Request& r, bool dataOut, const std::uint8_t* written,
                std::uint32_t maxSegmentSectors) {
    // Counted before any check, so abortSegment n aborts the n-th download command sent to this
    // disk, ill-formed ones included.
    ++s.segments;
    // Sector count is the low byte and LBA low the high byte: sector count 0x40 with LBA low 0
    // gives 64 sectors. The offset is built the same way from LBA mid and high, so LBA mid 0x40
    // gives sector 64.
    const std::uint32_t count = r.sectorCount() | (static_cast<std::uint32_t>(r.lbaLow()) << 8);
    const std::uint32_t offset = r.lbaMid() | (static_cast<std::uint32_t>(r.lbaHigh()) << 8);
    // Besides the kind and subcommand 03h, the transfer length must be exactly count sectors: 64
    // sectors need 32768 bytes.
    const bool wellFormed = s.disk.kind == DiskKind::Korvalith && r.feature() == 0x03 && dataOut && count != 0 &&
                            count <= maxSegmentSectors && r.header.DataTransferLength == count * 512;
    if (!wellFormed || s.segments == s.disk.abortSegment) {
        DropDownload(s);
        return Abort();
    }
    // Offset 0 always starts over, even in the middle of a download, and reads the header from
    // this first segment.
    if (offset == 0) {
        DropDownload(s);
        s.received.clear();
        s.image = ReadFirmwareHeader(written, count * 512);
        // rejectImages refuses every image; an image with an invalid header passes only with
        // acceptAnyImage.
        if (s.disk.rejectImages || (!s.image.valid && !s.disk.acceptAnyImage)) {
            DropDownload(s);
            return Abort();
        }
        if (!s.image.valid) s.image.length = UINT32_MAX;  // a headerless image is never complete
        s.downloading = true;
    } else if (!s.downloading || offset != s.nextSector) {
        DropDownload(s);
        return Abort();
    }
    const std::size_t before = s.received.size();
    s.received.insert(s.received.end(), written, written + std::size_t{count} * 512);
    s.nextSector = offset + count;
    // Subcommand 03h saves the image for immediate use: the segment that completes a valid
    // image applies it, and IDENTIFY reports the new revision from the next request on. Nothing
    // waits for a reset. Segments that go on in order after that are taken and change nothing.
    if (s.image.valid && before < s.image.length && s.received.size() >= s.image.length) {
        s.disk.firmware = s.image.revision;
    }
    return {};
}

Answer Execute(DiskState& s, const Request& r, bool dataIn, bool dataOut, const std::uint8_t* written,
               std::uint32_t maxSegmentSectors) {
    switch (r.command()) {
        // IDENTIFY DEVICE answers only when the request asks for data-in.
        case 0xEC: {
            if (!dataIn) return Abort();
            Answer a;
            a.dataIn = IdentifyData(s.disk);
            return a;
        }
        case 0xB0:
            return Smart(s, r, dataIn, dataOut, written);
        case 0x92:
        case 0x93:
            // Both DOWNLOAD MICROCODE forms (92h and 93h, DMA) go through the same segment logic.
            return Download(s, r, dataOut, written, maxSegmentSectors);
        // DEVICE RESET (0x08) goes here too: it is a command of packet devices only, so a SATA
        // drive answers it with ABORT, whatever its form, and changes nothing. The download in
        // progress and the SCT exchange carry on, and an image was applied (or not) by its last
        // segment.
        default:
            return Abort();
    }
}

}  // namespace

// ---- Platform -------------------------------------------------------------------------------

SimulatedPlatform::SimulatedPlatform(Bay bay) : s_(std::make_unique<State>()) {
    s_->realTime = bay.realTime;
    s_->maxSegmentSectors = bay.maxSegmentSectors;
    s_->recordTrace = bay.recordTrace;
    s_->startTime = bay.startTime;
    s_->rights = bay.rights;
    // Only the disk descriptions are copied; counters, SCT and download state start empty.
    for (int i = 0; i < kBaySize; ++i) s_->disks[static_cast<std::size_t>(i)].disk = bay.disks[static_cast<std::size_t>(i)];
}

// Defined here rather than as a default argument: an empty bay built at every call site made
// clang 14 leave the map constructor of Disk::failRequests undefined at link time.
SimulatedPlatform::SimulatedPlatform() : SimulatedPlatform(Bay{}) {}

// Defaulted here, where State is a complete type, as the unique_ptr member requires.
SimulatedPlatform::~SimulatedPlatform() = default;

kvplat::Handle SimulatedPlatform::CreateFileA(const char* path, std::uint32_t desiredAccess, std::uint32_t shareMode,
                                              std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) {
    Call call;
    call.kind = Call::Kind::CreateFile;
    call.path = path != nullptr ? path : "";
    call.access = desiredAccess;
    call.share = shareMode;
    call.disposition = creationDisposition;
    call.flags = flagsAndAttributes;
    std::function<void(const Call&)> hook;
    {
        std::lock_guard<std::mutex> lock(s_->mutex);
        // Checks run in order: unparsable path, absent or vanished disk, configured open failure,
        // then any disposition other than open-existing.
        const int n = DiskNumberOf(path);
        call.disk = n;
        std::uint32_t error = 0;
        if (n < 0) {
            error = kvplat::kErrorFileNotFound;
        } else {
            const DiskState& d = s_->disks[static_cast<std::size_t>(n)];
            if (d.disk.kind == DiskKind::Absent || d.vanished) {
                error = kvplat::kErrorFileNotFound;
            } else if (d.disk.openFails) {
                error = d.disk.openError;
            } else if (creationDisposition != kvplat::kOpenExisting) {
                error = kvplat::kErrorAccessDenied;
            }
        }
        if (error != 0) {
            t_lastError = error;
            call.ok = false;
        } else {
            call.handle = s_->nextHandle++;
            // Each successful open gets a new handle, even for a slot already open.
            s_->handles[call.handle] = n;
        }
        hook = s_->Record(call);
    }
    if (hook) hook(call);
    return call.handle;
}

bool SimulatedPlatform::DeviceIoControl(kvplat::Handle device, std::uint32_t ioControlCode, void* inBuffer,
                                        std::uint32_t inBufferSize, void* outBuffer, std::uint32_t outBufferSize,
                                        std::uint32_t* bytesReturned) {
    Call call;
    call.kind = Call::Kind::DeviceIoControl;
    call.handle = device;
    call.value = ioControlCode;
    std::function<void(const Call&)> hook;
    std::uint32_t error = 0;
    {
        std::lock_guard<std::mutex> lock(s_->mutex);
        const auto found = s_->handles.find(device);
        const bool direct = ioControlCode == kvplat::kIoctlAtaPassThroughDirect;
        constexpr std::uint32_t kHeader = kvplat::kAtaHeaderSize;
        // Handle, control code, then buffer checks. A call rejected here reaches no disk: no
        // request is counted and no Request recorded.
        if (found == s_->handles.end()) {
            error = kvplat::kErrorInvalidHandle;
        } else if (ioControlCode != kvplat::kIoctlAtaPassThrough && !direct) {
            error = kErrorInvalidFunction;
        } else if (inBuffer == nullptr || outBuffer == nullptr || inBufferSize < kHeader || outBufferSize < kHeader) {
            error = kvplat::kErrorInvalidParameter;
        }
        if (error != 0) {
            t_lastError = error;
            call.ok = false;
            call.disk = found != s_->handles.end() ? found->second : -1;
            hook = s_->Record(call);
        } else {
            const int n = found->second;
            call.disk = n;
            DiskState& disk = s_->disks[static_cast<std::size_t>(n)];
            Request r;
            r.disk = n;
            r.ioctl = ioControlCode;
            // The header always comes from inBuffer, whichever control code is used.
            std::memcpy(&r.header, inBuffer, kHeader);
            r.inLength = inBufferSize;
            r.outLength = outBufferSize;
            r.atMs = s_->virtualMs;

            const std::uint16_t flags = r.header.AtaFlags;
            const bool dataIn = (flags & kvplat::kAtaFlagsDataIn) != 0;
            const bool dataOut = (flags & kvplat::kAtaFlagsDataOut) != 0;
            const std::uint32_t length = r.header.DataTransferLength;
            // Where the data sit: after the header in the block (buffered), or at the address
            // the header carries (direct).
            std::uint8_t* inData = nullptr;
            std::uint8_t* outData = nullptr;
            // The header must state its own size, and a request may not move data both ways.
            bool valid = r.header.Length == kHeader && !(dataIn && dataOut);
            if (valid && direct) {
                // In direct mode DataBufferOffset holds an address, and in and out data share it.
                inData = outData = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(r.header.DataBufferOffset));
                valid = length == 0 || inData != nullptr;
            } else if (valid) {
                const std::uint64_t offset = r.header.DataBufferOffset;
                // In buffered mode the data follow the header in the same block and must fit the
                // buffer for their direction: header size h, offset h and 512 data-out bytes need
                // inBufferSize of at least h + 512.
                valid = offset >= kHeader;
                if (valid && dataOut) valid = offset + length <= inBufferSize;
                if (valid && dataIn) valid = offset + length <= outBufferSize;
                if (valid) {
                    inData = static_cast<std::uint8_t*>(inBuffer) + offset;
                    outData = static_cast<std::uint8_t*>(outBuffer) + offset;
                }
            }
            // The written bytes are copied into the Request before execution, so the trace keeps
            // what was sent.
            if (valid && dataOut && length != 0) r.data.assign(inData, inData + length);

            // Even invalid requests are counted, so request ordinals include them.
            ++disk.requests;
            Answer answer;
            if (!valid) {
                answer = FailRequest(kvplat::kErrorInvalidParameter);
            } else if (disk.vanished || disk.disk.kind == DiskKind::Absent) {
                // Gone since the handle was opened.
                answer = FailRequest(kvplat::kErrorNoSuchDevice);
            } else if (auto f = disk.disk.failRequests.find(disk.requests); f != disk.disk.failRequests.end()) {
                answer = FailRequest(f->second);
            } else {
                // Gives Execute a pointer to zeros when no data were written.
                static const std::uint8_t kNoData[kvplat::kAtaHeaderSize] = {};
                answer = Execute(disk, r, dataIn, dataOut, dataOut && length != 0 ? r.data.data() : kNoData,
                                 s_->maxSegmentSectors);
            }
            // Checked after the answer, so the request that reaches vanishAfter is still served
            // and the next ones fail with no-such-device.
            if (disk.disk.vanishAfter != 0 && disk.requests >= disk.disk.vanishAfter) disk.vanished = true;

            if (answer.fail) {
                error = answer.failError;
                t_lastError = error;
                r.completed = false;
                r.error = error;
                call.ok = false;
            } else {
                // Echoes the header into the output. The task-file registers are then overwritten:
                // register 0 carries the error, register 6 the status.
                if (outBuffer != inBuffer) std::memcpy(outBuffer, inBuffer, kHeader);
                auto* out = static_cast<kvplat::AtaPassThroughEx*>(outBuffer);
                if (dataIn && !answer.dataIn.empty()) {
                    // Never copies more than the request's transfer length.
                    std::memcpy(outData, answer.dataIn.data(), std::min<std::size_t>(length, answer.dataIn.size()));
                }
                out->CurrentTaskFile[0] = answer.error;
                out->CurrentTaskFile[6] = answer.status;
                // Reports the whole output buffer as returned, whatever the data length.
                if (bytesReturned != nullptr) *bytesReturned = outBufferSize;
                r.completed = true;
                r.errorRegister = answer.error;
                r.statusRegister = answer.status;
            }
            if (s_->recordTrace) s_->requests.push_back(std::move(r));
            hook = s_->Record(call);
        }
    }
    if (hook) hook(call);
    return error == 0;
}

std::uint32_t SimulatedPlatform::GetLastError() { return t_lastError; }

bool SimulatedPlatform::CancelIo(kvplat::Handle device) { return s_->HandleCall(Call::Kind::CancelIo, device); }

bool SimulatedPlatform::CloseHandle(kvplat::Handle device) { return s_->HandleCall(Call::Kind::CloseHandle, device); }

// Returns the previous mode; the first call returns 0.
std::uint32_t SimulatedPlatform::SetErrorMode(std::uint32_t mode) {
    Call call;
    call.kind = Call::Kind::SetErrorMode;
    call.value = mode;
    std::function<void(const Call&)> hook;
    std::uint32_t previous = 0;
    {
        std::lock_guard<std::mutex> lock(s_->mutex);
        previous = s_->errorMode;
        s_->errorMode = mode;
        hook = s_->Record(call);
    }
    if (hook) hook(call);
    return previous;
}

void SimulatedPlatform::Sleep(std::uint32_t milliseconds) {
    Call call;
    call.kind = Call::Kind::Sleep;
    call.value = milliseconds;
    std::function<void(const Call&)> hook;
    bool realTime = false;
    {
        std::lock_guard<std::mutex> lock(s_->mutex);
        // The virtual clock advances in both modes. A real-time wait happens outside the lock, so
        // other threads are not held up.
        s_->virtualMs += milliseconds;
        realTime = s_->realTime;
        hook = s_->Record(call);
    }
    if (realTime) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    if (hook) hook(call);
}

std::int64_t SimulatedPlatform::Time() {
    std::lock_guard<std::mutex> lock(s_->mutex);
    if (s_->realTime) return static_cast<std::int64_t>(std::time(nullptr));
    // Whole seconds of virtual time: 2500 ms slept adds 2 to startTime.
    return s_->startTime + static_cast<std::int64_t>(s_->virtualMs / 1000);
}

// Rights calls lock the same mutex and hand SimRights this thread's error slot, so GetLastError
// sees their failures.
bool SimulatedPlatform::GetVersionExA(kvplat::OsVersionInfo* info) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->rights.GetVersionExA(info, t_lastError);
}

bool SimulatedPlatform::OpenProcessToken(kvplat::Handle process, std::uint32_t desiredAccess, kvplat::Handle* token) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->rights.OpenProcessToken(process, desiredAccess, token, t_lastError);
}

bool SimulatedPlatform::GetTokenInformation(kvplat::Handle token, std::uint32_t infoClass, void* info,
                                            std::uint32_t length, std::uint32_t* returnLength) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->rights.GetTokenInformation(token, infoClass, info, length, returnLength, t_lastError);
}

bool SimulatedPlatform::DuplicateToken(kvplat::Handle token, std::uint32_t impersonationLevel,
                                       kvplat::Handle* duplicate) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->rights.DuplicateToken(token, impersonationLevel, duplicate, t_lastError);
}

bool SimulatedPlatform::CloseTokenHandle(kvplat::Handle token) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->rights.CloseTokenHandle(token, t_lastError);
}

bool SimulatedPlatform::CreateWellKnownSid(std::uint32_t sidType, const void* domainSid, void* sid,
                                           std::uint32_t* sidSize) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->rights.CreateWellKnownSid(sidType, domainSid, sid, sidSize, t_lastError);
}

bool SimulatedPlatform::AllocateAndInitializeSid(const kvplat::SidIdentifierAuthority* authority,
                                                 std::uint8_t subAuthorityCount, std::uint32_t s0, std::uint32_t s1,
                                                 std::uint32_t s2, std::uint32_t s3, std::uint32_t s4,
                                                 std::uint32_t s5, std::uint32_t s6, std::uint32_t s7, void** sid) {
    // Gathers the eight sub-authority values into one array for SimRights.
    const std::uint32_t subAuthorities[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->rights.AllocateAndInitializeSid(authority, subAuthorityCount, subAuthorities, sid, t_lastError);
}

void* SimulatedPlatform::FreeSid(void* sid) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->rights.FreeSid(sid);
}

bool SimulatedPlatform::CheckTokenMembership(kvplat::Handle token, const void* sid, std::int32_t* isMember) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->rights.CheckTokenMembership(token, sid, isMember, t_lastError);
}

std::uint32_t SimulatedPlatform::GetModuleFileNameW(kvplat::Handle module, wchar_t* fileName, std::uint32_t size) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->rights.GetModuleFileNameW(module, fileName, size, t_lastError);
}

kvplat::Handle SimulatedPlatform::GetActiveWindow() {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->rights.GetActiveWindow();
}

bool SimulatedPlatform::ShellExecuteExW(kvplat::ShellExecuteInfoW* info) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->rights.ShellExecuteExW(info, t_lastError);
}

// ---- Test API -------------------------------------------------------------------------------

std::vector<Request> SimulatedPlatform::Requests() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->requests;
}

std::vector<Request> SimulatedPlatform::RequestsTo(int disk) const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    std::vector<Request> out;
    for (const Request& r : s_->requests) {
        if (r.disk == disk) out.push_back(r);
    }
    return out;
}

// Returns the live object, not a copy, and takes no lock.
SimRights& SimulatedPlatform::Rights() { return s_->rights; }

std::vector<Call> SimulatedPlatform::Calls() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->calls;
}

// Clears only the trace; handles, virtual time and disk state are kept.
void SimulatedPlatform::ClearTrace() {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->requests.clear();
    s_->calls.clear();
}

std::uint64_t SimulatedPlatform::SleptMs() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->virtualMs;
}

// Built from the recorded calls, so it lists nothing when tracing is off and only sleeps since the
// last ClearTrace.
std::vector<std::uint32_t> SimulatedPlatform::Sleeps() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    std::vector<std::uint32_t> out;
    for (const Call& c : s_->calls) {
        if (c.kind == Call::Kind::Sleep) out.push_back(c.value);
    }
    return out;
}

int SimulatedPlatform::OpenHandles() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return static_cast<int>(s_->handles.size());
}

std::string SimulatedPlatform::Firmware(int disk) const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    // at() throws std::out_of_range for a slot outside the bay.
    return s_->disks.at(static_cast<std::size_t>(disk)).disk.firmware;
}

std::vector<std::uint8_t> SimulatedPlatform::ReceivedImage(int disk) const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->disks.at(static_cast<std::size_t>(disk)).received;
}

Disk SimulatedPlatform::DiskAt(int disk) const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->disks.at(static_cast<std::size_t>(disk)).disk;
}

// Replaces the whole slot state, resetting counters, SCT and download progress. Handles already
// open to this slot stay valid and now reach the new disk.
void SimulatedPlatform::SetDisk(int disk, const Disk& description) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    DiskState& d = s_->disks.at(static_cast<std::size_t>(disk));
    d = DiskState{};
    d.disk = description;
}

// Applies to calls recorded afterwards; a call that already copied the old hook still runs it.
void SimulatedPlatform::SetCallHook(std::function<void(const Call&)> hook) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->hook = std::move(hook);
}

}  // namespace kvsim
