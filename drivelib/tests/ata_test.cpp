// The ATA command record, the pass-through senders and the dumps, against the simulated bay.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ata.h"
#include "bay_test_util.h"

namespace {

using kvsim::Call;

// Disk slot 1 of the bay AtaSendTest installs. With the escapes removed, the path reads
// \\.\PHYSICALDRIVE1.
const char* const kDisk1 = "\\\\.\\PHYSICALDRIVE1";

// Each test gets a bay whose disk 1 is the simulated drive with acceptAnyImage set, and a KV_SATA
// bound to that disk.
struct AtaSendTest : SimulatedBayTest {
    AtaSendTest() {
        kvsim::Bay bay;
        bay.disks[1] = kvsim::KorvalithDrive();
        bay.disks[1].acceptAnyImage = true;
        InstallBay(bay);
    }
    KV_SATA sata{kDisk1};
};

// Every task-file register gets its own value, so a test can see which one lands in which byte.
// InternalData holds i*3 (byte 1 is 3, byte 2 is 6), so a copied answer can be told from an
// untouched buffer. Buffer points into the record itself.
std::unique_ptr<KV_AtaCommand> Record(std::uint8_t command, std::uint32_t flags, std::uint32_t protocol,
                                      std::uint32_t bufferSize, std::uint32_t timeoutMs) {
    auto c = std::make_unique<KV_AtaCommand>();
    c->Command = command;
    c->Feature = 0x11;
    c->NumSectors = 0x22;
    c->LbaLow = 0x33;
    c->LbaMid = 0x44;
    c->LbaHigh = 0x55;
    c->LbaLowHob = c->LbaMidHob = c->LbaHighHob = 0x99;  // never sent
    c->Method = 1;
    c->Flags = flags;
    c->Protocol = protocol;
    c->BufferSize = bufferSize;
    c->TimeoutMs = timeoutMs;
    c->Buffer = c->InternalData;
    for (std::uint32_t i = 0; i < sizeof c->InternalData; ++i) c->InternalData[i] = static_cast<std::uint8_t>(i * 3);
    std::strcpy(c->Name, "Test Command");
    return c;
}

// Each case checks the single request block the sender built. The header is 48 bytes and the data
// follows at offset 48, so data sent to the drive adds bufferSize to inLength and data coming back
// adds it to outLength (48 + 512 = 560). The timeout is cut to whole seconds, so 999 ms gives 0.
// With protocol 0, DataTransferLength keeps 512 but neither length grows.
TEST_F(AtaSendTest, RequestBlockCarriesTheRecordInEachDirection) {
    struct Case {
        const char* what;
        std::uint8_t command;
        std::uint32_t flags, protocol, bufferSize, timeoutMs;
        std::uint16_t ataFlags;
        std::uint32_t inLength, outLength, timeoutSeconds;
    } cases[] = {
        {"data in", 0xEC, 0x04, 3, 512, 5000, 0x02, 48, 560, 5},
        {"data out", 0xB0, 0x08, 2, 512, 60000, 0x04, 560, 48, 60},
        {"no data keeps the length", 0xEC, 0x04, 0, 512, 90000, 0x01, 48, 48, 90},
        {"download DMA", 0x93, 0x08, 3, 512, 90000, 0x14, 560, 48, 90},
        {"download PIO", 0x92, 0x08, 3, 512, 999, 0x04, 560, 48, 0},
        {"zero-length data in", 0xEC, 0x04, 3, 0, 5000, 0x02, 48, 48, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim->ClearTrace();
        auto cmd = Record(c.command, c.flags, c.protocol, c.bufferSize, c.timeoutMs);
        std::string out;
        out = CaptureStdout([&] { EXPECT_EQ(Send_ATA_Command(cmd.get(), &sata), 0u); });

        const auto requests = sim->Requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto& r = requests[0];
        EXPECT_EQ(r.ioctl, 0x4D02Cu);
        EXPECT_EQ(r.header.Length, 48);
        EXPECT_EQ(r.header.AtaFlags, c.ataFlags);
        EXPECT_EQ(r.header.PathId | r.header.TargetId | r.header.Lun | r.header.ReservedAsUchar, 0);
        EXPECT_EQ(r.header.DataTransferLength, c.bufferSize);
        EXPECT_EQ(r.header.TimeOutValue, c.timeoutSeconds);
        EXPECT_EQ(r.header.ReservedAsUlong, 0u);
        EXPECT_EQ(r.header.DataBufferOffset, 48u);
        const std::uint8_t zeros[8] = {};
        EXPECT_EQ(std::memcmp(r.header.PreviousTaskFile, zeros, 8), 0);
        // Expected order: feature, sector count, LBA low, mid, high, a zero byte, the command, a
        // zero byte; the previous task file stays all zero.
        const std::uint8_t taskFile[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0, c.command, 0};
        EXPECT_EQ(std::memcmp(r.header.CurrentTaskFile, taskFile, 8), 0);
        EXPECT_EQ(r.inLength, c.inLength);
        EXPECT_EQ(r.outLength, c.outLength);
        // Only cases with 0x04 in the expected AtaFlags carry the record's bytes in the request;
        // the others carry no data at all.
        if (c.ataFlags & 0x04) {
            EXPECT_EQ(r.data, std::vector<std::uint8_t>(cmd->InternalData, cmd->InternalData + c.bufferSize));
        } else {
            EXPECT_TRUE(r.data.empty());
        }
        // Commands 0x92 and 0x93 print a download line; every sent command prints its result line
        // exactly once.
        const bool download = c.command == 0x92 || c.command == 0x93;
        EXPECT_EQ(CountOf(out, "Microcode Download Command\n"), download ? 1 : 0);
        EXPECT_EQ(CountOf(out, "DeviceIoControl: ReturnValue:0x01, ErrorRegister:0x"), 1);

        // One open with the exact flags, closed again, the error mode set first.
        const auto calls = sim->Calls();
        // calls[2] is the request itself, checked above through Requests. OpenHandles of 0 shows
        // that the close matched the open.
        ASSERT_EQ(calls.size(), 5u);
        EXPECT_EQ(calls[0].kind, Call::Kind::SetErrorMode);
        EXPECT_EQ(calls[0].value, 1u);
        EXPECT_EQ(calls[1].kind, Call::Kind::CreateFile);
        EXPECT_EQ(calls[1].path, kDisk1);
        EXPECT_EQ(calls[1].access, 0xC0000000u);
        EXPECT_EQ(calls[1].share, 3u);
        EXPECT_EQ(calls[1].disposition, 3u);
        EXPECT_EQ(calls[1].flags, 0x20000000u);
        EXPECT_EQ(calls[3].kind, Call::Kind::CancelIo);
        EXPECT_EQ(calls[4].kind, Call::Kind::CloseHandle);
        EXPECT_EQ(sim->OpenHandles(), 0);
    }
}

TEST_F(AtaSendTest, DataInCopiesTheAnswerAndAZeroLengthReadCopiesNothing) {
    // Zeroed registers make this a plain identify request to the simulated drive.
    auto identify = Record(0xEC, 0x04, 3, 512, 5000);
    identify->Feature = identify->NumSectors = identify->LbaLow = identify->LbaMid = identify->LbaHigh = 0;
    ASSERT_EQ(Send_ATA_Command(identify.get(), &sata), 0u);
    EXPECT_EQ(identify->InternalData[510], 0xA5);  // the simulated drive's integrity signature
    EXPECT_EQ(identify->ReturnedStatus, 0x50);

    // A bufferSize of 0 succeeds yet copies nothing back, so all 512 bytes keep Record's i*3
    // pattern.
    auto empty = Record(0xEC, 0x04, 3, 0, 5000);
    const std::vector<std::uint8_t> before(empty->InternalData, empty->InternalData + 512);
    ASSERT_EQ(Send_ATA_Command(empty.get(), &sata), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(empty->InternalData, empty->InternalData + 512), before);
}

TEST_F(AtaSendTest, EarlyFailuresSendNoRequest) {
    // A device that does not open is never closed; a request block whose length cannot be
    // described in 32 bits counts as one that cannot be allocated, and the device is closed
    // again. (The second runs without the dumps, which would show 2,048 bytes of the record.)
    KV_SATA absent("\\\\.\\PHYSICALDRIVE9");
    // Each case lists the result code, the text left in ErrorText, and how many cancel and close
    // calls follow. 0xFFFFFFFF data bytes plus the 48-byte header cannot be described in 32 bits.
    const struct {
        const char* what;
        KV_SATA* target;
        std::uint32_t bufferSize;
        std::uint8_t debugFlags;
        std::uint32_t code;
        const char* errorText;
        int closes;
    } cases[] = {
        {"device does not open", &absent, 512, KV_DEBUG_ATA, 0x100001,
         "Could not open target device \\\\.\\PHYSICALDRIVE9\n", 0},
        {"block beyond 32 bits", &sata, 0xFFFFFFFF, 0, 0x100004,
         "Could not open target device: \\\\.\\PHYSICALDRIVE1\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim->ClearTrace();
        auto cmd = Record(0xEC, 0x04, 3, c.bufferSize, 5000);
        DebugFlagsScope debug(c.debugFlags);
        std::uint32_t code = 0;
        const std::string out = CaptureStdout([&] { code = Send_ATA_Command(cmd.get(), c.target); });
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(cmd->ResultCode, c.code);
        EXPECT_STREQ(cmd->ErrorText, c.errorText);
        // The before-send dump prints only with debugging on; no after-return dump follows an
        // early failure.
        EXPECT_EQ(CountOf(out, "(Before Send) START:"), c.debugFlags != 0 ? 1 : 0);
        EXPECT_EQ(CountOf(out, "(After Return)"), 0);
        EXPECT_TRUE(sim->Requests().empty());
        EXPECT_EQ(CountCalls(*sim, Call::Kind::DeviceIoControl), 0);
        EXPECT_EQ(CountCalls(*sim, Call::Kind::CancelIo), c.closes);
        EXPECT_EQ(CountCalls(*sim, Call::Kind::CloseHandle), c.closes);
        EXPECT_EQ(sim->OpenHandles(), 0);
    }
}

TEST_F(AtaSendTest, FailedRequestKeepsTheBufferAndReportsTheWindowsError) {
    // The disk's request numbered 1 fails with the Windows error 1117; the sender returns that
    // code, prints nothing and leaves the buffer as it was.
    kvsim::Disk d = sim->DiskAt(1);
    d.failRequests[1] = 1117;
    sim->SetDisk(1, d);
    auto cmd = Record(0xEC, 0x04, 3, 512, 5000);
    const std::vector<std::uint8_t> before(cmd->InternalData, cmd->InternalData + 512);
    std::uint32_t code = 0;
    const std::string out = CaptureStdout([&] { code = Send_ATA_Command(cmd.get(), &sata); });
    EXPECT_EQ(code, 1117u);
    EXPECT_EQ(cmd->ResultCode, 1117u);
    EXPECT_STREQ(cmd->ErrorText, "Device IOCTL could not be properly executed.  ErrorCode: 1117");
    EXPECT_EQ(out, "");
    EXPECT_EQ(std::vector<std::uint8_t>(cmd->InternalData, cmd->InternalData + 512), before);
    EXPECT_EQ(CountCalls(*sim, Call::Kind::CloseHandle), 1);
    EXPECT_EQ(sim->OpenHandles(), 0);
}

TEST_F(AtaSendTest, CompletedRequestCountsAsSentWhateverTheDriveAnswered) {
    // The sender still returns 0 because the request itself completed. The drive's error 0x04 and
    // status 0x51 are only copied into the record and printed.
    auto cmd = Record(0x77, 0x04, 3, 512, 5000);  // a command the drive aborts
    std::uint32_t code = 1;
    const std::string out = CaptureStdout([&] { code = Send_ATA_Command(cmd.get(), &sata); });
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(out, "DeviceIoControl: ReturnValue:0x01, ErrorRegister:0x04, StatusRegister:0x51\n");
    EXPECT_EQ(cmd->ReturnedError, 0x04);
    EXPECT_EQ(cmd->ReturnedStatus, 0x51);
}

TEST_F(AtaSendTest, OtherMethodsOpenNothing) {
    // Method 3 sends nothing: only the error mode is set and no device is opened, yet with
    // debugging on both dumps still print, HOB registers included.
    auto cmd = Record(0xEC, 0x04, 3, 40, 5000);
    cmd->Method = 3;
    std::string quiet = CaptureStdout([&] { EXPECT_EQ(Send_ATA_Command(cmd.get(), &sata), 0u); });
    EXPECT_EQ(quiet, "");
    EXPECT_EQ(CountCalls(*sim, Call::Kind::SetErrorMode), 1);
    EXPECT_EQ(CountCalls(*sim, Call::Kind::CreateFile), 0);

    DebugFlagsScope debug(KV_DEBUG_ATA);
    const std::string dump = CaptureStdout([&] { EXPECT_EQ(Send_ATA_Command(cmd.get(), &sata), 0u); });
    EXPECT_EQ(CountOf(dump, "Test Command (Before Send) START:"), 1);
    EXPECT_EQ(CountOf(dump, "Test Command (After Return) START:"), 1);
    EXPECT_EQ(CountOf(dump, "LBA Low HOB:  0x99  (153)"), 2);

    // An unknown method also returns 0; its refusal prints only while debugging is on.
    cmd->Method = 7;
    const std::string unknown = CaptureStdout([&] { EXPECT_EQ(Send_ATA_Command(cmd.get(), &sata), 0u); });
    EXPECT_EQ(unknown,
              "Send_ATA_Command: Cannot send the requested ATA Command.  ERROR: Unknown method for send: <7>\n");
    KV_DebugFlags = 0;
    EXPECT_EQ(CaptureStdout([&] { Send_ATA_Command(cmd.get(), &sata); }), "");
    EXPECT_EQ(CountCalls(*sim, Call::Kind::CreateFile), 0);
}

// Method 2 uses a second sender with a different request code, which places the data away from
// offset 48 and prints its own lines with decimal registers. On failure the printed 17 and 236
// equal 0x11 and 0xEC, the feature and command that Record wrote.
TEST_F(AtaSendTest, DirectSenderPointsAtTheDataAndPrintsItsOwnLines) {
    auto download = Record(0x93, 0x08, 3, 512, 90000);
    download->Method = 2;
    download->Feature = 0x03;
    download->NumSectors = 1;
    download->LbaLow = download->LbaMid = download->LbaHigh = 0;
    std::string out = CaptureStdout([&] { EXPECT_EQ(Send_ATA_Command(download.get(), &sata), 0u); });
    EXPECT_EQ(out, "DeviceIoControl Execute.\nReturn Registers. Error: 0, status 80\n");
    auto r = sim->Requests().back();
    EXPECT_EQ(r.ioctl, 0x4D030u);
    EXPECT_EQ(r.header.AtaFlags, 0x04);  // no DMA bit from the direct sender
    EXPECT_NE(r.header.DataBufferOffset, 48u);
    EXPECT_EQ(r.data, std::vector<std::uint8_t>(download->InternalData, download->InternalData + 512));
    EXPECT_EQ(r.inLength, 560u);

    kvsim::Disk d = sim->DiskAt(1);
    d.failRequests[1] = 31;  // the replaced disk counts its requests afresh
    sim->SetDisk(1, d);
    auto identify = Record(0xEC, 0x04, 3, 512, 5000);
    identify->Method = 2;
    std::uint32_t code = 0;
    out = CaptureStdout([&] { code = Send_ATA_Command(identify.get(), &sata); });
    EXPECT_EQ(code, 31u);
    EXPECT_EQ(out,
              "DeviceIoControl Execute.\n"
              "Device IOCTL could not be properly executed.  Windows System Error: 31 , Error: 17, status 236\n");
    EXPECT_STREQ(identify->ErrorText, "Device IOCTL could not be properly executed.  ErrorCode: 31");
}

// A null name, an empty name and a 1024-character name throw KV_Exception. 1023 characters is the
// longest accepted, and then DeviceName holds the name exactly and DetailText is empty.
TEST(KvSata, RefusesMissingEmptyAndOverlongPaths) {
    struct Case {
        std::string path;
        bool null;
        const char* message;
    } cases[] = {
        {"", true, "KV_SATA:: 73 :: ERROR: Cannot initialize the class, empty name supplied."},
        {"", false, "KV_SATA:: 73 :: ERROR: Cannot initialize the class, empty name supplied."},
        {std::string(1024, 'x'), false, "KV_SATA:: 78 :: ERROR: Cannot initialize the class, name too long supplied."},
        {std::string(1023, 'x'), false, nullptr},
    };
    for (const Case& c : cases) {
        try {
            KV_SATA sata(c.null ? nullptr : c.path.c_str());
            EXPECT_EQ(c.message, nullptr);
            EXPECT_EQ(std::string(sata.DeviceName), c.path);
            EXPECT_EQ(sata.DetailText[0], '\0');
        } catch (const KV_Exception& e) {
            ASSERT_NE(c.message, nullptr) << c.path.size();
            EXPECT_STREQ(e.Message, c.message);
        }
    }
}

// 40 bytes print as one full line (0-31) and one line of 8 labelled 32-63. For 4096 bytes only the
// first 2048 print, as 64 lines, followed by a note of the 2048 left out. A null buffer of length
// 0 prints a single newline.
TEST(Dumps, CommandBufferDumpOfFortyAndOfFourThousandBytes) {
    std::vector<std::uint8_t> bytes(4096);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);

    std::string expected = "[    0-31   ] ";
    for (int i = 0; i < 32; ++i) expected += (i < 16 ? "0" : "1") + std::string(1, "0123456789ABCDEF"[i % 16]) + " ";
    expected += "\n[   32-63   ] 20 21 22 23 24 25 26 27 \n";
    EXPECT_EQ(CaptureStdout([&] { DumpCommandBuffer(bytes.data(), 40); }), expected);

    const std::string big = CaptureStdout([&] { DumpCommandBuffer(bytes.data(), 4096); });
    EXPECT_EQ(CountOf(big, "\n"), 64 + 3);
    EXPECT_EQ(big.find("[ 2016-2047 ] E0 E1 "), 63u * 111u);  // 64 full lines of 111 characters
    EXPECT_EQ(big.find("[ 2048-"), std::string::npos);
    const std::string tail = "FF \n\n Truncated the additional <2048> bytes of the <4096> bytes in the command buffer...\n\n";
    EXPECT_EQ(big.substr(big.size() - tail.size()), tail);
    EXPECT_EQ(CaptureStdout([&] { DumpCommandBuffer(nullptr, 0); }), "\n");
}

// With BufferSize 2 the dump shows bytes 00 03 of the i*3 pattern and the 5000 ms timeout as 5
// seconds. The extended printer for method 2 puts each HOB register just before its low-part
// partner.
TEST(Dumps, CommandDumpHasEveryLineInOrder) {
    auto c = Record(0xEC, 0x04, 3, 2, 5000);
    KV_SATA sata(kDisk1);
    DebugFlagsScope debug(KV_DEBUG_ATA);
    const std::string stars(113, '*');
    const std::string expected =
        "\n\nTest Command (Before Send) START:                                                  \n" + stars + "\n" +
        "                                      Method:  1 (ATA-8)        \n"
        "                                      Target:  \\\\.\\PHYSICALDRIVE1             \n"
        "                                 BufferSize :  2             \n"
        "                             Timeout Seconds:  5             \n"
        "                                      Flags :  0x04  (  4)  \n"
        "                                    Protocol:  0x03  (  3)  \n"
        "                                     Feature:  0x11  ( 17)  \n"
        "                                 Num Sectors:  0x22  ( 34)  \n"
        "                                     LBA Low:  0x33  ( 51)  \n"
        "                                     LBA Mid:  0x44  ( 68)  \n"
        "                                    LBA High:  0x55  ( 85)  \n"
        "                                     Command:  0xEC  (236)  \n"
        "----------------\nBuffer Content:\n----------------\n"
        "[    0-31   ] 00 03 \n"
        "------------------------------------------------ Test Command (Before Send) : END\n" +
        stars + "\n\n\n";
    EXPECT_EQ(CaptureStdout([&] { PrintAtaCommand(c.get(), &sata, "(Before Send)"); }), expected);

    c->Method = 2;
    const std::string extended = CaptureStdout([&] { PrintAtaCommandExtended(c.get(), &sata, "(X)"); });
    EXPECT_NE(extended.find("Method:  2 (ATA-12 Extended Cmd)"), std::string::npos);
    const char* order[] = {"Feature:", "Num Sectors:", "LBA Low HOB:", "LBA Low:", "LBA Mid HOB:",
                           "LBA Mid:", "LBA High HOB:", "LBA High:", "Command:"};
    std::size_t at = 0;
    for (const char* line : order) {
        const std::size_t next = extended.find(line, at);
        ASSERT_NE(next, std::string::npos) << line;
        at = next;
    }

    // With KV_DebugFlags 0, PrintAtaCommand prints nothing at all.
    KV_DebugFlags = 0;
    EXPECT_EQ(CaptureStdout([&] { PrintAtaCommand(c.get(), &sata, "(Before Send)"); }), "");
}

}  // namespace
