// Types and settings shared by every area of the drive library.
#pragma once

#include <cstdint>

// Debug-flag byte. Zero unless the environment variable KV_DEBUG_FLAGS (decimal or 0x-hex)
// sets it at start-up. Bits: 0x04 packages, checksums and the debug log; 0x20 ATA command
// dumps, command errors and download progress; 0x80 drive inspection and update banners.
extern std::uint8_t KV_DebugFlags;

inline constexpr std::uint8_t KV_DEBUG_PACKAGE = 0x04;
inline constexpr std::uint8_t KV_DEBUG_ATA = 0x20;
inline constexpr std::uint8_t KV_DEBUG_DRIVE = 0x80;

// Prints a line of `count` tildes, as the debug banners frame their fields.
void KV_PrintTildes(int count);

// Parses a KV_DEBUG_FLAGS value: decimal, or hex after "0x". Anything else, or a number above
// 255, gives 0 and one line on standard error; an unset or empty value gives 0 quietly.
std::uint8_t KV_ParseDebugFlags(const char* text);

// The library's exception: one message of at most 511 characters, no code.
struct KV_Exception {
    char Message[512];

    KV_Exception();
    explicit KV_Exception(const char* message);
};

// Builds and throws a KV_Exception from a printf format (cut to 511 characters).
[[noreturn]] void KV_Throw(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One recognised drive, as discovery fills it.
struct KV_DriveInfo {
    char DriveLabel[128];
    char ConfigId[128];
    std::uint32_t CustomerId;
    std::uint32_t OemId;
    char ModelNo[128];
    char SerialNo[128];
    char FwRevision[128];
    std::uint64_t RawCapacityMB;
};
static_assert(sizeof(KV_DriveInfo) == 656);

inline constexpr int KV_MAX_DISCOVERED_DRIVES = 15;

struct KV_DriveDiscoveryList {
    std::int32_t Count;
    KV_DriveInfo Drives[KV_MAX_DISCOVERED_DRIVES];
};
