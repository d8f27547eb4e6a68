/*
 * Tests KV_UpdateFlashware against a simulated drive bay that holds one drive, at kDisk, whose IDs
 * match DriveRecord. The fixture builds the simulator from MakeBay, hands it to a ScopedPlatform
 * for the fixture's lifetime, and writes each firmware file into a temporary folder. Update runs
 * the update with stdout captured and returns the code and the message. Each test walks a table of
 * cases, mostly resetting the disk and its request trace between them. It checks the returned
 * code, the exact message, the simulated sleep time, the ATA requests that reached the drive and
 * the firmware revision left on it.
 */
#include "update.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bay_test_util.h"
#include "drive.h"
#include "errortable.h"
#include "package_writer.h"
#include "sim/sim_bay.h"
#include "temp_dir.h"
#include "sim/sim_image.h"

namespace {

namespace fs = std::filesystem;
using kvtest::Bytes;
using kvtest::PackageWriter;

// Disk 1 is also the number in the label DriveRecord builds, which shows up as PHYSICALDRIVE1 in
// the refusal message further down.
constexpr int kDisk = 1;
// A package entry must carry exactly this name, case included: the lowercase twin is skipped in
// the first test and refused in the second.
constexpr const char* kImageName = "ABCD1234.5.12.vic";  // the drive's configuration, OEM and customer IDs
constexpr const char* kSuccess = "Firmware download process completed successfully...";

// Builds the record a scan would give. It is zeroed first, so SerialNo stays empty, and an empty
// serial makes the update skip its IDENTIFY check, as the last part of
// OnlyTheDriveListedAtItsPlace shows.
KV_DriveInfo DriveRecord(int disk) {
    KV_DriveInfo info;
    std::memset(&info, 0, sizeof info);
    std::snprintf(info.DriveLabel, sizeof info.DriveLabel, "\\\\.\\PHYSICALDRIVE%d", disk);
    std::strcpy(info.ConfigId, "ABCD1234");
    info.OemId = 5;
    info.CustomerId = 12;
    return info;
}

class UpdateTest : public ::testing::Test {
protected:
    // sim_ is declared before use_, so it is fully built from MakeBay before use_ takes it;
    // swapping the two declarations would hand use_ an unbuilt simulator.
    UpdateTest() : sim_(MakeBay()), use_(sim_) {}

    // The drive's config, OEM and customer IDs equal DriveRecord's, which is what makes the update
    // look for kImageName. Tests also call this to get a fresh copy of the drive when resetting it
    // between cases.
    static kvsim::Bay MakeBay() {
        kvsim::Bay bay;
        bay.disks[kDisk] = kvsim::KorvalithDrive();
        bay.disks[kDisk].configId = "ABCD1234";
        bay.disks[kDisk].oemId = 5;
        bay.disks[kDisk].customerId = 12;
        return bay;
    }


    // Creates the parent folders first, so names with slashes such as
    // "pkgs.vic_old/DemoFirmware.FFP" land in subfolders of the temporary folder. Returns the full
    // path that is passed to the update.
    std::string Write(const std::string& name, const Bytes& bytes) {
        const fs::path path = dir_ / name;
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(kvtest::WriteBytes(path.string(), bytes));
        return path.string();
    }

    // Runs the update of the drive on disk kDisk; returns the code and fills `message`.
    std::uint32_t Update(const std::string& path, std::string* message, const KV_DriveInfo& drive = DriveRecord(kDisk)) {
        char* text = nullptr;
        std::uint32_t code = 0;
        // The call allocates the message; it is expected on failures as well as on success, and is
        // released below with delete[].
        CaptureStdout([&] { code = KV_UpdateFlashware(&drive, &text, path.c_str()); });
        EXPECT_NE(text, nullptr);
        if (text != nullptr) *message = text;
        delete[] text;
        return code;
    }

