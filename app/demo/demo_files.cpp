/*
 * Builds the demo firmware files from the built-in demo bay. Each Korvalith drive gets an image of
 * the revision that PackageRevisionFor derives from its current firmware, placed in the full
 * package and, except for disk 3, in the partial one. WriteDemoFiles then writes a raw image, both
 * packages and an encrypted form of the full package, and records each path once its write
 * succeeds.
 */
#include "demo_files.h"

#include <cstdio>
#include <stdexcept>

#include "package_writer.h"
#include "sim/sim_bay.h"
#include "sim/sim_image.h"

namespace kvdemo {

namespace {

// The demo drive whose image the partial package leaves out.
constexpr int kDiskWithoutImage = 3;

// The name under which the update procedure looks for a drive's image in a package.
std::string ImageName(const kvsim::Disk& disk) {
    // Longer names are cut at 255 characters by snprintf; configId "ABC", oemId 2 and customerId 7
    // give "ABC.2.7.vic".
    char name[256];
    std::snprintf(name, sizeof name, "%s.%d.%d.vic", disk.configId.c_str(), static_cast<int>(disk.oemId),
                  static_cast<int>(disk.customerId));
    return name;
}

void Write(const std::string& path, const kvtest::Bytes& bytes, std::vector<std::string>& written) {
    // A throw leaves any files written earlier on disk; the caller gets the path list only when
    // all four writes succeed.
    if (!kvtest::WriteBytes(path, bytes)) {
        throw std::runtime_error("cannot write " + path);
    }
    written.push_back(path);
}

}  // namespace

std::string PackageRevisionFor(const std::string& revision) {
    // "K21R0110" gives "K21R0300"; a revision shorter than four characters is kept whole, so "K2"
    // gives "K20300".
    return revision.substr(0, 4) + "0300";
}

std::vector<std::string> WriteDemoFiles(const std::string& directory) {
    const kvsim::Bay bay = kvsim::DemoBay();
    // Without a Korvalith drive on that disk the partial package would hold exactly what the full
    // one holds.
    if (bay.disks[kDiskWithoutImage].kind != kvsim::DiskKind::Korvalith) {
        throw std::runtime_error("the demo bay has no Korvalith drive on the disk the partial package leaves out");
    }

    kvtest::PackageWriter full;
    kvtest::PackageWriter partial;
    for (int n = 0; n < kvsim::kBaySize; ++n) {
        const kvsim::Disk& disk = bay.disks[n];
        if (disk.kind != kvsim::DiskKind::Korvalith) {
            continue;
        }
        const kvtest::Bytes image = kvsim::MakeFirmwareImage(PackageRevisionFor(disk.firmware));
        full.Add(ImageName(disk), image);
        if (n != kDiskWithoutImage) {
            partial.Add(ImageName(disk), image);
        }
    }

    std::vector<std::string> written;
    const std::string base = directory + "/";
    Write(base + kRawImage, kvsim::MakeFirmwareImage(kRawImageRevision), written);
    kvtest::Bytes package = full.Build();
    Write(base + kPackage, package, written);
    Write(base + kPartialPackage, partial.Build(), written);
    // The plain package is written first because the same buffer is then given to EncryptPackage
    // and written again as the encrypted file.
    kvtest::EncryptPackage(package);
    Write(base + kEncryptedPackage, package, written);
    return written;
}

}  // namespace kvdemo
