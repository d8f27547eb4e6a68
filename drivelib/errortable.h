// The error-code table: every known 32-bit error code of the drive library and its text.
#pragma once

#include <cstdint>

// Firmware package error codes.
inline constexpr std::uint32_t KV_PACKAGE_INVALID_ERROR = 0x00010001u;
inline constexpr std::uint32_t KV_PACKAGE_CONFIG_ID_NOT_FOUND_ERROR = 0x00010002u;
inline constexpr std::uint32_t KV_PACKAGE_FILE_INACCESSABLE_ERROR = 0x00010003u;
inline constexpr std::uint32_t KV_PACKAGE_FILE_NOT_FOUND_ERROR = 0x00010004u;
inline constexpr std::uint32_t KV_PACKAGE_LOW_MEMORY_ERROR = 0x00010005u;
inline constexpr std::uint32_t KV_PACKAGE_FILE_ACCESS_ERROR = 0x00010006u;
inline constexpr std::uint32_t KV_PACKAGE_INVALID_PARM_ERROR = 0x00010007u;
inline constexpr std::uint32_t KV_PACKAGE_MANIFEST_EMPTY_ERROR = 0x00010008u;

// Drive command error codes (besides 0 and the Windows error code of a failed request).
inline constexpr std::uint32_t KV_SATA_DEVICE_NOT_PRESENT_ERROR = 0x00100001u;      // the device did not open
inline constexpr std::uint32_t KV_SATA_LOW_MEMORY_ERROR = 0x00100004u;              // no request block
inline constexpr std::uint32_t KV_SATA_INVALID_PARM_SPECIFIED_ERROR = 0x00100006u;  // a request that cannot be expressed
inline constexpr std::uint32_t KV_COMMAND_FAILURE = 0xDEADBEEFu;                    // the drive refused the command

struct KV_ErrorRecord {
    std::uint32_t Code;
    char Text[256];
};

// The whole table in its fixed order; the last record is the 0xFFFFFFFF sentinel.
inline constexpr int KV_ERROR_RECORD_COUNT = 163;
extern const KV_ErrorRecord KV_ErrorTable[KV_ERROR_RECORD_COUNT];

// Size of the shared result buffer of GetErrorCodeText, terminator included.
inline constexpr int KV_ERROR_TEXT_SIZE = 8192;

// Formats "(0x%08X:text)" for a known code (0xD000..0xDFFF share the 0xD000 record), or
// "(ECode: %08X)" for an unknown one. For 0x11000001 a non-null detail is appended after a
// line feed (a single blank when it is empty). The text lives in one process-wide buffer
// that the next call overwrites; a detail too long for it is cut.
const char* GetErrorCodeText(std::uint32_t code, const char* detail = nullptr);