    // temp_ must come before dir_, which is initialised from its path.
    kvtest::TempDir temp_{"kv_update_test"};
    fs::path dir_ = temp_.path();
    kvsim::SimulatedPlatform sim_;
    kvsim::ScopedPlatform use_;
};

// Covers five accepted forms: a raw image with a lower or upper case extension, a plain package
// where a lowercase decoy entry comes first, an encrypted .DFP.FFP package, and a composite entry
// split across two entries.
TEST_F(UpdateTest, RawImagePlainAndEncryptedPackagesUpdateTheDrive) {
    const Bytes image = kvsim::MakeFirmwareImage("NEWREV01", 100000);
    // The decoy entry placed before the image checks that the matching entry is picked by name,
    // not by its position.
    Bytes encrypted = PackageWriter().Add("OTHER.1.1.vic", Bytes(600, 1)).Add(kImageName, image).Build();
    kvtest::EncryptPackage(encrypted);
    // A composite whose head is the image's first 512 bytes and whose link holds the rest.
    const Bytes rest(image.begin() + 512, image.end());
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"image.vic", image},
        {"image.VIC", image},
        {"pack.ffp", PackageWriter().Add("abcd1234.5.12.vic", Bytes(600, 2)).Add(kImageName, image).Build()},
        {"pack.DFP.FFP", encrypted},
        {"composite.ffp", PackageWriter()
                              .Add("body.bin", rest)
                              .AddComposite(kImageName, Bytes(image.begin(), image.begin() + 512), "body.bin")
                              .Build()},
    };
    for (const auto& c : cases) {
        // Each case starts from the factory drive, and the trace holds only this case's requests.
        sim_.SetDisk(kDisk, MakeBay().disks[kDisk]);
        sim_.ClearTrace();
        // SleptMs is cumulative over the test, so each case measures its own difference.
        const std::uint64_t sleptBefore = sim_.SleptMs();
        std::string message;
        EXPECT_EQ(Update(Write(c.name, c.bytes), &message), 0u) << c.name;
        EXPECT_EQ(message, kSuccess) << c.name;
        EXPECT_EQ(sim_.Firmware(kDisk), "NEWREV01") << c.name;
        EXPECT_EQ(sim_.SleptMs() - sleptBefore, 10000u) << c.name;  // the pause before the reset
        const auto requests = sim_.RequestsTo(kDisk);
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().command(), 0x08) << c.name;  // DEVICE RESET last
    }
}

// Every case here fails with the same code and leaves the drive untouched. Only the message and
// the simulated sleep tell the cases apart.
TEST_F(UpdateTest, FailuresBeforeTheDownload) {
    const Bytes image = kvsim::MakeFirmwareImage("NEWREV01", 4096);
    const std::string corrupted = [&] {
        Bytes b = PackageWriter().Add(kImageName, image).Build();
        // Flipping one bit of the last byte is enough for the package manager to call the package
        // corrupted.
        b.back() ^= 1;
        return Write("corrupted.ffp", b);
    }();
    const std::string otherVersion = Write("v2.ffp", PackageWriter().Version("2.0.1.11122010").Add(kImageName, image).Build());
    const std::string lowerCase = Write("lower.ffp", PackageWriter().Add("abcd1234.5.12.vic", image).Build());
    const std::string emptyEntry = Write("emptyentry.ffp", PackageWriter().Add(kImageName, {}).Build());
    const std::string oversized =
        Write("oversized.ffp", PackageWriter().Add("body", image).AddComposite(kImageName, {}, "body", 0xFFFFFFFFu).Build());
    const std::string emptyRaw = Write("empty.vic", {});
    const std::string encryptedNoFfp = Write("pack.DFP", Bytes(64, 0));
    const std::string missingRaw = (dir_ / "missing.vic").string();
    const std::string missingPackage = (dir_ / "missing.ffp").string();

    auto neither = [](const std::string& p) {
        return "The specified firmware file: " + p +
               " is niether a Field Update Firmware Package (*.FFP) or VIC file (*.vic).  Please correct this and try "
               "again....\n";
    };
    auto noData = [](const std::string& p) { return "The specified firmware file: " + p + " contains no data!\n"; };
    auto noFile = [](const std::string& p) {
        return "The specified firmware package file: " + p + " does not contain a firmware file for the selected "
               "drive...\n";
    };
    auto fatal = [](const std::string& text) { return "FATAL_ERROR: " + text + " "; };

    // Only the two missing files advance the simulated clock, by 61000 ms each; every other case
    // fails without waiting.
    const struct {
        std::string path;
        std::string message;
        std::uint64_t sleptMs;
    } cases[] = {
        {"C:\\fw\\image.Vic", neither("C:\\fw\\image.Vic"), 0},
        {"C:\\fw\\pack.Ffp", neither("C:\\fw\\pack.Ffp"), 0},
        {encryptedNoFfp, neither(encryptedNoFfp), 0},
        {missingRaw, noData(missingRaw), 61000},
        {emptyRaw, noData(emptyRaw), 0},
        {missingPackage,
         fatal("KV_PackageManager:: 123 :: ERROR: Can not initialize the class, invalid package name: '" +
               missingPackage + "' supplied."),
         61000},
        {corrupted,
         fatal("KV_PackageManager:: 153 :: ERROR: The package '" + corrupted +
               "' appears to be corrupted. The package manager can not proceed with this package."),
         0},
        {otherVersion,
         fatal("KV_PackageManager:: 189 :: ERROR: The package appears to have been created with a different version "
               "of the PackageManager. The package manager can not proceed with this package."),
         0},
        {lowerCase, noFile(lowerCase), 0},
        {emptyEntry, noFile(emptyEntry), 0},
        {oversized, noFile(oversized), 0},  // larger than a drive can take: refused unbuilt
    };
    for (const auto& c : cases) {
        const std::uint64_t before = sim_.SleptMs();
        std::string message;
        EXPECT_EQ(Update(c.path, &message), KV_PACKAGE_INVALID_ERROR) << c.path;
        EXPECT_EQ(message, c.message) << c.path;
        EXPECT_EQ(sim_.SleptMs() - before, c.sleptMs) << c.path;
    }
    EXPECT_TRUE(sim_.RequestsTo(kDisk).empty());  // nothing reached the drive
    // K21R0100 is the revision the simulated drive starts with, so no download took place.
    EXPECT_EQ(sim_.Firmware(kDisk), "K21R0100");
}

