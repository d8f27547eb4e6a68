// The simulated drive bay itself: descriptions, firmware images, faults, threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ata.h"
#include "bay_test_util.h"
#include "diag.h"
#include "drive.h"
#include "sim/sim_platform.h"

namespace {

using kvsim::Call;

TEST(SimBayFile, ReadsEveryKey) {
    const kvsim::Bay bay = kvsim::ParseBay(R"({
      "realTime": true, "startTime": 1000, "recordTrace": false, "maxSegmentSectors": 32,
      "disks": [
        { "disk": 2, "kind": "korvalith", "identification": "second", "oemId": 5, "customerId": 12,
          "configId": "ABCD1234", "model": "M", "serial": "S", "firmware": "F", "sectors": 2048,
          "sct": { "busy": 3, "then": "status", "status": 16, "formatVersion": 2 },
          "smart": "aborts", "acceptAnyImage": true,
          "faults": { "openFails": true, "openError": 21, "failRequests": [ { "request": 7, "error": 1117 } ],
                      "vanishAfter": 9, "abortSegment": 2, "rejectImages": true } },
        { "disk": 31, "kind": "foreign", "identification": "000102030405060708090a0b0c0d0e0f" } ] })");
    EXPECT_TRUE(bay.realTime);
    EXPECT_EQ(bay.startTime, 1000);
    EXPECT_FALSE(bay.recordTrace);
    EXPECT_EQ(bay.maxSegmentSectors, 32u);
    EXPECT_EQ(bay.disks[0].kind, kvsim::DiskKind::Absent);
    const kvsim::Disk& d = bay.disks[2];
    EXPECT_EQ(d.kind, kvsim::DiskKind::Korvalith);
    EXPECT_EQ(d.identification, kvsim::KnownIdentification(1));
    EXPECT_EQ(d.oemId, 5u);
    EXPECT_EQ(d.customerId, 12u);
    EXPECT_EQ(d.configId, "ABCD1234");
    EXPECT_EQ(d.model + d.serial + d.firmware, "MSF");
    EXPECT_EQ(d.sectors, 2048u);
    EXPECT_EQ(d.sct.busyAnswers, 3u);
    EXPECT_EQ(d.sct.then, kvsim::SctBehaviour::Then::Status);
    EXPECT_EQ(d.sct.extendedStatus, 16);
    EXPECT_EQ(d.sct.formatVersion, 2);
    EXPECT_EQ(d.smart, kvsim::SmartAnswer::Aborts);
    EXPECT_TRUE(d.acceptAnyImage);
    EXPECT_TRUE(d.openFails);
    EXPECT_EQ(d.openError, 21u);
    EXPECT_EQ(d.failRequests.at(7), 1117u);
    EXPECT_EQ(d.vanishAfter, 9u);
    EXPECT_EQ(d.abortSegment, 2u);
    EXPECT_TRUE(d.rejectImages);
    EXPECT_EQ(bay.disks[31].kind, kvsim::DiskKind::Foreign);
    EXPECT_EQ(bay.disks[31].identification[15], 0x0F);
}

