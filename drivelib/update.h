// The firmware update procedure: one drive, one firmware file.
#pragma once

#include <cstdint>

#include "kv_common.h"

// Updates the drive of `TargetDrive` from the raw image or package at `path`. *message always
// receives a new 8,192-byte array holding the text for the user (released with delete[]).
// Returns 0 on success, else an error code.
std::uint32_t KV_UpdateFlashware(const KV_DriveInfo* TargetDrive, char** message, const char* path);
