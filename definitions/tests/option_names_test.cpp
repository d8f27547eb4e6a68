/*
 * Checks that the command-line option names exist as three separately stored copies, each holding
 * the same 32 names in the same order.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "option_names.h"

namespace {

TEST(OptionNames, ThreeSeparateCopiesHoldThe32NamesInOrder) {
    const char* const expected[] = {
        "LOG=",           "-DIAGNOSTICS_KEY=", "-TOPOLOGY_ID=",  "-VALIDATE_ONLY",  "-IGNORE_VALIDATION",
        "-VERSION",       "-CREATE_OEM_PKG",   "-LOGS",          "-PROCESS_SSD",    "-RESCAN_SG_BUS",
        "-FIND_KV_DRIVES", "-ADD_SSD",         "-STANDBY_NOW",   "-FW_UPDATE",      "-MST",
        "-DOWNLOAD_MFB",  "-FLASH_TEST",       "-SECURE_ERASE",  "-CLEAR_SMART",    "-UNBUNDLE_LOGS",
        "-CHECK_SETUP",   "-PRODUCTIZE_SSD",   "-PFLOCK",        "-FW_CONTAINER",   "-DEBUG_ON",
        "-NO_REDISCOVERY", "-LARGE_DFP",       "-LEGACY_DFP",    "-READ_BLOCK_INFORMATION",
        "-NO_FLASH_TEST", "-READ_FLASH_ID",    "-FEATURE=",
    };
    // Fails compilation if the expected list and CommandLineOptionCount differ in length.
    static_assert(std::size(expected) == CommandLineOptionCount);
    std::set<const std::string*> strings;
    for (std::size_t copy = 0; copy < std::size(CommandLineOptionNameCopies); ++copy) {
        // Each copy is reached through a pointer in CommandLineOptionNameCopies.
        const auto& names = CommandLineOptionNameCopies[copy]->Names;
        for (std::size_t i = 0; i < CommandLineOptionCount; ++i) {
            EXPECT_EQ(names[i], expected[i]) << "copy " << copy + 1 << ", name " << i + 1;
            strings.insert(&names[i]);
        }
    }
    // The set holds addresses, so 96 = 3 × 32 distinct strings; if any two copies shared a string,
    // the count would drop.
    EXPECT_EQ(strings.size(), 96u);
}

}  // namespace
