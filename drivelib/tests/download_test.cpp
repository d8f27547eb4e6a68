// Firmware download and device reset, checked in the bay's trace and in virtual time.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bay_test_util.h"
#include "diag.h"
#include "download.h"
#include "drive.h"

namespace {

using kvsim::Call;

struct DownloadTest : SimulatedBayTest {
    // Runs the download with the fixture's device and the whole image. It stores the returned code
    // through code and returns everything printed meanwhile, so callers can check both.
    std::string Download(const std::vector<std::uint8_t>& image, std::uint32_t* code) {
        return CaptureStdout([&] { *code = Feature3_DownloadMicroCode(sata.get(), image.data(), image.size()); });
    }
    // Each test gets a fresh device object on the first drive's path. The reset test makes its own
    // object to reach a drive that is absent.
    std::unique_ptr<KV_SATA> sata = std::make_unique<KV_SATA>("\\\\.\\PHYSICALDRIVE0");
};

// A stock drive set to accept any image, so plain byte patterns can be downloaded without a
// firmware header.
kvsim::Disk AnyImageDrive() {
    kvsim::Disk d = kvsim::KorvalithDrive();
    d.acceptAnyImage = true;
    return d;
}

// Fills n bytes with i*31+7 cut to 8 bits, e.g. 7, 38, 69 for the first three. Because 31 is odd,
// any 256 consecutive bytes differ, so data sent from a wrong offset fails the comparison.
std::vector<std::uint8_t> Bytes(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return v;
}

// The one reset request carries no feature or address and a sector count of 1. It reads 512 bytes,
// so the output buffer is the 48-byte header plus 512 (560) while the input is the header alone.
// Its timeout is 60 seconds against 90 for segments.
void ExpectReset(const kvsim::Request& r) {
    EXPECT_EQ(r.command(), 0x08);
    EXPECT_EQ(r.sectorCount(), 1);
    EXPECT_EQ(r.feature() | r.lbaLow() | r.lbaMid() | r.lbaHigh(), 0);
    EXPECT_EQ(r.header.AtaFlags, 0x02);
    EXPECT_EQ(r.header.DataTransferLength, 512u);
    EXPECT_EQ(r.inLength, 48u);
    EXPECT_EQ(r.outLength, 560u);
    EXPECT_EQ(r.header.TimeOutValue, 60u);
}

TEST_F(DownloadTest, ImageGoesOutInSegmentsOfAtMost64SectorsThenPauseAndReset) {
    // The sector count is the size rounded up to 512. For example, 51201 bytes is 101 sectors,
    // sent as 64 then 37, and 300 sectors go out as four segments of 64 and one of 44. An empty
    // image sends no segment, only the reset.
    struct Case {
        std::size_t bytes;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> segments;  // first sector, count
    } cases[] = {
        {1, {{0, 1}}},
        {64 * 512, {{0, 64}}},
        {65 * 512, {{0, 64}, {64, 1}}},
        {51201, {{0, 64}, {64, 37}}},
        {300 * 512, {{0, 64}, {64, 64}, {128, 64}, {192, 64}, {256, 44}}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Start is called per case, so each size begins on a new drive with an empty request log.
        Start(AnyImageDrive());
        const auto image = Bytes(c.bytes);
        // The code starts nonzero so that success has to be written back.
        std::uint32_t code = 1;
        const std::string out = Download(image, &code);
        EXPECT_EQ(code, 0u);

        // The last partial sector goes out padded with zeros, so expected data is cut from the
        // image rounded up to whole sectors.
        std::vector<std::uint8_t> padded = image;
        padded.resize((c.bytes + 511) / 512 * 512, 0);
        const auto requests = sim->Requests();
        // One request per segment, plus the reset as the final one.
        ASSERT_EQ(requests.size(), c.segments.size() + 1);
        for (std::size_t i = 0; i < c.segments.size(); ++i) {
            const auto [first, count] = c.segments[i];
            const kvsim::Request& r = requests[i];
            EXPECT_EQ(r.command(), 0x92);
            EXPECT_EQ(r.feature(), 0x03);
            EXPECT_EQ(r.sectorCount(), count);
            EXPECT_EQ(r.lbaLow(), 0);
            // The starting sector travels in the two middle address bytes, low byte first: the
            // second segment, at sector 64, has lbaMid 0x40 and lbaHigh 0.
            EXPECT_EQ(r.lbaMid(), first & 0xFF);
            EXPECT_EQ(r.lbaHigh(), first >> 8);
            EXPECT_EQ(r.header.AtaFlags, 0x04);
            EXPECT_EQ(r.header.DataTransferLength, count * 512);
            // The input buffer is the 48-byte header followed by the segment's data.
            EXPECT_EQ(r.inLength, 48 + count * 512);
            EXPECT_EQ(r.header.TimeOutValue, 90u);
            EXPECT_EQ(r.data, std::vector<std::uint8_t>(padded.begin() + first * 512,
                                                        padded.begin() + (first + count) * 512));
        }
        ExpectReset(requests.back());
        // Exactly one pause of 10000 ms, between the last segment and the reset.
        EXPECT_EQ(sim->Sleeps(), std::vector<std::uint32_t>{10000});
        EXPECT_EQ(sim->Calls().back().kind, Call::Kind::CloseHandle);  // the reset came after the pause
        // One progress line per segment, printed without any debug flag set.
        EXPECT_EQ(CountOf(out, "Microcode Download Command\n"), static_cast<int>(c.segments.size()));
        // Every handle opened for the segments and the reset is closed again.
        EXPECT_EQ(sim->OpenHandles(), 0);
    }
}

TEST_F(DownloadTest, NamesAndProgressLinesUnderTheAtaBit) {
    Start(AnyImageDrive());
    // With the ATA bit set, the download also prints the padded length and sector count, a
    // progress line per segment and a dump before and after each request.
    DebugFlagsScope debug(KV_DEBUG_ATA);
    std::uint32_t code = 1;
    const std::string out = Download(Bytes(51201), &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(CountOf(out, "Feature3_DownloadMicroCode: BufferLength-Original: 51201   BufferLength-Padded: 51712   "
                           "Padded Sector Count:101 \n"),
              1);
    // Progress ranges are end-exclusive, [0 - 64] then [64 - 101] for the 101-sector image, with
    // each number in a field ten characters wide.
    EXPECT_EQ(CountOf(out, "DownloadMicroCode Currently at Sector offset: [         0 -         64] of        100 \n"), 1);
    EXPECT_EQ(CountOf(out, "DownloadMicroCode Currently at Sector offset: [        64 -        101] of        100 \n"), 1);
    // The whole 92-character name reaches the dumps.
    const std::string name = "Download Microcode - Feature 0x03 - Sector offset: [        64 -        101] of        101 \n";
    EXPECT_EQ(name.size(), 92u);
    EXPECT_EQ(CountOf(out, "\n\n" + name + " (Before Send) START:"), 1);
    EXPECT_EQ(CountOf(out, "------------------------------------------------ " + name + " (After Return) : END\n"), 1);
    EXPECT_EQ(CountOf(out, "\n\nDevice Reset (Before Send) START:"), 1);
}

TEST_F(DownloadTest, FailedSegmentEndsTheDownloadWithoutPauseOrReset) {
    // Each case makes one segment of a 200-sector image fail, where a full run would need four
    // segments and a reset. The download stops there, so the request count equals the failing
    // segment's number.
    struct Case {
        const char* what;
        std::uint32_t failRequest;   // Windows error on this request
        std::uint32_t abortSegment;  // ABORT on this segment
        bool rejectImage;
        std::uint32_t code;
        std::size_t requests;
        const char* failureLine;
    } cases[] = {
        {"second segment fails with a Windows error", 2, 0, false, 31, 2,
         "DownloadMicroCode::  Feature 0x03 failed in sector range: [64 - 128] - ERROR: Device IOCTL could not be "
         "properly executed.  ErrorCode: 31\n"},
        {"second segment aborted by the drive", 0, 2, false, 0xDEADBEEF, 2,
         "DownloadMicroCode::  Feature 0x03 failed in sector range: [64 - 128] - ERROR: The drive refused the segment.  "
         "ErrorRegister:0x04, StatusRegister:0x51\n"},
        {"image rejected at its first segment", 0, 0, true, 0xDEADBEEF, 1,
         "DownloadMicroCode::  Feature 0x03 failed in sector range: [0 - 64] - ERROR: The drive refused the segment.  "
         "ErrorRegister:0x04, StatusRegister:0x51\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvsim::Disk d = kvsim::KorvalithDrive();
        // failRequests maps a request number to the Windows error returned for it; error 31 comes
        // back unchanged as the download's result.
        if (c.failRequest != 0) d.failRequests[c.failRequest] = 31;
        d.abortSegment = c.abortSegment;
        d.rejectImages = c.rejectImage;
        // An old revision is set so the last check shows the partly sent image was not applied.
        d.firmware = "OLDREV01";
        Start(d);
        DebugFlagsScope debug(KV_DEBUG_ATA);
        std::uint32_t code = 0;
        const std::string out = Download(kvsim::MakeFirmwareImage("NEWREV01", 200 * 512), &code);
        EXPECT_EQ(code, c.code);
        const auto requests = sim->Requests();
        EXPECT_EQ(requests.size(), c.requests);
        // None of the requests is the reset; all are segment commands.
        for (const auto& r : requests) EXPECT_EQ(r.command(), 0x92);
        EXPECT_TRUE(sim->Sleeps().empty());
        // On a mismatch, the message shows the last 2000 characters of output so the failure line
        // actually logged can be seen.
        EXPECT_EQ(CountOf(out, c.failureLine), 1) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
        // When the drive refuses a segment, the result is the generic failure code and the
        // returned registers are dumped.
        if (c.code == 0xDEADBEEF) {
            EXPECT_EQ(CountOf(out, "DeviceIoControl: ReturnValue:0x01, ErrorRegister:0x04, StatusRegister:0x51\n"), 1);
        }
        EXPECT_EQ(sim->Firmware(0), "OLDREV01");
        EXPECT_EQ(sim->OpenHandles(), 0);
    }
}

// A drive that reports device fault (status bit 0x20) for its second segment.
class DeviceFaultPlatform : public kvsim::SimulatedPlatform {
public:
    using SimulatedPlatform::SimulatedPlatform;
    // Forwards to the simulator. Then, on the second reply whose status is exactly 0x50, it also
    // sets bit 0x20 (giving 0x70), so the transfer succeeds but the drive reports a fault on the
    // second segment.
    bool DeviceIoControl(kvplat::Handle device, std::uint32_t code, void* in, std::uint32_t inSize, void* out,
                         std::uint32_t outSize, std::uint32_t* returned) override {
        const bool ok = SimulatedPlatform::DeviceIoControl(device, code, in, inSize, out, outSize, returned);
        auto* header = static_cast<kvplat::AtaPassThroughEx*>(out);
        if (ok && header->CurrentTaskFile[6] == 0x50 && ++segments == 2) header->CurrentTaskFile[6] = 0x70;
        return ok;
    }
    // Counts replies with status 0x50; each platform object starts at 0.
    int segments = 0;
};

TEST_F(DownloadTest, DeviceFaultStatusAlsoEndsTheDownload) {
    // Builds its own bay and platform instead of calling Start, so the faulty subclass handles
    // every call while useFaulty is in scope.
    kvsim::Bay bay;
    bay.disks[0] = AnyImageDrive();
    DeviceFaultPlatform faulty(bay);
    kvsim::ScopedPlatform useFaulty(faulty);
    std::uint32_t code = 0;
    CaptureStdout([&] { code = Feature3_DownloadMicroCode(sata.get(), Bytes(200 * 512).data(), 200 * 512); });
    // The fault bit ends the run like a refusal does: the generic failure code, two requests and
    // no pause.
    EXPECT_EQ(code, 0xDEADBEEFu);
    EXPECT_EQ(faulty.Requests().size(), 2u);
    EXPECT_TRUE(faulty.Sleeps().empty());
}

TEST_F(DownloadTest, ImageBeyond65536SectorsIsRefusedBeforeAnythingIsSent) {
    Start(AnyImageDrive());
    // 65536 sectors of 512 bytes, 33554432 bytes, the largest length accepted.
    const std::uint32_t limit = 65536u * 512u;
    std::uint32_t code = 0;
    // Only the length is looked at before the refusal: no image of that size is needed.
    const std::uint8_t byte = 0;
    // Both one byte past the limit and the largest 32-bit length are refused with the same code.
    for (std::uint32_t length : {limit + 1, 0xFFFFFFFFu}) {
        CaptureStdout([&] { code = Feature3_DownloadMicroCode(sata.get(), &byte, length); });
        EXPECT_EQ(code, 0x00100006u) << length;
    }
    // No call reached the platform, not even the one opening the device.
    EXPECT_TRUE(sim->Calls().empty());
}

TEST_F(DownloadTest, LargestImageAddressesItsLastSegmentAt65472) {
    Start(AnyImageDrive());
    // 65536 sectors make 1024 full segments. The last starts at 1023 * 64 = 65472 = 0xFFC0, giving
    // a middle byte of 0xC0 and a high byte of 0xFF.
    const auto image = Bytes(65536u * 512u);
    std::uint32_t code = 1;
    Download(image, &code);
    EXPECT_EQ(code, 0u);
    const auto requests = sim->Requests();
    ASSERT_EQ(requests.size(), 1024u + 1u);
    const auto& last = requests[1023];
    EXPECT_EQ(last.sectorCount(), 64);
    EXPECT_EQ(last.lbaMid(), 0xC0);
    EXPECT_EQ(last.lbaHigh(), 0xFF);
    // The simulator reassembles the segments into exactly the image sent.
    EXPECT_EQ(sim->ReceivedImage(0), image);
}

// The drive applies a valid image once the segment that completes it has been taken. The reset
// after the pause is refused by the drive (or never reaches it) and the run still succeeds: the
// reset's answer is not looked at. The revision is read back as the library reads it, the drive
// plugged in again first where it had gone.
TEST_F(DownloadTest, TheSegmentThatCompletesAValidImageAppliesIt) {
    const auto image = kvsim::MakeFirmwareImage("NEWREV02", 70000);  // 137 sectors: 64 + 64 + 9
    // Every case returns success, so the outcome shows only in the revision afterwards. The image
    // one sector short is 136 sectors, still three segments (64 + 64 + 8), but it never completes
    // its declared length.
    const struct {
        const char* what;
        std::vector<std::uint8_t> sent;
        bool anyImage;             // the drive takes images without a header
        std::uint32_t vanishAfter; // the drive is gone after this many requests
        std::size_t segments;
        const char* revision;      // reported afterwards
    } cases[] = {
        {"complete image, reset refused", image, false, 0, 3, "NEWREV02"},
        {"drive gone before the reset", image, false, 3, 3, "NEWREV02"},
        {"image one sector short of its declared length", {image.begin(), image.begin() + 136 * 512}, false, 0, 3,
         "OLDREV01"},
        {"image without a header", Bytes(70000), true, 0, 3, "OLDREV01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kvsim::Disk d = kvsim::KorvalithDrive();
        d.firmware = "OLDREV01";
        d.acceptAnyImage = c.anyImage;
        d.vanishAfter = c.vanishAfter;
        Start(d);
        std::uint32_t code = 1;
        Download(c.sent, &code);
        // Success holds even when the reset is refused or its device cannot be opened.
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(sim->Firmware(0), c.revision);

        const auto requests = sim->Requests();
        for (std::size_t i = 0; i < requests.size() && i < c.segments; ++i) {
            EXPECT_EQ(requests[i].command(), 0x92);
            // Every segment, including the one that applies the image, answers with the success
            // status.
            EXPECT_EQ(requests[i].statusRegister, 0x50);
        }
        if (c.vanishAfter != 0) {
            EXPECT_EQ(requests.size(), c.segments);  // the reset's open failed: nothing reached the drive
            // The drive is put back with vanishAfter cleared so the enumeration below can open it
            // and read its revision.
            kvsim::Disk back = sim->DiskAt(0);
            back.vanishAfter = 0;
            sim->SetDisk(0, back);
        } else {
            ASSERT_EQ(requests.size(), c.segments + 1);
            ExpectReset(requests.back());
            // The reset completed but came back with status 0x51 and error register 0x04, and the
            // download did not report it.
            EXPECT_TRUE(requests.back().completed);
            EXPECT_EQ(requests.back().statusRegister, 0x51);
            EXPECT_EQ(requests.back().errorRegister, 0x04);
        }
        // The revision is read by enumerating drives as the library does, not from the simulator's
        // state.
        KV_DriveDiscoveryList list;
        CaptureStdout([&] { KV_EnumerateDrives(&list); });
        ASSERT_EQ(list.Count, 1);
        EXPECT_STREQ(list.Drives[0].FwRevision, c.revision);
    }
}

TEST_F(DownloadTest, ResetReportsOnlyASendFailure) {
    Start(kvsim::KorvalithDrive());
    std::uint32_t code = 1;
    CaptureStdout([&] { code = DeviceReset(sata.get()); });
    EXPECT_EQ(code, 0u);  // though the drive refused it
    ExpectReset(sim->Requests().at(0));
    EXPECT_EQ(sim->Requests().at(0).statusRegister, 0x51);

    KV_SATA absent("\\\\.\\PHYSICALDRIVE3");
    DebugFlagsScope debug(KV_DEBUG_ATA);
    const std::string out = CaptureStdout([&] { code = DeviceReset(&absent); });
    // 0x100001 is KV_SATA_DEVICE_NOT_PRESENT_ERROR in the error table; DeviceReset returns it when
    // the device cannot be opened.
    EXPECT_EQ(code, 0x100001u);
    EXPECT_EQ(CountOf(out, "DeviceReset:: ERROR: Could not open target device \\\\.\\PHYSICALDRIVE3\n\n"), 1);

    // A reset that fails after a complete download goes unreported.
    kvsim::Disk d = AnyImageDrive();
    // A 10-byte image is one segment, so request 2 is the reset.
    d.failRequests[2] = 1117;
    Start(d);
    CaptureStdout([&] { code = Feature3_DownloadMicroCode(sata.get(), Bytes(10).data(), 10); });
    EXPECT_EQ(code, 0u);
    // The reset is still recorded as a request, though it fails with error 1117.
    EXPECT_EQ(sim->Requests().size(), 2u);
}

}  // namespace
