// The drive accessor and drive discovery.
#pragma once

#include <atomic>
#include <cstdint>

#include "kv_common.h"

class KV_SATA;

// Accessor for one drive: its device path and its command sender. Opens nothing itself.
class KV_DriveIO {
public:
    explicit KV_DriveIO(const char* deviceName);  // throws KV_Exception
    ~KV_DriveIO();
    KV_DriveIO(const KV_DriveIO&) = delete;
    KV_DriveIO& operator=(const KV_DriveIO&) = delete;

    char* DeviceName = nullptr;
    KV_SATA* Sata = nullptr;
};

// Fills the model, serial number, firmware revision and capacity of a record from IDENTIFY DEVICE
// data: the ATA strings come with the two bytes of every word swapped; control and non-ASCII
// bytes become blanks, zero bytes stay.
void FillFromIdentify(KV_DriveInfo* info, const std::uint8_t* identify);

// Probes disks 0..31 and fills the list with the recognised drives; returns 0.
// When `stopRequested` is given and becomes true, the pass ends early: it is looked at before
// each disk, before each SCT status read, after the pause that follows a ready answer and
// after each drive's identification check, so that beyond the call in progress at most one
// pass-through request or one one-second pause follows. The list then holds what was found
// so far and the caller discards it.
std::uint32_t KV_EnumerateDrives(KV_DriveDiscoveryList* list, const std::atomic<bool>* stopRequested = nullptr);
