#include <gtest/gtest.h>

#include <string>

#include "option_names.h"

namespace {

TEST(OptionNames, HoldThe32NamesInOrder) {
    const char* const expected[] = {
        "LOG=",           "-DIAGNOSTICS_KEY=", "-TOPOLOGY_ID=",  "-VALIDATE_ONLY",  "-IGNORE_VALIDATION",
        "-VERSION",       "-CREATE_OEM_PKG",   "-LOGS",          "-PROCESS_SSD",    "-RESCAN_SG_BUS",
        "-FIND_KV_DRIVES", "-ADD_SSD",         "-STANDBY_NOW",   "-FW_UPDATE",      "-MST",
        "-DOWNLOAD_MFB",  "-FLASH_TEST",       "-SECURE_ERASE",  "-CLEAR_SMART",    "-UNBUNDLE_LOGS",
        "-CHECK_SETUP",   "-PRODUCTIZE_SSD",   "-PFLOCK",        "-FW_CONTAINER",   "-DEBUG_ON",
        "-NO_REDISCOVERY", "-LARGE_DFP",       "-LEGACY_DFP",    "-READ_BLOCK_INFORMATION",
        "-NO_FLASH_TEST", "-READ_FLASH_ID",    "-FEATURE=",
    };
    static_assert(std::size(expected) == CommandLineOptionCount);
    for (std::size_t i = 0; i < CommandLineOptionCount; ++i) {
        EXPECT_EQ(CommandLineOptionNames[i], expected[i]) << "name " << i + 1;
    }
}

}  // namespace
