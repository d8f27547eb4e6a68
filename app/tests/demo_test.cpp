// The demo: the built-in demo bay and the demo firmware files made for it, through the window
// as a newcomer uses them (in virtual time).
#include <QDir>
#include <QHeaderView>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

#include "demo_files.h"
#include "sim/sim_bay.h"
#include "test_support.h"
#include "window_peer.h"

namespace {

// Foreign disks are counted across the whole bay, but models and ID keys are gathered only from
// Korvalith drives; any repeat shrinks the QSet below its list's size, so the equality checks
// catch duplicates.
TEST(Demo, BayHoldsVariedDrivesAndAForeignDisk) {
    const kvsim::Bay bay = kvsim::DemoBay();
    QStringList models, ids;
    int foreign = 0;
    int second = 0;
    for (const kvsim::Disk& d : bay.disks) {
        foreign += d.kind == kvsim::DiskKind::Foreign;
        if (d.kind != kvsim::DiskKind::Korvalith) continue;
        // Counts the Korvalith drives whose identification equals the second known one, index 1.
        second += d.identification == kvsim::KnownIdentification(1);
        models << QString::fromStdString(d.model);
        // The key joins config, OEM and customer IDs with dots, so config "A" with OEM 3 and
        // customer 17 gives "A.3.17", and drives that differ in any one part stay distinct.
        ids << QString::fromStdString(d.configId + "." + std::to_string(d.oemId) + "." + std::to_string(d.customerId));
    }
    EXPECT_GE(models.size(), 4);
    EXPECT_EQ(models.size(), QSet<QString>(models.begin(), models.end()).size()) << "different models";
    EXPECT_EQ(ids.size(), QSet<QString>(ids.begin(), ids.end()).size()) << "different IDs";
    EXPECT_GE(second, 1);
    EXPECT_GE(foreign, 1);
}

// Each demo file, applied to every demo drive: which drives take it and what they report
// afterwards.
TEST(Demo, EachDemoFileUpdatesTheDrivesItIsMadeFor) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Four files must be written, one for each case below.
    ASSERT_EQ(kvdemo::WriteDemoFiles(dir.path().toStdString()).size(), 4u);

    struct Case {
        const char* file;
        int failingDisk;  // -1: none
        const char* message;  // of the failing drive, up to the path
    };
    const Case cases[] = {
        {kvdemo::kRawImage, -1, nullptr},
        {kvdemo::kPackage, -1, nullptr},
        {kvdemo::kPartialPackage, 3, "The specified firmware package file: "},
        {kvdemo::kEncryptedPackage, -1, nullptr},
    };
    for (const Case& c : cases) {
        // Each file starts from a fresh bay, so one file's update never changes the revision
        // another case starts from.
        kvsim::Bay bay = kvsim::DemoBay();
        bay.realTime = false;  // the demo's pauses in virtual time
        kvsim::SimulatedPlatform sim(bay);
        kvsim::ScopedPlatform use(sim);
        auto window = std::make_unique<MainWindow>();
        MainWindowTestPeer peer(*window);
        ASSERT_TRUE(peer.WaitScanIdle()) << c.file;
        const int rows = peer.table()->rowCount();
        // The foreign disk is not listed, so the four rows are the bay's Korvalith drives.
        ASSERT_EQ(rows, 4) << c.file;

        // Clicking the first header section ticks every row, so the update covers all four drives.
        emit peer.table()->horizontalHeader()->sectionClicked(0);  // tick all
        {
            // The scripted answers serve the click below: the file picker returns this file and
            // the confirmation gets "Proceed".
            ScriptedDialogs dialogs;
            dialogs.fileNames.push_back(QDir(dir.path()).filePath(QString::fromLatin1(c.file)));
            dialogs.presses.push_back(QStringLiteral("Proceed"));
            peer.button("btnUpdateFirmware")->click();
        }
        ASSERT_TRUE(peer.WaitRunDone()) << c.file;

        for (int r = 0; r < rows; ++r) {
            const DriveItem& item = peer.items()[r];
            // DriveLabel is "\\.\PHYSICALDRIVE" followed by the disk number, and that prefix is 17
            // characters long, so "\\.\PHYSICALDRIVE3" yields 3.
            const int disk = QString::fromLatin1(item.driveInfo.DriveLabel).mid(17).toInt();
            const std::string old = bay.disks[disk].firmware;
            const bool fails = disk == c.failingDisk;
            EXPECT_EQ(item.status.load(), fails ? RowFail : RowSuccess) << c.file << " disk " << disk;
            if (fails) {
                EXPECT_TRUE(item.message.startsWith(c.message)) << item.message.toStdString();
                // A drive that rejects the file keeps the revision it started with.
                EXPECT_EQ(sim.Firmware(disk), old);
            } else {
                // The raw image sets one fixed revision on every drive, while a package maps each
                // drive's old revision to a new one of its own.
                const std::string expected = c.file == std::string(kvdemo::kRawImage)
                                                 ? kvdemo::kRawImageRevision
                                                 : kvdemo::PackageRevisionFor(old);
                EXPECT_EQ(sim.Firmware(disk), expected) << c.file << " disk " << disk;
            }
        }

        // A rescan shows the new revisions.
        peer.button("btnRescanForDrives")->click();
        ASSERT_TRUE(peer.WaitScanIdle());
        for (int r = 0; r < peer.table()->rowCount(); ++r) {
            const int disk = QString::fromLatin1(peer.items()[r].driveInfo.DriveLabel).mid(17).toInt();
            // Column 4 shows the firmware revision that the rescan read from the drive.
            EXPECT_EQ(peer.textAt(r, 4).toStdString(), sim.Firmware(disk)) << c.file;
        }
    }
}

}  // namespace
