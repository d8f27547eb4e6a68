// The drive scan: the first scan, rescans, stopping a scan, and closing the window during one.
#include <QHeaderView>
#include <QPointer>
#include <gtest/gtest.h>

#include <thread>

#include "sim/sim_bay.h"
#include "sim_gate.h"
#include "test_support.h"
#include "window_peer.h"

namespace {

using kvsim::Call;

// Compared character for character, so the leading blank lines and tabs are part of what the
// window must show.
const char kScanText[] = "\n\n\n\n\n\n\t\t\tScanning For Drives. Please wait...";

// Korvalith drives at disks 1 and 3, the second with the other identification and its own config
// ID, plus a foreign disk at 4; only disks 1 and 3 become rows.
kvsim::Bay TwoDrives() {
    kvsim::Bay bay;
    bay.disks[1] = kvsim::KorvalithDrive();
    bay.disks[3] = kvsim::KorvalithDrive(1);
    bay.disks[3].configId = "K3300B01";
    bay.disks[4] = kvsim::ForeignDisk();
    return bay;
}

class DriveScan : public BayWindowTest {
protected:
    DriveScan() : BayWindowTest(TwoDrives()) {}

    // The window as a user sees it: scanning or idle.
    void ExpectScanning(MainWindowTestPeer& p, bool scanning) {
        EXPECT_EQ(p.button("btnRescanForDrives")->text(), scanning ? "Stop Rescanning" : "Rescan For Drives");
        EXPECT_TRUE(p.button("btnRescanForDrives")->isEnabled());
        EXPECT_EQ(p.button("btnUpdateFirmware")->isEnabled(), !scanning);
        EXPECT_EQ(p.table()->isEnabled(), !scanning);
        EXPECT_EQ(!p.scanLabel().isHidden(), scanning);
        if (scanning) {
            EXPECT_EQ(p.scanLabel().parentWidget(), p.table());
            EXPECT_EQ(p.scanLabel().text(), kScanText);
            EXPECT_EQ(p.scanLabel().pos(), QPoint(0, 0));
        }
    }

