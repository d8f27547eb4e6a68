#pragma once
// Command-line option names of the self-test vocabulary. They are compiled in and built at
// start-up, but nothing in the program parses, compares or prints them: the application reads
// only its own "-brand" switch.
//
// The program holds three copies of the list, each built at its own place among the start-up
// steps (see startup_tables.cpp). One CommandLineOptionNameList object is one copy: its 32
// names are built in list order and destroyed in the reverse order at exit.

#include <cstddef>
#include <string>

inline constexpr std::size_t CommandLineOptionCount = 32;

struct CommandLineOptionNameList {
    const std::string Names[CommandLineOptionCount] = {
        "LOG=",
        "-DIAGNOSTICS_KEY=",
        "-TOPOLOGY_ID=",
        "-VALIDATE_ONLY",
        "-IGNORE_VALIDATION",
        "-VERSION",
        "-CREATE_OEM_PKG",
        "-LOGS",
        "-PROCESS_SSD",
        "-RESCAN_SG_BUS",
        "-FIND_KV_DRIVES",
        "-ADD_SSD",
        "-STANDBY_NOW",
        "-FW_UPDATE",
        "-MST",
        "-DOWNLOAD_MFB",
        "-FLASH_TEST",
        "-SECURE_ERASE",
        "-CLEAR_SMART",
        "-UNBUNDLE_LOGS",
        "-CHECK_SETUP",
        "-PRODUCTIZE_SSD",
        "-PFLOCK",
        "-FW_CONTAINER",
        "-DEBUG_ON",
        "-NO_REDISCOVERY",
        "-LARGE_DFP",
        "-LEGACY_DFP",
        "-READ_BLOCK_INFORMATION",
        "-NO_FLASH_TEST",
        "-READ_FLASH_ID",
        "-FEATURE=",
    };
};

// The three copies in the order they are built; fixed at load time.
extern const CommandLineOptionNameList* const CommandLineOptionNameCopies[3];