// The file stays the same and the drive varies. A platform error comes out as "ECode:" followed by
// eight hex digits, while the other codes carry their hex value and a name.
TEST_F(UpdateTest, DownloadFailuresCarryTheirCodeText) {
    const std::string path = Write("image.vic", kvsim::MakeFirmwareImage("NEWREV01", 100000));
    kvsim::Disk aborting = MakeBay().disks[kDisk];
    aborting.abortSegment = 2;
    kvsim::Disk failing = MakeBay().disks[kDisk];
    failing.failRequests[1] = kvplat::kErrorIoDevice;
    kvsim::Disk locked = MakeBay().disks[kDisk];
    locked.openFails = true;

    const struct {
        const char* name;
        int disk;
        kvsim::Disk description;
        std::uint32_t code;
        const char* message;
    } cases[] = {
        {"absent drive", 7, kvsim::Disk{}, 0x00100001,
         "FATAL_ERROR: Firmware download failed with error: (0x00100001:KV_SATA_DEVICE_NOT_PRESENT_ERROR). "},
        {"drive that does not open", kDisk, locked, 0x00100001,
         "FATAL_ERROR: Firmware download failed with error: (0x00100001:KV_SATA_DEVICE_NOT_PRESENT_ERROR). "},
        {"request that fails", kDisk, failing, kvplat::kErrorIoDevice,
         "FATAL_ERROR: Firmware download failed with error: (ECode: 0000045D). "},
        {"segment the drive aborts", kDisk, aborting, 0xDEADBEEF,
         "FATAL_ERROR: Firmware download failed with error: (0xDEADBEEF:Command Failure:  The operation could not be "
         "completed successfully.). "},
    };
    for (const auto& c : cases) {
        // For the absent drive this fills disk 7 with an empty description, leaving kDisk as it
        // was.
        sim_.SetDisk(c.disk, c.description);
        std::string message;
        EXPECT_EQ(Update(path, &message, DriveRecord(c.disk)), c.code) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_EQ(sim_.Firmware(kDisk), "K21R0100") << c.name;
        // The failing descriptions replaced kDisk, so the factory drive is put back before the
        // next case.
        sim_.SetDisk(kDisk, MakeBay().disks[kDisk]);
    }
    // The fixture is fresh for each test, so the total since construction must be zero across all
    // four cases.
    EXPECT_EQ(sim_.SleptMs(), 0u);  // no pause after a failed download
}

TEST_F(UpdateTest, ImageNameShowsTheIdsAsSignedNumbers) {
    // The IDs are printed as signed numbers.
    KV_DriveInfo drive = DriveRecord(kDisk);
    // Printed as a signed number, 0xFFFFFFFF becomes -1, so the drive looks for
    // "ABCD1234.-1.12.vic" and finds the entry below.
    drive.OemId = 0xFFFFFFFF;
    const Bytes image = kvsim::MakeFirmwareImage("NEWREV02", 2048);
    std::string message;
    EXPECT_EQ(Update(Write("ids.ffp", PackageWriter().Add("ABCD1234.-1.12.vic", image).Build()), &message, drive), 0u)
        << message;
    EXPECT_EQ(sim_.Firmware(kDisk), "NEWREV02");
}

