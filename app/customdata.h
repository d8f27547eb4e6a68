// Named data blocks appended to a file (in practice the application's own executable).
//
// Each block is its payload followed by a 64-byte trailer; blocks follow one another and are
// found by walking the trailers back from the end of the file. Little-endian throughout:
//
//   offset  size  field
//        0     4  payload size: bytes of payload directly in front of the trailer
//        4    40  name, zero-padded, no terminating zero at 40 characters or more
//       44     4  type: 1 = background picture (the only type written or looked up)
//       48    16  tag "KV_CustomData" and three zero bytes; all 16 must match
//
// Failures are thrown as a pointer to a new std::runtime_error; the catcher deletes it.
// Files are read whole through ReadFileWithRetry and written through WriteFileAt.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr std::uint32_t kCustomDataTypeBackground = 1;

struct CustomDataTrailer {
    std::uint32_t PayloadSize;
    char Name[40];
    std::uint32_t Type;
    std::uint8_t Tag[16];
};
static_assert(sizeof(CustomDataTrailer) == 64);

// One block found by the walk: its trailer as it stands in the file, and the file offset of
// the payload's first byte.
struct CustomDataRecord {
    CustomDataTrailer Trailer;
    std::uint32_t PayloadOffset;
};

// Every block, the one nearest the end of the file first.
std::vector<CustomDataRecord> CustomData_List(const char* path);

// The type-1 block nearest the end of the file.
CustomDataRecord CustomData_Find(const char* path);

// 1 when the file holds a type-1 block; 0 when it holds none or cannot be read. Throws nothing.
std::int32_t CustomData_Has(const char* path);

// Hands over a new array (release with delete[]) holding the payload of the type-1 block, and
// its length. Returns 0, or -1 when an out-parameter is missing (nothing is read then).
std::int32_t CustomData_Read(const char* path, std::uint8_t** buffer, std::uint32_t* length);

// Writes the source without its type-1 block to the destination (may be the same file).
std::int32_t CustomData_Remove(const char* source, const char* destination);

// Removes a type-1 block from the executable file itself, then writes to the output the
// executable's bytes, the data file's bytes and a trailer with the name and type 1.
std::int32_t CustomData_Add(const char* executable, const char* output, const char* dataFile, const char* name);

// Writes a byte-for-byte copy of the source to the destination.
void CopyBinaryFile(const char* source, const char* destination);
