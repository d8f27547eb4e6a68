// The drive accessor and drive discovery, against the simulated bay.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bay_test_util.h"
#include "diag.h"
#include "drive.h"

namespace {

using kvsim::Call;

// Runs KV_EnumerateDrives over a fresh bay on each call and keeps the resulting list; hook, when
// set, is attached to the simulator of every later pass.
struct DiscoveryTest : SimulatedBayTest {
    // Runs one pass over `bay` (stdout captured) into `list`, which starts filled with 0xFF.
    std::string Discover(const kvsim::Bay& bay, const std::atomic<bool>* stop = nullptr) {
        InstallBay(bay);
        if (hook) sim->SetCallHook(hook);
        // The 0xFF fill shows which bytes the enumeration writes: unused fields and records must
        // end up zero.
        std::memset(&list, 0xFF, sizeof list);
        return CaptureStdout([&] { EXPECT_EQ(KV_EnumerateDrives(&list, stop), 0u); });
    }
    // The CreateFile calls of the last pass, in the order they were made.
    std::vector<kvsim::Call> CreateFiles() const {
        std::vector<kvsim::Call> out;
        for (const auto& c : sim->Calls()) {
            if (c.kind == Call::Kind::CreateFile) out.push_back(c);
        }
        return out;
    }
    static bool AllZero(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            if (b[i] != 0) return false;
        }
        return true;
    }
    std::function<void(const Call&)> hook;
    KV_DriveDiscoveryList list;
};

TEST_F(DiscoveryTest, EmptyBayGivesAnEmptyZeroedList) {
    Discover(kvsim::Bay{});
    EXPECT_EQ(list.Count, 0);
    EXPECT_TRUE(AllZero(list.Drives, sizeof list.Drives));
    const auto opens = CreateFiles();
    // Every one of the 32 drive paths is tried even when none opens, each with read and write
    // access, shared read and write, open-existing and flag 0x20000000, with the error mode set
    // once per path; nothing opened means nothing closed.
    ASSERT_EQ(opens.size(), 32u);
    for (int n = 0; n < 32; ++n) {
        EXPECT_EQ(opens[static_cast<std::size_t>(n)].path, "\\\\.\\PHYSICALDRIVE" + std::to_string(n));
        EXPECT_EQ(opens[static_cast<std::size_t>(n)].access, 0xC0000000u);
        EXPECT_EQ(opens[static_cast<std::size_t>(n)].share, 3u);
        EXPECT_EQ(opens[static_cast<std::size_t>(n)].disposition, 3u);
        EXPECT_EQ(opens[static_cast<std::size_t>(n)].flags, 0x20000000u);
    }
    EXPECT_EQ(CountCalls(*sim, Call::Kind::SetErrorMode), 32);
    EXPECT_EQ(CountCalls(*sim, Call::Kind::CloseHandle), 0);
}