// The file's own name says what it is; the folders it lies in say nothing. What reaches the drive
// is the image the package holds, or the raw file, byte for byte.
TEST_F(UpdateTest, FileKindComesFromTheFileNameAlone) {
    const Bytes raw = kvsim::MakeFirmwareImage("RAWREV01", 3000);
    const Bytes held = kvsim::MakeFirmwareImage("PKGREV01", 5000);
    const Bytes plain = PackageWriter().Add(kImageName, held).Build();
    Bytes encrypted = plain;
    kvtest::EncryptPackage(encrypted);

    // Names the bytes expected to reach the drive: the raw file, the image held in the package, or
    // none.
    enum class Sent { Raw, Held, Nothing };
    const struct {
        const char* name;
        // A reference is enough because raw, plain and encrypted outlive the table.
        const Bytes& bytes;
        Sent sent;
    } cases[] = {
        {"pkgs.vic_old/DemoFirmware.FFP", plain, Sent::Held},
        {"fw.vicious.FFP", plain, Sent::Held},
        {"K.vic.FFP", plain, Sent::Held},
        {"DemoFirmware_without_K3300B01.FFP", plain, Sent::Held},
        {"x.DFP/plain.ffp", plain, Sent::Held},  // a folder named like an encrypted package
        {"DemoFirmware.DFP.ffp", encrypted, Sent::Held},
        {"old.vic/pack.dfp.FFP", encrypted, Sent::Held},
        {"fw.FFP/K2100_K21R0110.vic", raw, Sent::Raw},
        {"pack.DFP.ffp/image.VIC", raw, Sent::Raw},
        {"image.Vic", raw, Sent::Nothing},
        {"pack.Ffp", plain, Sent::Nothing},
        {"pack.DFP", encrypted, Sent::Nothing},
        {"image.vic.bak", raw, Sent::Nothing},
        {"fw.vicious", raw, Sent::Nothing},
        {"pkgs.FFP/notes.txt", plain, Sent::Nothing},
    };
    for (const auto& c : cases) {
        sim_.SetDisk(kDisk, MakeBay().disks[kDisk]);
        sim_.ClearTrace();
        const std::string path = Write(c.name, c.bytes);
        std::string message;
        const std::uint32_t code = Update(path, &message);
        // Rejected names are mixed-case extensions such as .Vic and .Ffp, a bare .DFP, and names
        // whose last extension is neither .vic nor .ffp in an accepted case, even when a folder on
        // the path is named .FFP.
        if (c.sent == Sent::Nothing) {
            EXPECT_EQ(code, KV_PACKAGE_INVALID_ERROR) << c.name;
            EXPECT_EQ(message, "The specified firmware file: " + path +
                                   " is niether a Field Update Firmware Package (*.FFP) or VIC file (*.vic).  Please "
                                   "correct this and try again....\n")
                << c.name;
            EXPECT_TRUE(sim_.RequestsTo(kDisk).empty()) << c.name;
            continue;
        }
        const Bytes& expected = c.sent == Sent::Raw ? raw : held;
        EXPECT_EQ(code, 0u) << c.name << ": " << message;
        Bytes padded = expected;
        // The drive receives the image zero-padded to whole 512-byte sectors: 3000 bytes become
        // 3072 and 5000 become 5120.
        padded.resize((expected.size() + 511) / 512 * 512, 0);
        EXPECT_EQ(sim_.ReceivedImage(kDisk), padded) << c.name;
        EXPECT_EQ(sim_.Firmware(kDisk), c.sent == Sent::Raw ? "RAWREV01" : "PKGREV01") << c.name;
    }
}

