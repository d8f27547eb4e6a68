/*
 * Covers shared pieces of the drive library: parsing of the debug-flag text with its one-line
 * warning, the cut-off message buffer of the library exception, and the native platform's answer
 * to a physical-drive path on systems other than Windows.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kv_common.h"
#include "platform/platform.h"

TEST(DebugFlags, ReadsDecimalAndHexOnlyAndNamesWhatItIgnores) {
    // Leading zeros keep a number decimal; anything else is ignored with one line on stderr.
    struct Case { const char* text; int expected; bool ignored; } cases[] = {
        {nullptr, 0, false}, {"", 0, false}, {"0", 0, false}, {"32", 32, false}, {"255", 255, false},
        {"0200", 200, false}, {"0128", 128, false}, {"0x80", 0x80, false}, {"0XA4", 0xA4, false},
        {"0x00ff", 0xFF, false},
        {"256", 0, true}, {"0x100", 0, true}, {"99999999999999999999", 0, true}, {"-1", 0, true},
        {"-0", 0, true}, {"+4", 0, true}, {" 4", 0, true}, {"4 ", 0, true}, {"0x", 0, true},
        {"abc", 0, true}, {"12x", 0, true}, {"0b100", 0, true},
    };
    // Stderr is captured per case so a warning is matched to the text that caused it; a null text
    // appears as (null) in the expected warning.
    for (const auto& c : cases) {
        const std::string shown = c.text ? c.text : "(null)";
        testing::internal::CaptureStderr();
        EXPECT_EQ(KV_ParseDebugFlags(c.text), c.expected) << shown;
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.ignored) {
            EXPECT_EQ(err, "KV_DEBUG_FLAGS: ignoring \"" + shown +
                               "\": not a decimal or 0x-hex number from 0 to 255\n");
        } else {
            EXPECT_EQ(err, "") << shown;
        }
    }
}

TEST(KvException, MessageIsCutToItsBuffer) {
    std::string longText(2000, 'x');
    try {
        KV_Throw("KV_Test:: %d :: ERROR: %s", 7, longText.c_str());
        FAIL();
    } catch (const KV_Exception& e) {
        // 2000 characters are cut to 511; the first 25 must still carry the formatted number and
        // the start of the text.
        EXPECT_EQ(std::strlen(e.Message), 511u);
        EXPECT_EQ(std::strncmp(e.Message, "KV_Test:: 7 :: ERROR: xxx", 25), 0);
    }
}

TEST(NativePlatform, OpenFailsWithFileNotFoundOnLinux) {
#ifndef _WIN32
    // Built only off Windows, where opening a physical-drive path returns the invalid handle and
    // reports file-not-found.
    auto& native = kvplat::Native();
    EXPECT_EQ(native.CreateFileA("\\\\.\\PHYSICALDRIVE0", kvplat::kGenericRead, 0, kvplat::kOpenExisting, 0),
              kvplat::kInvalidHandle);
    EXPECT_EQ(native.GetLastError(), kvplat::kErrorFileNotFound);
#endif
}