TEST_F(DiscoveryTest, RecognisedDrivesAmongForeignDisksFillRecordsInDiskOrder) {
    kvsim::Bay bay;
    bay.disks[0] = kvsim::ForeignDisk();
    bay.disks[1] = kvsim::KorvalithDrive(0);
    bay.disks[1].model = "KVL TEST SSD A";
    bay.disks[1].serial = "SERIAL-A";
    bay.disks[1].firmware = "REV00001";
    bay.disks[1].oemId = 0xFFFFFFFE;
    bay.disks[1].customerId = 12;
    bay.disks[1].configId = "ABCD1234";
    bay.disks[2] = kvsim::ForeignDisk(kvsim::SmartAnswer::Aborts);
    bay.disks[3] = kvsim::KorvalithDrive(1);
    // The record keeps all eight bytes of this ID, so the string reads "ABC" while byte 4 still
    // holds 'E'.
    bay.disks[3].configId = std::string("ABC\0EFGH", 8);
    bay.disks[4] = kvsim::ForeignDisk(kvsim::SmartAnswer::NoAnswer);
    bay.disks[6] = kvsim::KorvalithDrive();
    // Disk 6 would be recognised but cannot be opened, so it gets no record.
    bay.disks[6].openFails = true;
    Discover(bay);

    // Only disks 1 and 3 are recognised; the foreign, aborting, silent and unopenable disks add
    // nothing.
    ASSERT_EQ(list.Count, 2);
    const KV_DriveInfo& a = list.Drives[0];
    EXPECT_STREQ(a.DriveLabel, "\\\\.\\PHYSICALDRIVE1");
    EXPECT_STREQ(a.ModelNo, "KVL TEST SSD A                          ");  // 40 characters, not trimmed
    EXPECT_STREQ(a.SerialNo, "SERIAL-A            ");
    EXPECT_STREQ(a.FwRevision, "REV00001");
    EXPECT_EQ(a.OemId, 0xFFFFFFFEu);
    EXPECT_EQ(a.CustomerId, 12u);
    EXPECT_STREQ(a.ConfigId, "ABCD1234");
    // Capacity in MB is the sector count shifted right by 11, so 500118192 sectors give 244198.
    EXPECT_EQ(a.RawCapacityMB, 244198u);
    // Past each string the field is zero rather than 0xFF, so the record is cleared before it is
    // filled.
    EXPECT_TRUE(AllZero(a.ConfigId + 8, 120));
    EXPECT_TRUE(AllZero(a.ModelNo + 40, 88));
    EXPECT_STREQ(list.Drives[1].DriveLabel, "\\\\.\\PHYSICALDRIVE3");
    EXPECT_STREQ(list.Drives[1].ConfigId, "ABC");
    EXPECT_EQ(list.Drives[1].ConfigId[4], 'E');  // copied as it is
    // The unused records, 2 to 14, are all zeroed.
    EXPECT_TRUE(AllZero(&list.Drives[2], sizeof(KV_DriveInfo) * 13));

    // A recognised drive: the probe, then signature (3 requests), the IDs (3), IDENTIFY; one
    // open and close per request and one 1-second pause per exchange.
    const auto requests = sim->RequestsTo(1);
    ASSERT_EQ(requests.size(), 7u);
    const std::uint8_t logs[] = {0xE0, 0xE0, 0xE1, 0xE0, 0xE0, 0xE1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(requests[static_cast<std::size_t>(i)].lbaLow(), logs[i]);
    EXPECT_EQ(requests[6].command(), 0xEC);
    EXPECT_EQ(sim->OpenHandles(), 0);
    int opensOfDisk1 = 0;
    for (const auto& c : CreateFiles()) opensOfDisk1 += c.disk == 1 ? 1 : 0;
    // The probe opens the disk without sending a request, so opens number one more than the seven
    // requests.
    EXPECT_EQ(opensOfDisk1, 1 + 7);
}

TEST_F(DiscoveryTest, CapacityAndIdentifyStrings) {
    struct Case {
        std::uint64_t sectors;
        std::uint64_t megabytes;
    } capacities[] = {{500118192, 244198}, {1000215216, 488386}, {2047, 0}, {0x0000FFFFFFFFFFFFull, 0x1FFFFFFFFFull}};
    for (const Case& c : capacities) {
        kvsim::Bay bay;
        bay.disks[0] = kvsim::KorvalithDrive();
        bay.disks[0].sectors = c.sectors;
        Discover(bay);
        ASSERT_EQ(list.Count, 1);
        EXPECT_EQ(list.Drives[0].RawCapacityMB, c.megabytes) << c.sectors;
    }

    kvsim::Bay bay;
    bay.disks[0] = kvsim::KorvalithDrive();
    // The tab and the byte 0xC3 each become a space and the zero byte ends the string, though 'E'
    // after it is still copied; the serial's 0x7F also becomes a space and the field is padded to
    // 20 characters.
    bay.disks[0].model = std::string("AB\tC\xC3" "D\0EF", 8);
    bay.disks[0].serial = "S\x7F";
    Discover(bay);
    ASSERT_EQ(list.Count, 1);
    EXPECT_STREQ(list.Drives[0].ModelNo, "AB C D");
    EXPECT_EQ(list.Drives[0].ModelNo[7], 'E');
    EXPECT_STREQ(list.Drives[0].SerialNo, "S                   ");
}

TEST_F(DiscoveryTest, RecognisedDriveKeepsItsRecordWhenLaterCommandsFail) {
    kvsim::Bay bay;
    bay.disks[2] = kvsim::KorvalithDrive();
    bay.disks[2].oemId = 5;
    bay.disks[2].failRequests[7] = kvplat::kErrorIoDevice;  // IDENTIFY
    bay.disks[5] = kvsim::KorvalithDrive();
    bay.disks[5].failRequests[4] = kvplat::kErrorIoDevice;  // the second SCT request
    Discover(bay);
    // Both drives keep a record: disk 2 loses only its IDENTIFY fields, left empty with zero
    // capacity, while disk 5, whose second SCT request fails, keeps its firmware revision but has
    // no OEM or config ID.
    ASSERT_EQ(list.Count, 2);
    const KV_DriveInfo& a = list.Drives[0];
    EXPECT_STREQ(a.DriveLabel, "\\\\.\\PHYSICALDRIVE2");
    EXPECT_EQ(a.OemId, 5u);
    EXPECT_STREQ(a.ConfigId, "K2100A01");
    EXPECT_STREQ(a.ModelNo, "");
    EXPECT_STREQ(a.SerialNo, "");
    EXPECT_STREQ(a.FwRevision, "");
    EXPECT_EQ(a.RawCapacityMB, 0u);
    const KV_DriveInfo& b = list.Drives[1];
    EXPECT_STREQ(b.DriveLabel, "\\\\.\\PHYSICALDRIVE5");
    EXPECT_EQ(b.OemId, 0u);
    EXPECT_STREQ(b.ConfigId, "");
    EXPECT_STREQ(b.FwRevision, "K21R0100");
}

TEST_F(DiscoveryTest, MoreThanFifteenDrivesFillFifteenRecordsAndSkipTheRest) {
    kvsim::Bay bay;
    for (int n = 0; n < 32; ++n) {
        bay.disks[static_cast<std::size_t>(n)] = kvsim::KorvalithDrive();
        bay.disks[static_cast<std::size_t>(n)].customerId = static_cast<std::uint32_t>(n);
    }
    // One record's worth of 0xA5 bytes follows the list, so a sixteenth record written past its
    // end would show in the guard.
    struct {
        KV_DriveDiscoveryList list;
        std::uint8_t guard[sizeof(KV_DriveInfo)];
    } guarded;
    std::memset(guarded.guard, 0xA5, sizeof guarded.guard);
    InstallBay(bay);
    CaptureStdout([&] { KV_EnumerateDrives(&guarded.list); });
    EXPECT_EQ(guarded.list.Count, 15);
    // Records follow disk order, so customer IDs 0 to 14 fill them.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(guarded.list.Drives[i].CustomerId, static_cast<std::uint32_t>(i));
    for (std::uint8_t b : guarded.guard) ASSERT_EQ(b, 0xA5);
    EXPECT_EQ(sim->RequestsTo(16).size(), 3u);  // recognised, then left out
}

TEST_F(DiscoveryTest, InspectionLinesUnderTheDriveBit) {
    kvsim::Bay bay;
    bay.disks[0] = kvsim::ForeignDisk();
    bay.disks[1] = kvsim::KorvalithDrive();
    bay.disks[1].sectors = (std::uint64_t{1} << 43) + (std::uint64_t{5} << 11);  // capacity above 32 bits
    DebugFlagsScope debug(KV_DEBUG_DRIVE);
    const std::string out = Discover(bay);
    // Disk 0 is only inspected; disk 1 prints its record, with capacity (2^43 + 5 * 2^11) >> 11 =
    // 2^32 + 5 cut to 32 bits in the printout, which leaves 5.
    const std::string expected =
        "Inspecting physical drive: \\\\.\\PHYSICALDRIVE0\n"
        "Inspecting physical drive: \\\\.\\PHYSICALDRIVE1\n"
        "----------------------------------------\n"
        "           Label = \\\\.\\PHYSICALDRIVE1\n"
        "      Serial No. = KV21SIM00000001     \n"
        "     FW Revision = K21R0100\n"
        "       Model No. = KVL-2100 SATA SSD 256GB                 \n"
        "          OEM ID = 10\n"
        "     Customer ID = 1\n"
        "       CONFIG ID = K2100A01\n"
        " MB Raw Capacity = 5\n"
        "----------------------------------------\n";
    std::string lines;  // the output without the always-printed register lines
    // Drops each line that starts with the register line, which every request prints whatever the
    // debug bits.
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find('\n', at) + 1;
        const std::string line = out.substr(at, end - at);
        if (line.rfind("DeviceIoControl:", 0) != 0) lines += line;
        at = end;
    }
    EXPECT_EQ(lines, expected);
}