// Why ParseBay refuses a description; "<accepted>" when it does not.
std::string RefusalReason(const char* text) {
    try {
        kvsim::ParseBay(text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<accepted>";
}

TEST(SimBayFile, RefusesWhatItCannotRead) {
    struct Case {
        const char* text;
        const char* reason;
    } cases[] = {
        {"{", "text"},
        {R"({"disk": []})", "unknown key \"disk\""},
        {R"({"disks": [{"disk": 32}]})", "disks[0].disk: 32 is not in 0..31"},
        {R"({"disks": [{"kind": "foreign"}]})", "\"disk\" number"},
        {R"({"disks": [{"disk": 1}, {"disk": 1}]})", "listed twice"},
        {R"({"disks": [{"disk": 1, "kind": "ssd"}]})", "korvalith or foreign"},
        {R"({"disks": [{"disk": 1, "identification": "third"}]})", "32 hex digits"},
        {R"({"disks": [{"disk": 1, "sct": {"then": "later"}}]})", "ready, status or readFails"},
        {R"({"disks": [{"disk": 1, "faults": {"failRequests": [{"request": 0}]}}]})", "counts from 1"},
        {R"({"disks": [{"disk": 1, "oemId": "five"}]})", "\"oemId\" has the wrong type"},
        {R"({"disks": [{"disk": 1, "faults": {"openfails": true}}]})", "unknown key \"openfails\""},
    };
    for (const auto& c : cases) {
        const std::string reason = RefusalReason(c.text);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.text << " -> " << reason;
    }
}

// A number is refused when it does not fit its field, instead of being wrapped into another
// value that would run a different bay; the reason names the field and its range.
TEST(SimBayFile, RefusesNumbersOutsideTheirFieldsRange) {
    struct Case {
        const char* text;
        const char* reason;
    } cases[] = {
        {R"({"disks": [{"disk": 4294967297}]})", "bay description: disks[0].disk: 4294967297 is not in 0..31"},
        {R"({"disks": [{"disk": 1}, {"disk": -1}]})", "bay description: disks[1].disk: -1 is not in 0..31"},
        {R"({"disks": [{"disk": 1.5}]})", "bay description: disks[0].disk: 1.5 is not a whole number in 0..31"},
        {R"({"disks": [{"disk": 1, "faults": {"vanishAfter": -1}}]})",
         "bay description: disk 1.faults.vanishAfter: -1 is not in 0..4294967295"},
        {R"({"disks": [{"disk": 1, "oemId": 4294967296}]})",
         "bay description: disk 1.oemId: 4294967296 is not in 0..4294967295"},
        {R"({"disks": [{"disk": 1, "faults": {"failRequests": [{"request": 3, "error": -5}]}}]})",
         "bay description: disk 1.faults.failRequests.error: -5 is not in 0..4294967295"},
        {R"({"maxSegmentSectors": -64})", "bay description: maxSegmentSectors: -64 is not in 0..4294967295"},
        {R"({"disks": [{"disk": 2, "sct": {"status": 65552}}]})",
         "bay description: disk 2.sct.status: 65552 is not in 0..65535"},
        {R"({"disks": [{"disk": 2, "sct": {"busy": 1.5}}]})",
         "bay description: disk 2.sct.busy: 1.5 is not a whole number in 0..4294967295"},
        {R"({"disks": [{"disk": 3, "sectors": -1}]})",
         "bay description: disk 3.sectors: -1 is not in 0..18446744073709551615"},
        {R"({"disks": [{"disk": 3, "sectors": 18446744073709551616}]})",
         "bay description: disk 3.sectors: 1.8446744073709552e+19 is not in 0..18446744073709551615"},
        {R"({"startTime": 9223372036854775808})",
         "bay description: startTime: 9223372036854775808 is not in -9223372036854775808..9223372036854775807"},
        {R"({"disks": [{"disk": 1, "faults": {"vanishAfter": true}}]})",
         "bay description: disk 1.faults: \"vanishAfter\" has the wrong type"},
        {R"({"rights": {"relaunchError": 4294967296}})", "rights: \"relaunchError\": 4294967296 is not in 0..4294967295"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RefusalReason(c.text), c.reason) << c.text;
    }

    // The edges of each range are taken as written; a whole number written with a fraction
    // part of zero is that number.
    const kvsim::Bay bay = kvsim::ParseBay(R"({
      "startTime": -9223372036854775808, "maxSegmentSectors": 4294967295,
      "disks": [
        { "disk": 0, "oemId": 0, "sectors": 18446744073709551615,
          "sct": { "busy": 2.0, "status": 65535, "formatVersion": 0 },
          "faults": { "vanishAfter": 4294967295, "failRequests": [ { "request": 4294967295, "error": 0 } ] } },
        { "disk": 31, "customerId": 4294967295, "sct": { "busy": 1e3 } } ],
      "rights": { "relaunchError": 4294967295 } })");
    EXPECT_EQ(bay.startTime, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(bay.maxSegmentSectors, 4294967295u);
    const kvsim::Disk& first = bay.disks[0];
    EXPECT_EQ(first.kind, kvsim::DiskKind::Korvalith);
    EXPECT_EQ(first.oemId, 0u);
    EXPECT_EQ(first.sectors, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(first.sct.busyAnswers, 2u);
    EXPECT_EQ(first.sct.extendedStatus, 65535);
    EXPECT_EQ(first.sct.formatVersion, 0);
    EXPECT_EQ(first.vanishAfter, 4294967295u);
    EXPECT_EQ(first.failRequests.at(4294967295u), 0u);
    EXPECT_EQ(bay.disks[31].customerId, 4294967295u);
    EXPECT_EQ(bay.disks[31].sct.busyAnswers, 1000u);
    EXPECT_EQ(bay.rights.relaunchError, 4294967295u);
    EXPECT_EQ(kvsim::ParseBay(R"({"startTime": 9223372036854775807})").startTime,
              std::numeric_limits<std::int64_t>::max());
}

TEST(SimBayFile, StartUpEntryReadsAFileOrTheDemo) {
    const std::string path = ::testing::TempDir() + "kv_sim_bay.json";
    {
        std::ofstream out(path);
        out << R"({"disks": [{"disk": 4}]})";
    }
    auto platform = kvsim::MakeSimulatedPlatform(path);
    EXPECT_NE(platform->CreateFileA("\\\\.\\PHYSICALDRIVE4", 0, 0, kvplat::kOpenExisting, 0), kvplat::kInvalidHandle);
    std::remove(path.c_str());
    EXPECT_THROW(kvsim::MakeSimulatedPlatform(path), std::runtime_error);
    EXPECT_NE(kvsim::MakeSimulatedPlatform("demo"), nullptr);
}

TEST(SimDemoBay, HoldsFourDifferentDrivesAndAForeignDisk) {
    kvsim::Bay bay = kvsim::DemoBay();
    EXPECT_TRUE(bay.realTime);
    EXPECT_FALSE(bay.recordTrace);
    bay.realTime = false;  // the same drives, without the real waiting
    kvsim::SimulatedPlatform sim(bay);
    kvsim::ScopedPlatform use(sim);
    KV_DriveDiscoveryList list;
    CaptureStdout([&] { KV_EnumerateDrives(&list); });
    ASSERT_EQ(list.Count, 4);
    std::set<std::string> models;
    std::set<std::string> ids;
    for (int i = 0; i < list.Count; ++i) {
        models.insert(list.Drives[i].ModelNo);
        ids.insert(std::string(list.Drives[i].ConfigId) + "." + std::to_string(list.Drives[i].OemId) + "." +
                   std::to_string(list.Drives[i].CustomerId));
    }
    EXPECT_EQ(models.size(), 4u);
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(bay.disks[3].identification, kvsim::KnownIdentification(1));
    EXPECT_EQ(bay.disks[0].kind, kvsim::DiskKind::Foreign);
}

TEST(SimFirmwareImage, HeaderRoundTripAndRefusals) {
    const auto image = kvsim::MakeFirmwareImage("NEWREV", 1000);
    ASSERT_EQ(image.size(), 1000u);
    EXPECT_EQ(std::memcmp(image.data(), "KVSIMFW1NEWREV  ", 16), 0);
    const auto h = kvsim::ReadFirmwareHeader(image.data(), image.size());
    EXPECT_TRUE(h.valid);
    EXPECT_EQ(h.revision, "NEWREV  ");
    EXPECT_EQ(h.length, 1000u);

    auto bad = image;
    bad[0] = 'X';
    EXPECT_FALSE(kvsim::ReadFirmwareHeader(bad.data(), bad.size()).valid);
    bad = image;
    bad[16] = 3;
    bad[17] = 0;  // declared length 3: shorter than the header
    EXPECT_FALSE(kvsim::ReadFirmwareHeader(bad.data(), bad.size()).valid);
    EXPECT_FALSE(kvsim::ReadFirmwareHeader(image.data(), 19).valid);
}

// Sends one DOWNLOAD MICROCODE segment of `count` sectors at `first` from `image`.
std::uint8_t SendSegment(KV_SATA& sata, std::vector<std::uint8_t>& image, std::uint32_t first, std::uint32_t count) {
    KV_AtaCommand c{};
    c.Command = 0x92;
    c.Feature = 0x03;
    c.NumSectors = static_cast<std::uint8_t>(count);
    c.LbaMid = static_cast<std::uint8_t>(first);
    c.LbaHigh = static_cast<std::uint8_t>(first >> 8);
    c.Method = 1;
    c.Flags = 0x08;
    c.Protocol = 3;
    c.Buffer = image.data() + first * 512;
    c.BufferSize = count * 512;
    EXPECT_EQ(Send_ATA_Command(&c, &sata), 0u);
    return c.ReturnedStatus;
}

std::uint8_t SendReset(KV_SATA& sata) {
    KV_AtaCommand c{};
    c.Command = 0x08;
    c.NumSectors = 1;
    c.Method = 1;
    c.Protocol = 3;
    c.Flags = 0x04;
    c.Buffer = c.InternalData;
    c.BufferSize = 512;
    EXPECT_EQ(Send_ATA_Command(&c, &sata), 0u);
    return c.ReturnedStatus;
}

TEST(SimDownload, SegmentsInOrderApplyTheImageWithTheLastOneAndAnythingElseIsAborted) {
    kvsim::Bay bay;
    bay.disks[0] = kvsim::KorvalithDrive();
    bay.disks[0].firmware = "OLDREV01";
    kvsim::SimulatedPlatform sim(bay);
    kvsim::ScopedPlatform use(sim);
    KV_SATA sata("\\\\.\\PHYSICALDRIVE0");
    auto image = kvsim::MakeFirmwareImage("NEWREV02", 3 * 512);
    auto junk = std::vector<std::uint8_t>(3 * 512, 0x5A);
    auto segment = [&](std::vector<std::uint8_t>& bytes, std::uint32_t first, std::uint32_t count) {
        return [&, first, count] { return SendSegment(sata, bytes, first, count); };
    };

    const struct {
        const char* what;
        std::function<std::uint8_t()> send;
        std::uint8_t status;
        const char* revision;  // reported afterwards
    } steps[] = {
        {"second segment first", segment(image, 1, 1), 0x51, "OLDREV01"},
        {"first segment", segment(image, 0, 1), 0x50, "OLDREV01"},
        {"third segment after the first", segment(image, 2, 1), 0x51, "OLDREV01"},
        {"not an image of this drive", segment(junk, 0, 3), 0x51, "OLDREV01"},
        {"first segment again", segment(image, 0, 1), 0x50, "OLDREV01"},
        // Refused, and the download in progress goes on.
        {"reset", [&] { return SendReset(sata); }, 0x51, "OLDREV01"},
        {"second segment", segment(image, 1, 1), 0x50, "OLDREV01"},
        {"third segment: the image is complete", segment(image, 2, 1), 0x50, "NEWREV02"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        std::uint8_t status = 0;
        CaptureStdout([&] { status = step.send(); });
        EXPECT_EQ(status, step.status);
        EXPECT_EQ(sim.Firmware(0), step.revision);
    }
    EXPECT_EQ(sim.ReceivedImage(0), image);
    for (const auto& r : sim.Requests()) {
        if (r.statusRegister == 0x51) {
            EXPECT_EQ(r.errorRegister, 0x04);
        }
    }
}

// Requests a drive refuses although the library's sender would carry them: each is answered
// with ABORT, while the form the library sends is carried out. DEVICE RESET is refused in every
// form, the library's too, and changes nothing.
TEST(SimDrive, RefusesWhatADriveRefuses) {
    auto image = kvsim::MakeFirmwareImage("NEWREV03", 300 * 512);
    using Build = std::function<std::unique_ptr<KV_AtaCommand>()>;
    auto record = [](std::uint8_t command, std::uint8_t feature, std::uint32_t flags) {
        auto c = std::make_unique<KV_AtaCommand>();
        c->Command = command;
        c->Feature = feature;
        c->NumSectors = 1;
        c->Method = 1;
        c->Flags = flags;
        c->Protocol = 3;
        c->Buffer = c->InternalData;
        c->BufferSize = 512;
        return c;
    };
    auto segment = [&](std::uint32_t count) -> Build {
        return [&, count] {
            auto c = record(0x92, 0x03, 0x08);
            c->NumSectors = static_cast<std::uint8_t>(count);
            c->LbaLow = static_cast<std::uint8_t>(count >> 8);
            c->Buffer = image.data();
            c->BufferSize = count * 512;
            return c;
        };
    };
    // DEVICE RESET as the library sends it, then changed by `edit`.
    auto reset = [&](std::function<void(KV_AtaCommand&)> edit = {}) -> Build {
        return [&, edit] {
            auto c = record(0x08, 0, 0x04);
            if (edit) edit(*c);
            return c;
        };
    };
    auto smartLog = [&](std::uint8_t feature, std::uint8_t log, std::uint32_t flags) -> Build {
        return [&, feature, log, flags] {
            auto c = record(0xB0, feature, flags);
            c->LbaLow = log;
            c->LbaMid = 0x4F;
            c->LbaHigh = 0xC2;
            c->InternalData[1] = 0xC0;  // SCT action 0xC000
            return c;
        };
    };
    const Build sctRequest = smartLog(0xD6, 0xE0, 0x08), statusRead = smartLog(0xD5, 0xE0, 0x04),
                diagnosticRead = smartLog(0xD5, 0xE1, 0x04);

    const struct {
        const char* what;
        std::uint32_t maxSegmentSectors;
        std::vector<Build> before;
        Build request;
        std::uint8_t status;
        kvsim::SctBehaviour sct = kvsim::SctBehaviour::BusyThenReady(1);
    } cases[] = {
        {"segment of 64 sectors", 64, {}, segment(64), 0x50},
        {"segment of 65 sectors", 64, {}, segment(65), 0x51},
        {"segment of 128 sectors", 64, {}, segment(128), 0x51},
        {"segment of 300 sectors", 64, {}, segment(300), 0x51},
        {"segment of the bay's longest", 32, {}, segment(32), 0x50},
        {"segment beyond the bay's longest", 32, {}, segment(33), 0x51},
        {"reset as the library sends it", 64, {}, reset(), 0x51},
        {"reset without data", 64, {}, reset([](KV_AtaCommand& c) { c.Protocol = 0; }), 0x51},
        {"diagnostic block without an SCT request", 64, {}, diagnosticRead, 0x51},
        {"diagnostic block after status reads alone", 64, {statusRead, statusRead}, diagnosticRead, 0x51},
        {"diagnostic block before any status read", 64, {sctRequest}, diagnosticRead, 0x51},
        {"diagnostic block while the SCT request is busy", 64, {sctRequest, statusRead}, diagnosticRead, 0x51},
        {"diagnostic block once the SCT request is ready", 64, {sctRequest, statusRead, statusRead}, diagnosticRead,
         0x50},
        {"diagnostic block after a refused reset", 64, {sctRequest, statusRead, statusRead, reset()}, diagnosticRead,
         0x50},
        {"diagnostic block after a fixed status that reads ready", 64, {sctRequest, statusRead}, diagnosticRead, 0x50,
         kvsim::SctBehaviour::FixedStatus(0)},
        {"diagnostic block after a fixed status that is not ready", 64, {sctRequest, statusRead}, diagnosticRead,
         0x51, kvsim::SctBehaviour::FixedStatus(0x10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kvsim::Bay bay;
        bay.maxSegmentSectors = c.maxSegmentSectors;
        bay.disks[0] = kvsim::KorvalithDrive();
        bay.disks[0].sct = c.sct;
        kvsim::SimulatedPlatform sim(bay);
        kvsim::ScopedPlatform use(sim);
        KV_SATA sata("\\\\.\\PHYSICALDRIVE0");
        auto r = c.request();
        std::uint32_t failedSends = 0;
        CaptureStdout([&] {
            for (const Build& step : c.before) failedSends += Send_ATA_Command(step().get(), &sata) != 0 ? 1 : 0;
            failedSends += Send_ATA_Command(r.get(), &sata) != 0 ? 1 : 0;
        });
        EXPECT_EQ(failedSends, 0u);
        EXPECT_EQ(r->ReturnedStatus, c.status);
        EXPECT_EQ(r->ReturnedError, c.status == 0x51 ? 0x04 : 0x00);
    }
}

TEST(SimFaults, OpenFailsVanishesAndFailsTheNthRequest) {
    kvsim::Bay bay;
    bay.disks[0] = kvsim::KorvalithDrive();
    bay.disks[0].openFails = true;
    bay.disks[0].openError = kvplat::kErrorAccessDenied;
    bay.disks[1] = kvsim::KorvalithDrive();
    bay.disks[1].vanishAfter = 2;
    bay.disks[1].failRequests[1] = kvplat::kErrorCrc;
    kvsim::SimulatedPlatform sim(bay);
    kvsim::ScopedPlatform use(sim);

    auto open = [&](int n) {
        const std::string path = "\\\\.\\PHYSICALDRIVE" + std::to_string(n);
        return sim.CreateFileA(path.c_str(), kvplat::kGenericRead | kvplat::kGenericWrite, 3, kvplat::kOpenExisting,
                               kvplat::kFileFlagNoBuffering);
    };
    EXPECT_EQ(open(0), kvplat::kInvalidHandle);
    EXPECT_EQ(sim.GetLastError(), kvplat::kErrorAccessDenied);
    EXPECT_EQ(open(2), kvplat::kInvalidHandle);
    EXPECT_EQ(sim.GetLastError(), kvplat::kErrorFileNotFound);
    EXPECT_EQ(sim.CreateFileA("\\\\.\\PHYSICALDRIVE01", 0, 0, kvplat::kOpenExisting, 0), kvplat::kInvalidHandle);

    KV_SATA sata("\\\\.\\PHYSICALDRIVE1");
    std::uint8_t identify[512];
    CaptureStdout([&] {
        EXPECT_EQ(Identify(&sata, identify), kvplat::kErrorCrc);  // request 1 fails
        EXPECT_EQ(Identify(&sata, identify), 0u);                 // request 2, then the disk is gone
        EXPECT_EQ(Identify(&sata, identify), 0x100001u);
    });
    EXPECT_EQ(open(1), kvplat::kInvalidHandle);

    // A disk made absent while a request holds it open: the request fails with 433.
    bay.disks[3] = kvsim::KorvalithDrive();
    sim.SetDisk(3, bay.disks[3]);
    bool pulled = false;
    sim.SetCallHook([&](const Call& c) {
        if (c.kind == Call::Kind::CreateFile && c.disk == 3 && !pulled) {
            pulled = true;
            sim.SetDisk(3, kvsim::Disk{});
        }
    });
    KV_SATA disk3("\\\\.\\PHYSICALDRIVE3");
    std::uint32_t code = 0;
    CaptureStdout([&] { code = Identify(&disk3, identify); });
    EXPECT_EQ(code, kvplat::kErrorNoSuchDevice);
    EXPECT_TRUE(pulled);
    EXPECT_EQ(open(3), kvplat::kInvalidHandle);
    EXPECT_EQ(sim.GetLastError(), kvplat::kErrorFileNotFound);
    sim.SetCallHook(nullptr);
    EXPECT_EQ(sim.OpenHandles(), 0);
    EXPECT_FALSE(sim.CloseHandle(0x1234));
    EXPECT_EQ(sim.GetLastError(), kvplat::kErrorInvalidHandle);
}

TEST(SimClock, SleepIsVirtualAndTimeFollowsIt) {
    kvsim::Bay bay;
    bay.startTime = 5000;
    kvsim::SimulatedPlatform sim(bay);
    std::vector<std::uint32_t> seen;
    sim.SetCallHook([&](const Call& c) {
        if (c.kind == Call::Kind::Sleep) seen.push_back(c.value);
    });
    sim.Sleep(60000);
    sim.Sleep(1500);
    EXPECT_EQ(sim.SleptMs(), 61500u);
    EXPECT_EQ(sim.Sleeps(), (std::vector<std::uint32_t>{60000, 1500}));
    EXPECT_EQ(seen, sim.Sleeps());
    EXPECT_EQ(sim.Time(), 5061);
}

TEST(SimThreads, WorkersAndAnInspectingThreadShareTheBay) {
    kvsim::Bay bay;
    for (int n = 0; n < 4; ++n) bay.disks[static_cast<std::size_t>(n)] = kvsim::KorvalithDrive();
    kvsim::SimulatedPlatform sim(bay);
    kvsim::ScopedPlatform use(sim);
    std::atomic<bool> done{false};
    std::vector<std::thread> workers;
    CaptureStdout([&] {
        for (int n = 0; n < 4; ++n) {
            workers.emplace_back([n] {
                KV_SATA sata(("\\\\.\\PHYSICALDRIVE" + std::to_string(n)).c_str());
                std::uint8_t block[512];
                for (int i = 0; i < 50; ++i) GetDiagInfo(block, &sata);
            });
        }
        std::thread inspector([&] {
            while (!done) {
                (void)sim.Requests().size();
                (void)sim.SleptMs();
            }
        });
        for (auto& w : workers) w.join();
        done = true;
        inspector.join();
    });
    EXPECT_EQ(sim.Requests().size(), 4u * 50u * 3u);
    EXPECT_EQ(sim.SleptMs(), 4u * 50u * 1000u);
    EXPECT_EQ(sim.OpenHandles(), 0);
}

}  // namespace
