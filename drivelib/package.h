// The firmware package reader.
//
// A package is one file: a 1,120-byte header, a file table of 1,024-byte entries, a second
// table of 1,176-byte entries (loaded, never read) and a data area, at the offsets that the
// header gives. All numbers are 32-bit little-endian. Two CRC-32 values guard it: one over
// bytes 8 to the end of the file, and one over header bytes 4 to 1,119 (so it covers the
// first). A package whose file name contains ".DFP" or ".dfp" is decrypted before it is checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "download.h"

struct KV_PackageHeader {
    std::uint32_t HeaderCRC32;        // CRC-32 of header bytes 4..1,119
    std::uint32_t OverallCRC32;       // CRC-32 of file bytes 8..end
    std::uint8_t Reserved1[260];
    char Version[32];                 // "major.minor.x.y", zero-terminated
    std::uint32_t DataEnd;            // first byte after the data area
    std::uint32_t FileTableOffset;
    std::uint32_t FileCount;
    std::uint32_t FileTableSize;      // computed on load: FileCount * 1,024
    std::uint32_t SecondTableOffset;
    std::uint32_t SecondTableSize;    // computed on load: SecondTableCount * 1,176
    std::uint32_t SecondTableCount;
    std::uint32_t DataOffset;
    std::uint32_t DataSize;           // computed on load: DataEnd - DataOffset
    std::uint8_t Reserved2[784];
};
static_assert(sizeof(KV_PackageHeader) == 0x460);
static_assert(offsetof(KV_PackageHeader, Version) == 0x10C);
static_assert(offsetof(KV_PackageHeader, DataEnd) == 0x12C);
static_assert(offsetof(KV_PackageHeader, DataSize) == 0x14C);

// One entry of the file table.
struct KV_PackageFileEntry {
    std::uint32_t Reserved;
    std::uint32_t Offset;   // from the start of the data area (plain files)
    std::uint32_t Size;     // bytes of the result; for a composite file head included
    std::uint32_t Kind;     // 1: composite (512-byte head + the bytes of the linked file)
    char Name[356];
    std::uint8_t Head[512];
    char LinkName[140];
};
static_assert(sizeof(KV_PackageFileEntry) == 1024);
static_assert(offsetof(KV_PackageFileEntry, Head) == 0x174);
static_assert(offsetof(KV_PackageFileEntry, LinkName) == 0x374);

inline constexpr std::uint32_t KV_PACKAGE_HEADER_SIZE = sizeof(KV_PackageHeader);
inline constexpr std::uint32_t KV_PACKAGE_FILE_ENTRY_SIZE = sizeof(KV_PackageFileEntry);
inline constexpr std::uint32_t KV_PACKAGE_SECOND_ENTRY_SIZE = 1176;
inline constexpr std::uint32_t KV_PACKAGE_COMPOSITE_HEAD_SIZE = 512;
inline constexpr std::uint32_t KV_PACKAGE_KIND_COMPOSITE = 1;
// Composite files may link to composite files, this many levels deep at most.
inline constexpr int KV_PACKAGE_MAX_LINK_DEPTH = 32;
// Largest composite file a lookup builds: the largest image a download can address. A larger
// one could never reach a drive and is refused unbuilt.
inline constexpr std::uint32_t KV_PACKAGE_MAX_COMPOSITE_SIZE = kKvMaxDownloadSectors * 512u;
// The reader's own format version; a package must share its first two numbers.
inline constexpr const char* KV_PACKAGE_READER_VERSION = "1.0.1.11122010";

class KV_Internal_PackageManager {
public:
    KV_Internal_PackageManager();
    ~KV_Internal_PackageManager();
    KV_Internal_PackageManager(const KV_Internal_PackageManager&) = delete;
    KV_Internal_PackageManager& operator=(const KV_Internal_PackageManager&) = delete;

    // Reads, decrypts (".DFP"/".dfp" in the file name) and checks the package, and keeps copies of
    // its tables. Returns 0, or throws KV_Exception (110 null path, 123 unreadable or empty,
    // 153 corrupted, 189 other format version).
    std::uint32_t OpenExisting(const char* path);

    // Copies the named file (exact, case-sensitive name) into a new array for the caller
    // (delete[]). Returns 0, KV_PACKAGE_FILE_NOT_FOUND_ERROR (also whenever the last open
    // failed, but for a package of another version whose entries are sound) or
    // KV_PACKAGE_LOW_MEMORY_ERROR (also for a composite file larger than
    // KV_PACKAGE_MAX_COMPOSITE_SIZE, which is never allocated); *data is null and *length 0
    // unless it returns 0. Throws KV_Exception for a null name. Lookups read only the blocks
    // the last open loaded, whatever the public fields hold since.
    std::uint32_t GetFileEntryByName(const char* name, std::uint8_t** data, std::uint32_t* length);

    char PackagePath[1024];
    KV_PackageHeader Header;
    std::unique_ptr<std::uint8_t[]> FileTable;
    std::unique_ptr<std::uint8_t[]> SecondTable;
    // The block that holds the data area; its bytes start at DataBytes().
    std::unique_ptr<std::uint8_t[]> DataArea;
    const std::uint8_t* DataBytes() const;

private:
    // What the last open loaded, kept apart from the public header copy.
    bool usable_ = false;          // the last open loaded tables that lookups may search
    std::uint32_t entryCount_ = 0; // entries in FileTable
    std::uint32_t dataSize_ = 0;   // bytes of the data area
    std::uint32_t dataStart_ = 0;  // offset of the data area within DataArea
    KV_PackageFileEntry EntryAt(std::uint32_t index) const;
    bool FindEntry(const char* name, std::uint32_t* index) const;
    // A plain file's bytes lie inside the data area that was loaded.
    bool PlainBytesInside(const KV_PackageFileEntry& entry) const;
    bool EntriesAreSound() const;
    void ReleaseTables();
};