    // Counts the CreateFile calls the simulator recorded for one disk; a pass that runs to its end
    // opens disk 31 once, so Probes(31) tells how many passes got that far.
    int Probes(int disk) {
        int n = 0;
        for (const Call& call : sim_.Calls()) {
            n += call.kind == Call::Kind::CreateFile && call.disk == disk;
        }
        return n;
    }
};

TEST_F(DriveScan, ConstructionScansAndARescanRebuildsEveryRowUntickedAndIdle) {
    MainWindowTestPeer& p = Open();
    ExpectScanning(p, true);
    ASSERT_TRUE(p.WaitScanIdle());
    ExpectScanning(p, false);
    ASSERT_EQ(p.table()->rowCount(), 2);
    EXPECT_EQ(p.items()[0].driveInfo.DriveLabel, std::string("\\\\.\\PHYSICALDRIVE1"));
    EXPECT_EQ(p.items()[1].driveInfo.DriveLabel, std::string("\\\\.\\PHYSICALDRIVE3"));

    // A QPointer turns null when its box is destroyed, which lets the test see the old rows'
    // widgets go once events have run.
    QPointer<QCheckBox> oldBox = p.checkBoxAt(0);
    oldBox->setChecked(true);
    // A tick and a failed status that the rescan must clear.
    p.items()[1].status.store(RowFail);
    p.updateStatusIcon(&p.items()[1]);

    p.button("btnRescanForDrives")->click();
    ExpectScanning(p, true);
    ASSERT_TRUE(p.WaitScanIdle());
    ExpectScanning(p, false);
    ASSERT_EQ(p.table()->rowCount(), 2);
    for (int r = 0; r < 2; ++r) {
        EXPECT_NE(p.checkBoxAt(r), oldBox.data()) << r;
        EXPECT_FALSE(p.checkBoxAt(r)->isChecked()) << r;
        EXPECT_EQ(p.items()[r].status.load(), RowIdle) << r;
        EXPECT_EQ(MainWindowTestPeer::Shown(p.statusLabelAt(r)), "idle") << r;
    }
    ASSERT_TRUE(MainWindowTestPeer::RunUntil([&] { return oldBox.isNull(); })) << "the old rows' widgets go";
}

// The gate holds the scan thread at its second open, so the stop click lands mid-pass; the table
// must stay empty even after the held pass ends and whatever it queued is delivered.
TEST_F(DriveScan, StopDuringTheFirstScanLeavesAnEmptyIdleTableAndDiscardsThePass) {
    gate_.Arm(sim_, Call::Kind::CreateFile, 2);  // disk 1 has been recognised by then
    MainWindowTestPeer& p = Open();
    ASSERT_TRUE(gate_.WaitReached());

    p.button("btnRescanForDrives")->click();
    // The stop shows at once, although the scan thread is still blocked at the gate.
    ExpectScanning(p, false);
    EXPECT_EQ(p.table()->rowCount(), 0);

    gate_.Open();
    ASSERT_TRUE(MainWindowTestPeer::RunUntil([&] { return p.scanThread().isFinished(); }));
    MainWindowTestPeer::Drain();  // whatever the ended pass sent has arrived
    EXPECT_EQ(p.table()->rowCount(), 0);
    EXPECT_TRUE(p.items().isEmpty());
    ExpectScanning(p, false);
    EXPECT_EQ(Probes(31), 0) << "the pass was told to stop";
}

// Rows must come only from the second pass, which is started while the first is still blocked at
// the gate.
TEST_F(DriveScan, StopThenRescanFillsTheRowsOnceFromTheFreshPass) {
    gate_.Arm(sim_, Call::Kind::CreateFile, 31);  // the first pass has found both drives
    MainWindowTestPeer& p = Open();
    ASSERT_TRUE(gate_.WaitReached());

    p.button("btnRescanForDrives")->click();  // stop
    p.button("btnRescanForDrives")->click();  // and scan again while the old pass is still ending
    ExpectScanning(p, true);

    // Disk 3 is emptied before the gate opens, so a pass that runs afterwards sees one drive only.
    sim_.SetDisk(3, kvsim::Disk{});  // the fresh pass finds one drive only
    int inserted = 0;
    int removed = 0;
    // Counting model signals from here on shows whether rows from the abandoned pass were ever
    // inserted and then removed.
    QObject::connect(p.table()->model(), &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    QObject::connect(p.table()->model(), &QAbstractItemModel::rowsRemoved, [&] { ++removed; });
    gate_.Open();

    ASSERT_TRUE(p.WaitScanIdle());
    MainWindowTestPeer::RunUntil([&] { return p.scanThread().isFinished() && Probes(31) == 2; });
    ExpectScanning(p, false);
    EXPECT_EQ(p.table()->rowCount(), 1);
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(removed, 0) << "the abandoned pass's two rows never showed";
    EXPECT_EQ(Probes(31), 2) << "two passes, the second after the first had ended";
}

// Stopping a rescan keeps the rows from before it, with their widgets, ticks and status pictures,
// even after the stopped pass has ended.
TEST_F(DriveScan, TicksAndPicturesSurviveAStop) {
    MainWindowTestPeer& p = Open();
    ASSERT_TRUE(p.WaitScanIdle());
    QPointer<QCheckBox> box = p.checkBoxAt(1);
    box->setChecked(true);
    p.items()[0].status.store(RowSuccess);
    p.updateStatusIcon(&p.items()[0]);

    gate_.Arm(sim_, Call::Kind::CreateFile, 2);
    p.button("btnRescanForDrives")->click();
    ASSERT_TRUE(gate_.WaitReached());
    p.button("btnRescanForDrives")->click();

    ASSERT_EQ(p.table()->rowCount(), 2);
    EXPECT_EQ(p.checkBoxAt(1), box.data());
    EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(p.checkBoxAt(0)->isChecked());
    EXPECT_EQ(MainWindowTestPeer::Shown(p.statusLabelAt(0)), "success");
    EXPECT_EQ(MainWindowTestPeer::Shown(p.statusLabelAt(1)), "idle");

    gate_.Open();
    ASSERT_TRUE(MainWindowTestPeer::RunUntil([&] { return p.scanThread().isFinished(); }));
    MainWindowTestPeer::Drain();
    // Whatever the stopped pass sent did not replace the row's check box.
    EXPECT_EQ(p.checkBoxAt(1), box.data());
    EXPECT_TRUE(box->isChecked());
}

TEST_F(DriveScan, ClosingDuringAScanStopsItAndWaitsForItsThread) {
    gate_.Arm(sim_, Call::Kind::CreateFile, 2);
    MainWindowTestPeer& p = Open();
    window_->show();
    ASSERT_TRUE(gate_.WaitReached());

    // The gate opens a little after the window has begun to close, which then must wait.
    std::thread opener([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate_.Open();
    });
    // close() runs on this thread while the scan thread is still held, so the test expects it to
    // return true only after the opener has released the gate and the pass has ended.
    EXPECT_TRUE(window_->close());
    opener.join();
    EXPECT_TRUE(p.scanThread().isFinished());
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(Probes(31), 0) << "the pass was told to stop";
}

}  // namespace