TEST_F(DiscoveryTest, StopFlagEndsThePassBetweenDisksAndBetweenStatusPolls) {
    std::atomic<bool> stop{false};
    kvsim::Bay bay;
    bay.disks[1] = kvsim::KorvalithDrive();
    bay.disks[2] = kvsim::KorvalithDrive();
    bay.disks[2].sct = kvsim::SctBehaviour::BusyThenReady(100);
    bay.disks[3] = kvsim::KorvalithDrive();

    // Set in the third busy pause of disk 2: its polls end there and no further disk is probed.
    hook = [&](const Call& c) {
        // The hook runs on each recorded call, so the flag is set during the pause that brings the
        // total to 5000 ms.
        if (c.kind == Call::Kind::Sleep && sim->SleptMs() == 5000) stop = true;
    };
    Discover(bay, &stop);
    EXPECT_TRUE(sim->RequestsTo(3).empty());
    EXPECT_EQ(sim->SleptMs(), 5000u);  // 2 pauses for disk 1, then 3 busy pauses for disk 2
    const auto disk2 = sim->RequestsTo(2);
    // Disk 2 got its request and three status reads before the flag ended its polling.
    EXPECT_EQ(disk2.size(), 1u + 3u);
    EXPECT_EQ(CreateFiles().back().disk, 2);

    // Already set: nothing is probed, and the list is still cleared.
    hook = nullptr;
    Discover(bay, &stop);
    // With the flag already set, no platform call is recorded at all, yet Count is still reset
    // from its 0xFF fill.
    EXPECT_TRUE(sim->Calls().empty());
    EXPECT_EQ(list.Count, 0);
}

