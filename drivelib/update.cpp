#include "update.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "ata.h"
#include "diag.h"
#include "download.h"
#include "drive.h"
#include "errortable.h"
#include "fileutil.h"
#include "package.h"

namespace {

constexpr std::size_t kMessageSize = 8192;
constexpr std::size_t kFileNameSize = 1024;

bool EndsWith(const char* text, const char* end) {
    const std::size_t textLength = std::strlen(text);
    const std::size_t endLength = std::strlen(end);
    return textLength >= endLength && std::memcmp(text + textLength - endLength, end, endLength) == 0;
}

enum class FirmwareSource { RawImage, Package, Neither };

// A firmware file's kind comes from its own name: a folder named like the other kind (say
// "pkgs.vic_old") must not turn a package into a raw image whose bytes would go to the drive.
FirmwareSource SourceOf(const char* path) {
    const char* name = FileNameInPath(path);
    if (EndsWith(name, ".vic") || EndsWith(name, ".VIC")) return FirmwareSource::RawImage;
    if (EndsWith(name, ".ffp") || EndsWith(name, ".FFP")) return FirmwareSource::Package;
    return FirmwareSource::Neither;
}

// An ATA string field of a record as text, without the blanks that pad it.
std::string_view Trimmed(const char* field, std::size_t size) {
    std::string_view text(field, strnlen(field, size));
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Whether the drive that answers at the record's place now is the drive the record lists: its
// serial number and model, cleaned as discovery cleans them, read with one IDENTIFY DEVICE. A
// drive swapped into that place since the scan, or one that no longer answers, is not.
bool IsTheListedDrive(KV_SATA* sata, const KV_DriveInfo& listed) {
    std::uint8_t identify[512];
    if (Identify(sata, identify) != 0) return false;
    KV_DriveInfo now;
    std::memset(&now, 0, sizeof now);
    FillFromIdentify(&now, identify);
    return Trimmed(now.SerialNo, sizeof now.SerialNo) == Trimmed(listed.SerialNo, sizeof listed.SerialNo) &&
           Trimmed(now.ModelNo, sizeof now.ModelNo) == Trimmed(listed.ModelNo, sizeof listed.ModelNo);
}

// Low 32 bits of an address, as the diagnostic banners show them.
int AddressBits(const void* p) { return static_cast<int>(reinterpret_cast<std::uintptr_t>(p)); }

}  // namespace

std::uint32_t KV_UpdateFlashware(const KV_DriveInfo* TargetDrive, char** message, const char* path) {
    char* text = new char[kMessageSize]();
    *message = text;
    if (path == nullptr) path = "";

    // The image of a drive is named after its configuration, OEM and customer IDs.
    char fileName[kFileNameSize] = {};
    std::snprintf(fileName, sizeof fileName, "%.*s.%d.%d.vic",
                  static_cast<int>(strnlen(TargetDrive->ConfigId, sizeof TargetDrive->ConfigId)),
                  TargetDrive->ConfigId, static_cast<int>(TargetDrive->OemId),
                  static_cast<int>(TargetDrive->CustomerId));

    if (KV_DebugFlags & KV_DEBUG_DRIVE) {
        KV_PrintTildes(74);
        std::printf(" KV_UpdateFlashware:\n");
        KV_PrintTildes(74);
        std::printf(" Actual Flashware Filename: %s\n", fileName);
        std::printf("               File To Use: %s\n", path);
        KV_PrintTildes(74);
    }

    std::uint8_t* raw = nullptr;
    std::uint32_t length = 0;
    std::unique_ptr<std::uint8_t[]> image;
    const FirmwareSource source = SourceOf(path);
    if (source == FirmwareSource::RawImage) {
        ReadFileWithRetry(path, &raw, &length);
        image.reset(raw);
    } else if (source == FirmwareSource::Package) {
        try {
            auto reader = std::make_unique<KV_Internal_PackageManager>();
            reader->OpenExisting(path);
            // Only the length counts: 0 means the package holds no usable image for the drive.
            reader->GetFileEntryByName(fileName, &raw, &length);
            image.reset(raw);
        } catch (const KV_Exception& e) {
            std::snprintf(text, kMessageSize, "FATAL_ERROR: %s ", e.Message);
            return KV_PACKAGE_INVALID_ERROR;
        }
    } else {
        std::snprintf(text, kMessageSize,
                      "The specified firmware file: %s is niether a Field Update Firmware Package (*.FFP) or VIC "
                      "file (*.vic).  Please correct this and try again....\n",
                      path);
        return KV_PACKAGE_INVALID_ERROR;
    }

    if (length == 0) {
        if (source == FirmwareSource::Package) {
            std::snprintf(text, kMessageSize,
                          "The specified firmware package file: %s does not contain a firmware file for the selected "
                          "drive...\n",
                          path);
        } else {
            std::snprintf(text, kMessageSize, "The specified firmware file: %s contains no data!\n", path);
        }
        return KV_PACKAGE_INVALID_ERROR;
    }

    if (KV_DebugFlags & KV_DEBUG_DRIVE) {
        KV_PrintTildes(74);
        std::printf(" KV_UpdateFlashware:\n");
        KV_PrintTildes(74);
        std::printf(" TargetDrive->DriveLabel: %s\n", TargetDrive->DriveLabel);
        std::printf("                  Buffer: %d\n", AddressBits(image.get()));
        std::printf("           Buffer Length: %d\n", static_cast<int>(length));
        KV_PrintTildes(74);
    }

    char label[sizeof TargetDrive->DriveLabel + 1] = {};
    std::memcpy(label, TargetDrive->DriveLabel, sizeof TargetDrive->DriveLabel);
    KV_DriveIO drive(label);
    // The drive at that place may have been changed since the scan; only the drive listed gets its
    // firmware. A record without a serial number (its drive's IDENTIFY failed during the scan)
    // leaves nothing to compare.
    const std::string_view listedSerial = Trimmed(TargetDrive->SerialNo, sizeof TargetDrive->SerialNo);
    if (!listedSerial.empty() && !IsTheListedDrive(drive.Sata, *TargetDrive)) {
        const std::string_view listedModel = Trimmed(TargetDrive->ModelNo, sizeof TargetDrive->ModelNo);
        std::snprintf(text, kMessageSize,
                      "FATAL_ERROR: The drive at %s is not the drive listed as %.*s, serial number %.*s: it was "
                      "changed or removed since the last scan. Click \"Rescan For Drives\" and try again. ",
                      label, static_cast<int>(listedModel.size()), listedModel.data(),
                      static_cast<int>(listedSerial.size()), listedSerial.data());
        return KV_SATA_DEVICE_NOT_PRESENT_ERROR;
    }
    const std::uint32_t code = Feature3_DownloadMicroCode(drive.Sata, image.get(), length);
    if (code != 0) {
        std::snprintf(text, kMessageSize, "FATAL_ERROR: Firmware download failed with error: %s. ",
                      GetErrorCodeText(code, drive.Sata->DetailText));
    } else {
        std::snprintf(text, kMessageSize, "Firmware download process completed successfully...");
    }
    return code;
}
