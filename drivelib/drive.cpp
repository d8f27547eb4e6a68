/*
 * Builds the list of recognised drives by probing the physical drive paths 0 to 31 and reading
 * diagnostic and IDENTIFY DEVICE data from each drive that passes the signature check. KV_DriveIO
 * owns a copy of the device name and the KV_SATA sender that every drive command goes through. For
 * each drive the order is: probe open, signature check, diagnostic read, then identify. A record
 * is counted only after both reads have filled it.
 */
#include "drive.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "ata.h"
#include "diag.h"
#include "platform/platform.h"

KV_DriveIO::KV_DriveIO(const char* deviceName) {
    DeviceName = KV_CopyDeviceName(deviceName,
                                   {"KV_DriveIO:: 40 :: ERROR: Can not initialize the class, empty name supplied.",
                                    "KV_DriveIO:: 45 :: ERROR: Can not initialize the class, name too long supplied.",
                                    "KV_DriveIO:: 50 :: ERROR: Can not allocate memory."});
    // If the KV_SATA constructor throws, this object's destructor never runs, so the name copied
    // above is freed here before rethrowing.
    try {
        Sata = new KV_SATA(DeviceName);
    } catch (...) {
        delete[] DeviceName;
        DeviceName = nullptr;
        throw;
    }
}

KV_DriveIO::~KV_DriveIO() {
    delete[] DeviceName;
    delete Sata;
}

namespace {

// Reads four bytes as little-endian; bytes 01 02 03 04 give 0x04030201.
std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

void FillFromIdentify(KV_DriveInfo* info, const std::uint8_t* identify) {
    std::uint8_t text[512];
    // Each 16-bit word holds its first character in the high byte, so bytes 0x45 0x53 become "SE".
    for (int i = 0; i < 512; i += 2) {
        text[i] = identify[i + 1];
        text[i + 1] = identify[i];
    }
    for (std::uint8_t& b : text) {
        if (b != 0 && (b < 0x20 || b > 0x7E)) b = 0x20;
    }
    std::memcpy(info->SerialNo, text + 20, 20);
    std::memcpy(info->FwRevision, text + 46, 8);
    std::memcpy(info->ModelNo, text + 54, 40);
    std::uint64_t sectors = 0;
    // The sector count is bytes 200 to 207, least significant first; shifting right by 11 divides
    // by 2048 sectors per MB of 512-byte sectors, so 2,097,152 sectors give 1024.
    for (int i = 7; i >= 0; --i) sectors = (sectors << 8) | identify[200 + i];
    info->RawCapacityMB = sectors >> 11;
}

namespace {

void PrintRecord(const KV_DriveInfo& d) {
    std::printf("----------------------------------------\n");
    std::printf("           Label = %s\n", d.DriveLabel);
    std::printf("      Serial No. = %s\n", d.SerialNo);
    std::printf("     FW Revision = %s\n", d.FwRevision);
    std::printf("       Model No. = %s\n", d.ModelNo);
    std::printf("          OEM ID = %u\n", d.OemId);
    std::printf("     Customer ID = %u\n", d.CustomerId);
    std::printf("       CONFIG ID = %s\n", d.ConfigId);
    // Only the low 32 bits fit %u, so a larger capacity prints wrapped.
    std::printf(" MB Raw Capacity = %u\n", static_cast<unsigned>(d.RawCapacityMB & 0xFFFFFFFFu));
    std::printf("----------------------------------------\n");
}

}  // namespace

std::uint32_t KV_EnumerateDrives(KV_DriveDiscoveryList* list, const std::atomic<bool>* stopRequested) {
    // Zeroing sets Count to 0 and leaves every unfilled byte of the records zero.
    std::memset(list, 0, sizeof *list);
    ScopedStopFlag stopScope(stopRequested);
    kvplat::Platform& os = kvplat::Current();

    for (int n = 0; n < 32; ++n) {
        if (ScopedStopFlag::StopRequested()) break;
        char path[kKvDeviceNameSize] = {};
        std::snprintf(path, sizeof path, "\\\\.\\PHYSICALDRIVE%d", n);
        // Asks the platform not to show critical-error dialogs while a missing disk is opened.
        os.SetErrorMode(kvplat::kSemFailCriticalErrors);
        const kvplat::Handle probe =
            os.CreateFileA(path, kvplat::kGenericRead | kvplat::kGenericWrite,
                           kvplat::kFileShareRead | kvplat::kFileShareWrite, kvplat::kOpenExisting,
                           kvplat::kFileFlagNoBuffering);
        // The probe handle only tests that the disk opens; it is closed at once, and the accessor
        // works from the path.
        if (probe == kvplat::kInvalidHandle) continue;
        os.CancelIo(probe);
        os.CloseHandle(probe);

        auto drive = std::make_unique<KV_DriveIO>(path);
        if (KV_DebugFlags & KV_DEBUG_DRIVE) std::printf("Inspecting physical drive: %s\n", path);
        // On continue or break the unique_ptr deletes the accessor, which deletes its sender.
        if (CheckDriveSignature(drive->Sata) == 0) continue;
        if (ScopedStopFlag::StopRequested()) break;
        // The list has room for 15 records; further recognised drives are left out.
        if (list->Count >= KV_MAX_DISCOVERED_DRIVES) continue;

        std::uint8_t diag[512];
        GetDiagInfo(diag, drive->Sata);
        // A stop here leaves the slot at Count filled only in part, but it is not counted.
        if (ScopedStopFlag::StopRequested()) break;
        KV_DriveInfo& info = list->Drives[list->Count];
        // The final byte of the label keeps the zero written by the memset.
        std::memcpy(info.DriveLabel, path, sizeof info.DriveLabel - 1);
        info.OemId = Le32(diag + kKvDiagOemIdOffset);
        info.CustomerId = Le32(diag + kKvDiagCustomerIdOffset);
        std::memcpy(info.ConfigId, diag + kKvDiagConfigIdOffset, 8);

        std::uint8_t identify[512];
        Identify(drive->Sata, identify);
        FillFromIdentify(&info, identify);
        if (KV_DebugFlags & KV_DEBUG_DRIVE) PrintRecord(info);
        ++list->Count;
    }
    return 0;
}
