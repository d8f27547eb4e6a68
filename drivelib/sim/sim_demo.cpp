// The built-in demo bay (KV_SIMULATED_DRIVES=demo).
#include "sim/sim_bay.h"

namespace kvsim {

Bay DemoBay() {
    Bay bay;
    bay.realTime = true;
    bay.recordTrace = false;

    Disk& system = bay.disks[0] = ForeignDisk();
    system.model = "SIMULATED SYSTEM DISK 500GB";
    system.serial = "SIMSYS00000001";
    system.sectors = 976773168;

    Disk& a = bay.disks[1] = KorvalithDrive(0);
    a.model = "KVL-2100 SATA SSD 256GB";
    a.serial = "KV21A00000000411";
    a.firmware = "K21R0100";
    a.oemId = 10;
    a.customerId = 1;
    a.configId = "K2100A01";
    a.sectors = 500118192;

    Disk& b = bay.disks[2] = KorvalithDrive(0);
    b.model = "KVL-2100 SATA SSD 512GB";
    b.serial = "KV21B00000000937";
    b.firmware = "K21R0100";
    b.oemId = 10;
    b.customerId = 2;
    b.configId = "K2100A02";
    b.sectors = 1000215216;

    Disk& c = bay.disks[3] = KorvalithDrive(1);
    c.model = "KVL-3300 NGFF SSD 1TB";
    c.serial = "KV33C00000001202";
    c.firmware = "K33R0207";
    c.oemId = 20;
    c.customerId = 7;
    c.configId = "K3300B01";
    c.sectors = 2000409264;

    Disk& d = bay.disks[5] = KorvalithDrive(0);
    d.model = "KVL-1200 mSATA SSD 128GB";
    d.serial = "KV12D00000000058";
    d.firmware = "K12R0033";
    d.oemId = 10;
    d.customerId = 1;
    d.configId = "K1200C01";
    d.sectors = 250069680;
    d.sct = SctBehaviour::BusyThenReady(3);
    return bay;
}

}  // namespace kvsim
