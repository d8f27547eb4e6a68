#pragma once
// Command-line option names of the self-test vocabulary. They are compiled in and built at
// start-up, but nothing in the program parses, compares or prints them: the application reads
// only its own "-brand" switch.
//
// The names are kept as ONE copy. Declaring them as internal-linkage constants in a header would
// give every including unit its own copy of the same 32 texts; nothing can tell such copies apart,
// so the list is defined once (in startup_tables.cpp) and declared here.

#include <cstddef>
#include <string>

inline constexpr std::size_t CommandLineOptionCount = 32;

// The 32 names in their defined order, from "LOG=" to "-FEATURE=".
extern const std::string CommandLineOptionNames[CommandLineOptionCount];
