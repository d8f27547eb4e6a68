// The built-in demo bay (KV_SIMULATED_DRIVES=demo).
#include "sim/sim_bay.h"

namespace kvsim {
namespace {

// Values one demo drive takes over KorvalithDrive's defaults; `disk` is the bay slot it fills.
struct DemoDrive {
    int disk;
    int identification;  // KorvalithDrive's `which`
    const char* model;
    const char* serial;
    const char* firmware;
    std::uint32_t oemId;
    std::uint32_t customerId;
    const char* configId;
    std::uint64_t sectors;
};

constexpr DemoDrive kDemoDrives[] = {
    {1, 0, "KVL-2100 SATA SSD 256GB", "KV21A00000000411", "K21R0100", 10, 1, "K2100A01", 500118192},
    {2, 0, "KVL-2100 SATA SSD 512GB", "KV21B00000000937", "K21R0100", 10, 2, "K2100A02", 1000215216},
    {3, 1, "KVL-3300 NGFF SSD 1TB", "KV33C00000001202", "K33R0207", 20, 7, "K3300B01", 2000409264},
    {5, 0, "KVL-1200 mSATA SSD 128GB", "KV12D00000000058", "K12R0033", 10, 1, "K1200C01", 250069680},
};

}  // namespace

// Disks 4 and 6 to 31 stay absent; sleeps are real and no trace is kept, since the demo runs as
// long as its window.
Bay DemoBay() {
    Bay bay;
    bay.realTime = true;
    bay.recordTrace = false;

    // The reference bound to the assigned slot lets the next lines edit the stored disk, not a
    // copy.
    Disk& system = bay.disks[0] = ForeignDisk();
    system.model = "SIMULATED SYSTEM DISK 500GB";
    system.serial = "SIMSYS00000001";
    system.sectors = 976773168;

    for (const DemoDrive& demo : kDemoDrives) {
        Disk& d = bay.disks[static_cast<std::size_t>(demo.disk)] = KorvalithDrive(demo.identification);
        d.model = demo.model;
        d.serial = demo.serial;
        d.firmware = demo.firmware;
        d.oemId = demo.oemId;
        d.customerId = demo.customerId;
        d.configId = demo.configId;
        d.sectors = demo.sectors;
    }
    // Must follow the loop: the loop assigns disk 5 a whole fresh KorvalithDrive, which would
    // overwrite an sct set earlier.
    bay.disks[5].sct = SctBehaviour::BusyThenReady(3);
    return bay;
}

}  // namespace kvsim
