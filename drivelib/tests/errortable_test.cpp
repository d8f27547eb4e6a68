/*
 * Checks the library's error table and GetErrorCodeText, which formats a code as its hexadecimal
 * value followed by its table text. The table must hold each code once, with every text fitting
 * its fixed field, the generic failure code first and a sentinel last. For values with no entry,
 * the lookup falls back to printing the bare code. It maps a whole range onto one panic entry and
 * appends caller detail for one code only. The formatted text lives in a single buffer that each
 * call clears and rewrites.
 */
#include "errortable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

TEST(ErrorTable, HoldsEachCodeOnceEndingWithTheSentinel) {
    std::set<std::uint32_t> codes;
    for (const KV_ErrorRecord& record : KV_ErrorTable) {
        // insert reports false on a repeated code, and the failure message prints that code in
        // hex.
        EXPECT_TRUE(codes.insert(record.Code).second) << std::hex << record.Code;
        // strlen below sizeof proves each text leaves room for its terminator inside the fixed
        // field.
        EXPECT_LT(std::strlen(record.Text), sizeof record.Text);
    }
    EXPECT_EQ(codes.size(), 163u);
    EXPECT_EQ(KV_ErrorTable[0].Code, 0xDEADBEEFu);
    EXPECT_EQ(KV_ErrorTable[KV_ERROR_RECORD_COUNT - 1].Code, 0xFFFFFFFFu);
    EXPECT_STREQ(KV_ErrorTable[KV_ERROR_RECORD_COUNT - 1].Text, "KV_LAST_ITEM_UNKNOWN");
}

TEST(ErrorTable, TextsThatAreEasyToGetWrong) {
    // A linear search that returns "<missing>" for an absent code, so absence can be checked as an
    // ordinary string.
    auto textOf = [](std::uint32_t code) -> std::string {
        for (const KV_ErrorRecord& record : KV_ErrorTable) {
            if (record.Code == code) return record.Text;
        }
        return "<missing>";
    };
    // One 8-bit dash byte, and trailing or doubled blanks kept as they are.
    EXPECT_EQ(textOf(0xC04F), "KV_SCT (C04Fh): VELD only - ChangeSectorSize Command Failed \x96 Fatal Error ");
    EXPECT_EQ(textOf(0xDEADBEEF), "Command Failure:  The operation could not be completed successfully.");
    EXPECT_EQ(textOf(0xC057),
              "KV_SCT (C057h):  Not PFLOCKed the drive did not PFLOCK unlock because it was not locked in the first "
              "place.");
    // Codes that count in hexadecimal as if decimal: no 0x00100013, 0x00100009 is followed by 0x00100010.
    EXPECT_EQ(textOf(0x00100013), "<missing>");
    EXPECT_EQ(textOf(0x00100010), "KV_SATA_NOT_KORVALITH_DRIVE_ERROR");
    EXPECT_EQ(textOf(0x10090020), "KV_VANTREL_ALREADY_RUNNING_MFB_ERROR");
    EXPECT_EQ(textOf(0x12000010), "KV_SG_HOST_PASSTHROUGH_ERROR");
}

struct TextCase {
    std::uint32_t code;
    const char* detail;
    const char* expected;
};

TEST(ErrorTable, GetErrorCodeText) {
    // 121 (0x79) has no entry and prints as ECode with eight hex digits. 0xD123 and 0xDFFF both
    // print 0xD000's panic text, while 0xE000, just past that range, falls back. An empty detail
    // still adds the newline and a blank.
    const TextCase cases[] = {
        {0x00100001, nullptr, "(0x00100001:KV_SATA_DEVICE_NOT_PRESENT_ERROR)"},
        {0, nullptr, "(0x00000000:KV_SCT (0000h): Command complete without error)"},
        {5, nullptr, "(0x00000005:KV_SCT (0005h): Invalid Selection code in Error Recovery command)"},
        {121, nullptr, "(ECode: 00000079)"},
        {0xD123, nullptr, "(0x0000D000:KV_SCT:Panic During MFB Format, lower 12bits are the panic code.)"},
        {0xDFFF, nullptr, "(0x0000D000:KV_SCT:Panic During MFB Format, lower 12bits are the panic code.)"},
        {0xE000, nullptr, "(ECode: 0000E000)"},
        {0x00010009, nullptr, "(ECode: 00010009)"},
        {0xFFFFFFFF, nullptr, "(0xFFFFFFFF:KV_LAST_ITEM_UNKNOWN)"},
        {0x11000001, "sense 70 00 05", "(0x11000001:KV_SG_DEVICE_CHECK_CONDITION_ERROR)\nsense 70 00 05"},
        {0x11000001, "", "(0x11000001:KV_SG_DEVICE_CHECK_CONDITION_ERROR)\n "},
        {0x11000001, nullptr, "(0x11000001:KV_SG_DEVICE_CHECK_CONDITION_ERROR)"},
        // The detail belongs to 0x11000001 alone; a percent sign in it is plain text.
        {0x00100001, "ignored", "(0x00100001:KV_SATA_DEVICE_NOT_PRESENT_ERROR)"},
        {0x11000001, "100%s", "(0x11000001:KV_SG_DEVICE_CHECK_CONDITION_ERROR)\n100%s"},
    };
    for (const TextCase& c : cases) {
        // std::hex makes a failing case name its code in hex.
        EXPECT_STREQ(GetErrorCodeText(c.code, c.detail), c.expected) << std::hex << c.code;
    }
}

TEST(ErrorTable, LongDetailIsCutToTheBuffer) {
    const std::string detail(20000, 'd');
    const char* text = GetErrorCodeText(0x11000001, detail.c_str());
    const std::string prefix = "(0x11000001:KV_SG_DEVICE_CHECK_CONDITION_ERROR)\n";
    // The output is cut to the buffer size, with one byte kept for the terminator.
    ASSERT_EQ(std::strlen(text), static_cast<std::size_t>(KV_ERROR_TEXT_SIZE - 1));
    EXPECT_EQ(std::string(text, prefix.size()), prefix);
    // The next call starts from a clean buffer.
    EXPECT_STREQ(GetErrorCodeText(0xE000, nullptr), "(ECode: 0000E000)");
    // text still points at the buffer the second call rewrote. "(ECode: 0000E000)" is 17
    // characters, yet byte 20 is zero although the long detail had filled it, so each call clears
    // the buffer rather than only overwriting its start.
    EXPECT_EQ(text[20], '\0');
}

}  // namespace
