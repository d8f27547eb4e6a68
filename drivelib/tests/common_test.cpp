#include <gtest/gtest.h>

#include <cstring>

#include "kv_common.h"
#include "platform/platform.h"

TEST(DebugFlags, ParsesDecimalAndHexAndRefusesTheRest) {
    struct Case { const char* text; int expected; } cases[] = {
        {nullptr, 0}, {"", 0}, {"32", 32}, {"0x80", 0x80}, {"0XA4", 0xA4},
        {"255", 255}, {"256", 0}, {"-1", 0}, {"abc", 0}, {"12x", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KV_ParseDebugFlags(c.text), c.expected) << (c.text ? c.text : "(null)");
    }
}

TEST(KvException, MessageIsCutToItsBuffer) {
    std::string longText(2000, 'x');
    try {
        KV_Throw("KV_Test:: %d :: ERROR: %s", 7, longText.c_str());
        FAIL();
    } catch (const KV_Exception& e) {
        EXPECT_EQ(std::strlen(e.Message), 511u);
        EXPECT_EQ(std::strncmp(e.Message, "KV_Test:: 7 :: ERROR: xxx", 25), 0);
    }
}

TEST(NativePlatform, OpenFailsWithFileNotFoundOnLinux) {
#ifndef _WIN32
    auto& native = kvplat::Native();
    EXPECT_EQ(native.CreateFileA("\\\\.\\PHYSICALDRIVE0", kvplat::kGenericRead, 0, kvplat::kOpenExisting, 0),
              kvplat::kInvalidHandle);
    EXPECT_EQ(native.GetLastError(), kvplat::kErrorFileNotFound);
#endif
}
