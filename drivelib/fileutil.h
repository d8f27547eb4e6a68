// Whole-file read with retry, file write at an offset, and the debug log.
#pragma once

#include <cstdint>

// Reads a whole file into a new array of (size + 4,096) bytes, the slack zero-filled.
// Returns the array (also stored in *buffer) and the size in *length; on failure null,
// *buffer null and *length 0. The caller releases the array with delete[].
std::uint8_t* ReadFileWithRetry(const char* path, std::uint8_t** buffer, std::uint32_t* length);

// Opens `path` (mode -1: update in place or create; 1: create/empty; other: append), seeks
// to offset from origin (0 start, 1 current, 2 end) and writes the buffer. 0 when all went
// well, 1 when the file could not be opened, 2 when the seek, the write or the close failed.
int WriteFileAt(const char* path, const void* buffer, std::uint32_t length, std::int32_t offset, int origin,
                int mode);

// The file's own name within `path`: what follows its last '/' or '\\' (the whole path when it holds
// neither). A firmware file's kind is told by its own name, never by the folders it lies in.
const char* FileNameInPath(const char* path);

// Appends "[stamp] - message\n" to Debug_Log.txt with WriteFileAt's mode, and prints it.
void WriteDebugLog(int mode, const char* format, ...) __attribute__((format(printf, 2, 3)));
