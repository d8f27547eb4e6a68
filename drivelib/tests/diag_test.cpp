// Identification and the SCT diagnostic exchange, in virtual time.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bay_test_util.h"
#include "diag.h"

namespace {

using kvsim::SctBehaviour;

// Drive 0's KV_SATA accessor; sim stays null until a test calls Start, so every test installs its
// bay before using it.
struct DiagTest : SimulatedBayTest {
    // Status reads are command 0xB0 with feature 0xD5 on log 0xE0; the block read uses log 0xE1
    // and the request uses feature 0xD6.
    std::vector<kvsim::Request> StatusReads() const {
        std::vector<kvsim::Request> reads;
        for (const auto& r : sim->Requests()) {
            if (r.command() == 0xB0 && r.feature() == 0xD5 && r.lbaLow() == 0xE0) reads.push_back(r);
        }
        return reads;
    }
    std::unique_ptr<KV_SATA> sata = std::make_unique<KV_SATA>("\\\\.\\PHYSICALDRIVE0");
};

TEST_F(DiagTest, ReadyDriveGivesItsBlockAfterOneRequestOneStatusReadAndOnePause) {
    kvsim::Disk d = kvsim::KorvalithDrive();
    d.oemId = 0x01020304;
    Start(d);
    std::uint8_t block[512];
    std::memset(block, 0xEE, sizeof block);
    std::uint32_t code = 1;
    const std::string out = CaptureStdout([&] { code = GetDiagInfo(block, sata.get()); });
    EXPECT_EQ(code, 0u);
    // oemId 0x01020304 is stored little-endian at bytes 8 to 11, so byte 8 holds 0x04 and byte 11
    // holds 0x01.
    EXPECT_EQ(block[8], 0x04);
    EXPECT_EQ(block[11], 0x01);
    // Bytes 240 to 255 carry the identification value that the signature check compares.
    EXPECT_EQ(std::memcmp(block + 240, KV_DriveIdentificationValues[0], 16), 0);
    // One 1000 ms pause for a drive that is ready at its first status read.
    EXPECT_EQ(sim->Sleeps(), std::vector<std::uint32_t>{1000});

    // Request, status read, block read: registers, direction, time-out and the SCT key.
    const auto requests = sim->Requests();
    ASSERT_EQ(requests.size(), 3u);
    const struct {
        std::uint8_t feature, lbaLow;
        std::uint16_t ataFlags;
    } expected[] = {{0xD6, 0xE0, 0x04}, {0xD5, 0xE0, 0x02}, {0xD5, 0xE1, 0x02}};
    for (int i = 0; i < 3; ++i) {
        const auto& r = requests[static_cast<std::size_t>(i)];
        EXPECT_EQ(r.command(), 0xB0);
        EXPECT_EQ(r.feature(), expected[i].feature);
        EXPECT_EQ(r.sectorCount(), 1);
        EXPECT_EQ(r.lbaLow(), expected[i].lbaLow);
        // Every 0xB0 command carries 0x4F and 0xC2 in LBA mid and high.
        EXPECT_EQ(r.lbaMid(), 0x4F);
        EXPECT_EQ(r.lbaHigh(), 0xC2);
        EXPECT_EQ(r.header.AtaFlags, expected[i].ataFlags);
        EXPECT_EQ(r.header.DataTransferLength, 512u);
        EXPECT_EQ(r.header.TimeOutValue, 5u);
    }
    std::vector<std::uint8_t> key(512, 0);
    // The key sector is all zero except byte 1.
    key[1] = 0xC0;
    EXPECT_EQ(requests[0].data, key);
    // The always-printed register line, once per request; nothing else without debug bits.
    const std::string line = "DeviceIoControl: ReturnValue:0x01, ErrorRegister:0x00, StatusRegister:0x50\n";
    EXPECT_EQ(out, line + line + line);
}

TEST_F(DiagTest, StatusPollingEndsAsTheDriveAnswers) {
    // The 900-busy and 901-busy cases sit on either side of the limit: one more busy answer turns
    // a block read into result 0xFFFF and the 900-second time-out line; a failed status read stops
    // polling with result 0 and no block.
    struct Case {
        const char* what;
        SctBehaviour sct;
        std::uint32_t code;        // GetDiagInfo's result
        std::size_t statusReads;
        std::size_t pauses;
        bool blockRead;
        bool timeOutLine;
    } cases[] = {
        {"fixed status 0x0010", SctBehaviour::FixedStatus(0x0010), 0x10, 9, 8, false, false},
        {"busy 900 times, then ready", SctBehaviour::BusyThenReady(900), 0, 901, 901, true, false},
        {"busy 901 times", SctBehaviour::BusyThenReady(901), 0xFFFF, 901, 900, false, true},
        {"busy 10 times, then another status", SctBehaviour::FixedStatus(0x0022, 10), 0x22, 11, 10, false, false},
        {"format version 2", {0, SctBehaviour::Then::Ready, 0, 2}, 0, 9, 8, false, false},
        {"status read fails", SctBehaviour::ReadFails(), 0, 1, 0, false, false},
        {"busy twice, then the read fails", SctBehaviour::ReadFails(2), 0, 3, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvsim::Disk d = kvsim::KorvalithDrive();
        d.sct = c.sct;
        Start(d);
        std::uint8_t block[512];
        std::memset(block, 0xEE, sizeof block);
        std::uint32_t code = 1;
        // code starts at 1, so a 0 can only come from GetDiagInfo.
        const std::string out = CaptureStdout([&] { code = GetDiagInfo(block, sata.get()); });
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(StatusReads().size(), c.statusReads);
        EXPECT_EQ(sim->Sleeps().size(), c.pauses);
        EXPECT_EQ(sim->SleptMs(), c.pauses * 1000u);
        // Only a run that reached the ready state ends with the log 0xE1 block read.
        EXPECT_EQ(sim->Requests().back().lbaLow() == 0xE1, c.blockRead);
        EXPECT_EQ(CountOf(out, "Task running in background timed out after 900 seconds.\n"), c.timeOutLine ? 1 : 0);
        // Without a block read the block is cleared to zero, not left at its 0xEE fill.
        if (!c.blockRead) {
            EXPECT_EQ(std::vector<std::uint8_t>(block, block + 512), std::vector<std::uint8_t>(512, 0));
        }
    }
}

TEST_F(DiagTest, RunOutOfRetriesPrintsTheLastAnswerUnderTheAtaBit) {
    kvsim::Disk d = kvsim::KorvalithDrive();
    d.sct = SctBehaviour::FixedStatus(0x0010);
    Start(d);
    // With the ATA debug bit set, running out of retries prints a header for each attempt and a
    // summary of the last status answer.
    DebugFlagsScope debug(KV_DEBUG_ATA);
    std::uint32_t status = 0;
    std::uint32_t ready = 1;
    const std::string out = CaptureStdout([&] { ready = Check_For_SCT_Response(sata.get(), &status); });
    // 0 means no ready answer came, while status still holds the last exit status read, 0x10.
    EXPECT_EQ(ready, 0u);
    EXPECT_EQ(status, 0x10u);
    const std::string lines =
        "Check_For_SCT_Response:: ERROR: Ran out of retries while waiting for a SCT response.\n"
        "----------------------------------------------------------------------\n"
        "  Device State: 0           \n"
        "   Action Code: 0x0000   \n"
        " Function Code: 0x0000   \n"
        "   Exit Status: 0x0010   \n"
        "         ERROR: Ran out of retries!   \n"
        "----------------------------------------------------------------------\n";
    ASSERT_GE(out.size(), lines.size());
    EXPECT_EQ(out.substr(out.size() - lines.size()), lines);
    // One header per poll, nine in all, matching the nine status reads of a fixed-status drive.
    for (int poll = 1; poll <= 9; ++poll) {
        EXPECT_EQ(CountOf(out, "Check SMART Status - Attempt #" + std::to_string(poll) + " (Before Send) START:"), 1);
    }
}

TEST_F(DiagTest, SignatureMatchesEitherValueExactly) {
    // Flips one bit of one byte of a known value; bytes 0 and 15 of the value are bytes 240 and
    // 255 of the block, the first and last compared.
    auto changed = [](int which, int byte) {
        kvsim::IdentificationValue v = kvsim::KnownIdentification(which);
        v[static_cast<std::size_t>(byte)] ^= 0x01;
        return v;
    };
    struct Case {
        const char* what;
        kvsim::Disk disk;
        std::uint32_t expected;
    } cases[] = {
        {"first value", kvsim::KorvalithDrive(0), 1},
        {"second value", kvsim::KorvalithDrive(1), 1},
        {"foreign value", kvsim::ForeignDisk(), 0},
        {"SCT request aborted", kvsim::ForeignDisk(kvsim::SmartAnswer::Aborts), 0},
        {"no answer", kvsim::ForeignDisk(kvsim::SmartAnswer::NoAnswer), 0},
        {"status read fails", kvsim::KorvalithDrive(), 0},
        {"first value, byte 240 changed", kvsim::KorvalithDrive(0), 0},
        {"first value, byte 255 changed", kvsim::KorvalithDrive(0), 0},
        {"second value, byte 240 changed", kvsim::KorvalithDrive(1), 0},
        {"second value, byte 255 changed", kvsim::KorvalithDrive(1), 0},
    };
    // Cases 5 to 9 are adjusted after the table so that each differs from its listed drive in a
    // single field.
    cases[5].disk.sct = SctBehaviour::ReadFails();
    cases[6].disk.identification = changed(0, 0);
    cases[7].disk.identification = changed(0, 15);
    cases[8].disk.identification = changed(1, 0);
    cases[9].disk.identification = changed(1, 15);
    // The two known values differ, so each match case tests a separate comparison.
    EXPECT_NE(std::memcmp(KV_DriveIdentificationValues[0], KV_DriveIdentificationValues[1], 16), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.disk);
        // 2 is neither expected answer, so a skipped assignment cannot pass.
        std::uint32_t result = 2;
        CaptureStdout([&] { result = CheckDriveSignature(sata.get()); });
        EXPECT_EQ(result, c.expected);
        // Every handle opened for the check is closed again, whatever the result.
        EXPECT_EQ(sim->OpenHandles(), 0);
    }
}

TEST_F(DiagTest, IdentifyRegistersAndFailure) {
    kvsim::Disk d = kvsim::KorvalithDrive();
    d.model = "MODEL";
    Start(d);
    std::uint8_t data[512];
    CaptureStdout([&] { EXPECT_EQ(Identify(sata.get(), data), 0u); });
    const auto requests = sim->Requests();
    const auto& r = requests.at(0);
    EXPECT_EQ(r.command(), 0xEC);
    EXPECT_EQ(r.sectorCount(), 1);
    EXPECT_EQ(r.feature() | r.lbaLow() | r.lbaMid() | r.lbaHigh(), 0);
    EXPECT_EQ(r.header.AtaFlags, 0x02);
    EXPECT_EQ(r.outLength, 560u);
    EXPECT_EQ(r.header.TimeOutValue, 5u);
    EXPECT_EQ(data[54], 'O');  // "MO" of the model, bytes swapped within the word
    EXPECT_EQ(data[55], 'M');

    // Drive 7 is not in the bay, so the open fails; Identify returns 0x100001, zeroes the data
    // over its 0xFF fill and, under the ATA bit, names the device it could not open.
    KV_SATA absent("\\\\.\\PHYSICALDRIVE7");
    std::memset(data, 0xFF, sizeof data);
    DebugFlagsScope debug(KV_DEBUG_ATA);
    std::uint32_t code = 0;
    const std::string out = CaptureStdout([&] { code = Identify(&absent, data); });
    EXPECT_EQ(code, 0x100001u);
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + 512), std::vector<std::uint8_t>(512, 0));
    EXPECT_NE(out.find("Identify:: ERROR: Could not open target device \\\\.\\PHYSICALDRIVE7\n\n"), std::string::npos);
}

}  // namespace