// Stopped during any pass-through request or pause of a drive's inspection, the pass makes at
// most one more of either; stopped during the identification check's last request (its read of
// the diagnostic block), it makes none.
TEST_F(DiscoveryTest, StopFlagLeavesAtMostOneRequestOrOnePause) {
    kvsim::Bay bay;
    bay.disks[1] = kvsim::KorvalithDrive();
    bay.disks[1].sct = kvsim::SctBehaviour::BusyThenReady(1);
    bay.disks[2] = kvsim::KorvalithDrive();
    Discover(bay);
    auto waits = [](const Call& c) { return c.kind == Call::Kind::DeviceIoControl || c.kind == Call::Kind::Sleep; };
    // full is the call record of an unstopped pass; each later pass sets the flag at one of its
    // requests or pauses.
    const std::vector<Call> full = sim->Calls();
    // The calls that end a drive's identification check: its first read of log 0xE1.
    std::vector<bool> endsIdentification(full.size(), false);
    {
        const std::vector<kvsim::Request> requests = sim->Requests();
        std::set<int> diagnosticRead;  // disks whose block has been read once
        std::size_t request = 0;
        // Requests line up one to one with DeviceIoControl calls, so the index moves only on
        // those; insert(...).second is true only for a disk's first 0xE1 read.
        for (std::size_t i = 0; i < full.size(); ++i) {
            if (full[i].kind != Call::Kind::DeviceIoControl) continue;
            ASSERT_LT(request, requests.size());
            const kvsim::Request& r = requests[request++];
            endsIdentification[i] = r.command() == 0xB0 && r.feature() == 0xD5 && r.lbaLow() == 0xE1 &&
                                    diagnosticRead.insert(r.disk).second;
        }
    }
    int identificationEnds = 0;
    int stops = 0;
    // Passes are replayed in the same order, and the hook counts calls from zero, so seen equals
    // stopAt at the chosen call.
    for (std::size_t stopAt = 0; stopAt < full.size(); ++stopAt) {
        if (!waits(full[stopAt])) continue;
        SCOPED_TRACE(stopAt);
        ++stops;
        std::atomic<bool> stop{false};
        std::size_t seen = 0;
        hook = [&](const Call&) {
            if (seen++ == stopAt) stop = true;
        };
        Discover(bay, &stop);
        const std::vector<Call> made = sim->Calls();
        ASSERT_GT(made.size(), stopAt);
        int after = 0;
        // Counts the requests and pauses made after the stopping call.
        for (std::size_t i = stopAt + 1; i < made.size(); ++i) after += waits(made[i]) ? 1 : 0;
        if (endsIdentification[stopAt]) {
            ++identificationEnds;
            EXPECT_EQ(after, 0);
        } else {
            EXPECT_LE(after, 1);
        }
    }
    EXPECT_EQ(stops, 13 + 9);  // requests and pauses of the drive that answers busy once, and of the other
    // Each of the two drives has exactly one read that ends its identification check.
    EXPECT_EQ(identificationEnds, 2);
    hook = nullptr;
}

TEST(DriveIO, RefusesMissingEmptyAndOverlongPaths) {
    struct Case {
        std::string path;
        bool null;
        const char* message;
    } cases[] = {
        {"", true, "KV_DriveIO:: 40 :: ERROR: Can not initialize the class, empty name supplied."},
        {"", false, "KV_DriveIO:: 40 :: ERROR: Can not initialize the class, empty name supplied."},
        {std::string(1024, 'x'), false,
         "KV_DriveIO:: 45 :: ERROR: Can not initialize the class, name too long supplied."},
        {std::string(4096, 'x'), false,
         "KV_DriveIO:: 45 :: ERROR: Can not initialize the class, name too long supplied."},
        {std::string(1023, 'x'), false, nullptr},
    };
    for (const Case& c : cases) {
        try {
            // A null path and an empty one give the same message; 1023 characters are accepted and
            // 1024 refused.
            KV_DriveIO io(c.null ? nullptr : c.path.c_str());
            EXPECT_EQ(c.message, nullptr);
            EXPECT_EQ(std::string(io.DeviceName), c.path);
            ASSERT_NE(io.Sata, nullptr);
            EXPECT_EQ(std::string(io.Sata->DeviceName), c.path);
            // The accessor and its SATA object hold equal names in separate buffers.
            EXPECT_NE(io.Sata->DeviceName, io.DeviceName);
        } catch (const KV_Exception& e) {
            ASSERT_NE(c.message, nullptr) << c.path.size();
            EXPECT_STREQ(e.Message, c.message);
        }
    }
}

}  // namespace