// A record from a scan names its drive by serial number and model. Before the first segment the
// drive at the record's place is asked for its IDENTIFY data: a drive swapped in since the scan,
// or one that no longer answers, gets nothing; the listed drive gets its segments and the reset.
TEST_F(UpdateTest, OnlyTheDriveListedAtItsPlaceIsUpdated) {
    const std::string path = Write("image.vic", kvsim::MakeFirmwareImage("NEWREV01", 100000));
    KV_DriveDiscoveryList list;
    // The bay holds a single drive, so the scan lists exactly one record.
    CaptureStdout([&] { KV_EnumerateDrives(&list); });
    ASSERT_EQ(list.Count, 1);
    const KV_DriveInfo listed = list.Drives[0];
    // The serial comes back padded with trailing spaces to 20 characters.
    ASSERT_STREQ(listed.SerialNo, "KV21SIM00000001     ");

    const std::string refused =
        "FATAL_ERROR: The drive at \\\\.\\PHYSICALDRIVE1 is not the drive listed as KVL-2100 SATA SSD 256GB, serial "
        "number KV21SIM00000001: it was changed or removed since the last scan. Click \"Rescan For Drives\" and try "
        "again. ";
    kvsim::Disk otherSerial = MakeBay().disks[kDisk];
    otherSerial.serial = "KV21SIM00000002";
    kvsim::Disk otherModel = MakeBay().disks[kDisk];
    otherModel.model = "KVL-2100 SATA SSD 512GB";
    kvsim::Disk silent = MakeBay().disks[kDisk];
    // This failing request is the IDENTIFY sent before the download, so the drive cannot be
    // confirmed.
    silent.failRequests[1] = kvplat::kErrorIoDevice;
    kvsim::Disk paddedOtherwise = MakeBay().disks[kDisk];  // the same drive, its strings padded at the front
    paddedOtherwise.serial = "     KV21SIM00000001";
    // Still counted as the listed drive, so surrounding spaces are not part of the comparison.
    paddedOtherwise.model = "  KVL-2100 SATA SSD 256GB";

    const struct {
        const char* name;
        kvsim::Disk now;
        bool updated;
    } cases[] = {
        {"the listed drive", MakeBay().disks[kDisk], true},
        {"the listed drive, its strings padded otherwise", paddedOtherwise, true},
        {"same IDs, another serial number", otherSerial, false},
        {"same serial number, another model", otherModel, false},
        {"a drive whose IDENTIFY fails", silent, false},
        {"no drive", kvsim::Disk{}, false},
    };
    for (const auto& c : cases) {
        sim_.SetDisk(kDisk, c.now);
        sim_.ClearTrace();
        std::string message;
        const std::uint32_t code = Update(path, &message, listed);
        const auto requests = sim_.RequestsTo(kDisk);
        if (c.updated) {
            EXPECT_EQ(code, 0u) << c.name;
            EXPECT_EQ(message, kSuccess) << c.name;
            EXPECT_EQ(sim_.Firmware(kDisk), "NEWREV01") << c.name;
            // One IDENTIFY, then nothing but the segments and the reset.
            ASSERT_GE(requests.size(), 3u) << c.name;
            EXPECT_EQ(requests.front().command(), 0xEC) << c.name;
            // 0xEC is IDENTIFY DEVICE, 0x92 is DOWNLOAD MICROCODE and 0x08 is DEVICE RESET, all
            // standard ATA commands.
            for (std::size_t i = 1; i + 1 < requests.size(); ++i) EXPECT_EQ(requests[i].command(), 0x92) << c.name;
            EXPECT_EQ(requests.back().command(), 0x08) << c.name;
            continue;
        }
        EXPECT_EQ(code, KV_SATA_DEVICE_NOT_PRESENT_ERROR) << c.name;
        EXPECT_EQ(message, refused) << c.name;
        // At most the IDENTIFY itself, and nothing at all when no drive answers at that place.
        EXPECT_LE(requests.size(), 1u) << c.name;
        for (const auto& r : requests) EXPECT_EQ(r.command(), 0xEC) << c.name;
        // Each refused drive keeps the firmware its own description started with.
        EXPECT_EQ(sim_.DiskAt(kDisk).firmware, c.now.firmware) << c.name;
    }

    // A record without a serial number (the drive's IDENTIFY failed during the scan) leaves nothing to
    // compare: the download goes ahead as it comes, without the IDENTIFY.
    KV_DriveInfo noSerial = listed;
    std::memset(noSerial.SerialNo, 0, sizeof noSerial.SerialNo);
    // Even a drive with another serial is updated, since nothing is compared.
    sim_.SetDisk(kDisk, otherSerial);
    sim_.ClearTrace();
    std::string message;
    EXPECT_EQ(Update(path, &message, noSerial), 0u) << message;
    EXPECT_EQ(sim_.Firmware(kDisk), "NEWREV01");
    ASSERT_FALSE(sim_.RequestsTo(kDisk).empty());
    // The first request is a segment: no IDENTIFY was sent.
    EXPECT_EQ(sim_.RequestsTo(kDisk).front().command(), 0x92);
}

// A path of over 9000 characters makes the rejection message longer than its buffer.
TEST_F(UpdateTest, MessageIsBoundedByItsArray) {
    const std::string path = "/" + std::string(9000, 'x') + ".bin";
    std::string message;
    EXPECT_EQ(Update(path, &message), KV_PACKAGE_INVALID_ERROR);
    // 8191 characters plus the terminator fill an 8192-byte array.
    EXPECT_EQ(message.size(), 8191u);
    // rfind starting at position 0 only matches at the start, so this checks that the message
    // keeps its normal opening.
    EXPECT_EQ(message.rfind("The specified firmware file: /xxx", 0), 0u);
}

}  // namespace
