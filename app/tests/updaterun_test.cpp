// The firmware update run: starting it, the rows' progress, failures, the result boxes, and
// leaving the program while it runs.
#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "errortable.h"
#include "package_writer.h"
#include "sim/sim_bay.h"
#include "sim/sim_image.h"
#include "sim_gate.h"
#include "test_support.h"
#include "window_peer.h"

namespace {

using kvsim::Call;

// The message a row holds after its drive took the image; the status column's success box shows
// the same text.
const char kSuccess[] = "Firmware download process completed successfully...";
// A failed row's message starts with this and goes on with the drive's error, so tests compare
// only this prefix.
const char kRefused[] = "FATAL_ERROR: Firmware download failed with error: ";
// The text of the box shown before a run starts; it offers Cancel and Proceed.
const char kWarningText[] =
    "Automatic restart may occur after this operation. You should save all unsaved data before proceeding.\n"
    "If you wish to cancel the operation and save unsaved data now, click Cancel, otherwise click Proceed.";

// Three disks alternating KorvalithDrive(0), (1), (0) by n % 2, each with its own serial: disk 2,
// for example, gets "KVSER2". The swap case below expects "KVSER0" in its message.
kvsim::Bay ThreeDrives() {
    kvsim::Bay bay;
    for (int n = 0; n < 3; ++n) {
        bay.disks[n] = kvsim::KorvalithDrive(n % 2);
        bay.disks[n].serial = "KVSER" + std::to_string(n);
    }
    return bay;
}

class UpdateRun : public BayWindowTest {
protected:
    // The 4096-byte image with revision NEWREV01 is written before the window opens, and the first
    // scan is awaited, so every test starts with three listed, idle rows.
    UpdateRun() : BayWindowTest(ThreeDrives()) {
        image_ = dir_.filePath(QStringLiteral("new.vic"));
        kvtest::WriteBytes(image_.toStdString(), kvsim::MakeFirmwareImage("NEWREV01", 4096));
        Open();
        EXPECT_TRUE(peer_->WaitScanIdle());
        EXPECT_EQ(peer_->table()->rowCount(), 3);
    }
    ~UpdateRun() override { CloseWindow(); }  // the image goes with dir_, after the window

    void Tick(std::initializer_list<int> rows) {
        // Every box is cleared first, so ticks left by an earlier call or case never carry over;
        // Tick({}) leaves no row ticked.
        for (int r = 0; r < 3; ++r) peer_->checkBoxAt(r)->setChecked(false);
        for (int r : rows) peer_->checkBoxAt(r)->setChecked(true);
    }
    // Clicks "Update Firmware...", picks `file` and presses "Proceed".
    void StartRun(const QString& file) {
        // The whole dialog sequence runs inside click(): the file dialog takes `file`, then the
        // warning box gets the "Proceed" press, all before `dialogs` goes out of scope.
        ScriptedDialogs dialogs;
        dialogs.fileNames.push_back(file);
        dialogs.presses.push_back(QStringLiteral("Proceed"));
        peer_->button("btnUpdateFirmware")->click();
    }
    // Reads each row's status with load() because the call hooks call this from the run's own
    // thread while the run changes the rows. rows_ must be filled first.
    std::array<std::int32_t, 3> Statuses() {
        std::array<std::int32_t, 3> s{};
        for (int r = 0; r < 3; ++r) s[r] = rows_[r]->status.load();
        return s;
    }
    QString Message(int row) { return peer_->items()[row].message; }

    QTemporaryDir dir_;
    QString image_;
    // Null until a test takes the addresses of the window's rows; Statuses dereferences all three.
    std::array<DriveItem*, 3> rows_{};
};

TEST_F(UpdateRun, TickedRowsRunInTableOrderAndOtherRowsKeepTheirResult) {
    for (int r = 0; r < 3; ++r) rows_[r] = &peer_->items()[r];

    // First run: the middle drive only, which refuses the image.
    auto refusing = sim_.DiskAt(1);
    // Disk 1 now refuses every image, so the first run ends in failure for the middle row only.
    refusing.rejectImages = true;
    sim_.SetDisk(1, refusing);
    Tick({1});
    StartRun(image_);
    ASSERT_TRUE(peer_->WaitRunDone());
    // Rows 0 and 2 were not ticked, so the run leaves them idle.
    ASSERT_EQ(Statuses(), (std::array<std::int32_t, 3>{RowIdle, RowFail, RowIdle}));
    const QString middleMessage = Message(1);
    EXPECT_TRUE(middleMessage.startsWith(kRefused)) << middleMessage.toStdString();
    // The QPointer turns null once the first run's thread object is deleted; checked just after
    // the second run starts.
    QPointer<UpdateFlashwareThread> firstRun = peer_->updateThread();

    // Second run: first and third. What the rows hold when each drive's download begins.
    std::mutex mutex;
    // One entry for each change of disk among the run's requests: consecutive requests to the same
    // disk add nothing, so each drive appears once, with the statuses seen at its first request.
    std::vector<std::pair<int, std::array<std::int32_t, 3>>> seen;
    // The hook runs on the run's thread while the test thread waits, hence the mutex around
    // `seen`.
    sim_.SetCallHook([&](const Call& call) {
        if (call.kind != Call::Kind::DeviceIoControl) return;
        std::lock_guard<std::mutex> lock(mutex);
        if (seen.empty() || seen.back().first != call.disk) seen.push_back({call.disk, Statuses()});
    });
    Tick({0, 2});
    StartRun(image_);
    // While a run is going, firmware, rescan and serial buttons are off but the table stays
    // usable.
    EXPECT_FALSE(peer_->button("btnUpdateFirmware")->isEnabled());
    EXPECT_FALSE(peer_->button("btnRescanForDrives")->isEnabled());
    EXPECT_FALSE(peer_->button("btnUpdateSerial")->isEnabled());
    EXPECT_TRUE(peer_->table()->isEnabled());
    EXPECT_EQ(MainWindowTestPeer::Shown(peer_->statusLabelAt(0)), "pending");
    EXPECT_EQ(MainWindowTestPeer::Shown(peer_->statusLabelAt(1)), "fail");
    EXPECT_EQ(MainWindowTestPeer::Shown(peer_->statusLabelAt(2)), "pending");
    EXPECT_TRUE(firstRun.isNull()) << "the first run's thread object is deleted";

    ASSERT_TRUE(peer_->WaitRunDone());
    sim_.SetCallHook(nullptr);
    using S = std::array<std::int32_t, 3>;
    // At drive 0's first request row 0 is processing and row 2 still pending; at drive 2's, row 0
    // already succeeded. Row 1 keeps the fail of the first run throughout, since it was not
    // ticked.
    const std::vector<std::pair<int, S>> expected{{0, S{RowProcessing, RowFail, RowPending}},
                                                  {2, S{RowSuccess, RowFail, RowProcessing}}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(Statuses(), (S{RowSuccess, RowFail, RowSuccess}));
    EXPECT_EQ(Message(0), kSuccess);
    EXPECT_EQ(Message(1), middleMessage);
    EXPECT_EQ(Message(2), kSuccess);
    EXPECT_EQ(sim_.Firmware(0), "NEWREV01");
    // The refusing, unticked drive keeps the revision it had before either run.
    EXPECT_EQ(sim_.Firmware(1), "K21R0100");
    EXPECT_EQ(sim_.Firmware(2), "NEWREV01");
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(MainWindowTestPeer::Shown(peer_->statusLabelAt(r)), r == 1 ? "fail" : "success") << r;
    }
    EXPECT_TRUE(peer_->button("btnUpdateFirmware")->isEnabled());
    EXPECT_TRUE(peer_->button("btnUpdateSerial")->isEnabled());

    // The result boxes of the status column.
    ScriptedDialogs dialogs;
    // Emitting cellClicked on column 1, the status column, opens each row's result box without a
    // real click.
    emit peer_->table()->cellClicked(0, 1);
    emit peer_->table()->cellClicked(1, 1);
    ASSERT_EQ(dialogs.calls.size(), 2);
    EXPECT_EQ(dialogs.calls[0].title, "Upgrade process was successful.");
    EXPECT_EQ(dialogs.calls[0].text, kSuccess);
    EXPECT_EQ(dialogs.calls[1].title, "Upgrade process has failed.");
    EXPECT_EQ(dialogs.calls[1].text, middleMessage);
}

// A package in a folder whose name no ANSI code page holds is read as it is named.
TEST_F(UpdateRun, PackageInAFolderNamedOutsideTheCodePageUpdatesADrive) {
    rows_[0] = &peer_->items()[0];
    const kvsim::Disk disk = sim_.DiskAt(0);
    kvtest::PackageWriter package;
    package.Add(disk.configId + "." + std::to_string(disk.oemId) + "." + std::to_string(disk.customerId) + ".vic",
                kvsim::MakeFirmwareImage("PKGREV01", 4096));
    const QString written = dir_.filePath(QStringLiteral("package.FFP"));
    ASSERT_TRUE(kvtest::WriteBytes(written.toStdString(), package.Build()));
    // kWideFolderName cannot pass through an ANSI code page, so the run succeeds only if the path
    // reaches the drive library as UTF-8.
    const QDir folder(dir_.filePath(kWideFolderName));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    const QString packagePath = folder.filePath(QStringLiteral("package.FFP"));
    ASSERT_TRUE(QFile::rename(written, packagePath));

    Tick({0});
    StartRun(packagePath);
    ASSERT_TRUE(peer_->WaitRunDone());
    EXPECT_EQ(rows_[0]->status.load(), RowSuccess) << Message(0).toStdString();
    EXPECT_EQ(sim_.Firmware(0), "PKGREV01");
}

TEST_F(UpdateRun, AFailingDriveEndsInFailureWithItsMessageAndTheNextGoesOn) {
    struct Case {
        const char* name;
        std::function<void()> breakFirstDrive;
        std::uint32_t code;
        const char* message;  // the first row's message starts with it
    };
    const Case cases[] = {
        {"download refused",
         [this] {
             auto disk = sim_.DiskAt(0);
             // The simulated disk aborts the download at segment 1; the error code then expected
             // is 0xDEADBEEF.
             disk.abortSegment = 1;
             sim_.SetDisk(0, disk);
         },
         0xDEADBEEF, kRefused},
        {"drive accessor cannot be built",  // the library throws instead of returning a code
         [this] { peer_->items()[0].driveInfo.DriveLabel[0] = '\0'; },
         KV_SATA_DEVICE_NOT_PRESENT_ERROR,
         "KV_DriveIO:: 40 :: ERROR: Can not initialize the class, empty name supplied."},
        {"another drive of the same IDs swapped in since the scan",
         [this] {
             // Same IDs but another serial: the run must notice the drive is not the one the scan
             // listed and name the listed model and serial.
             auto disk = sim_.DiskAt(0);
             disk.serial = "KVSWAPPED";
             sim_.SetDisk(0, disk);
         },
         KV_SATA_DEVICE_NOT_PRESENT_ERROR,
         "FATAL_ERROR: The drive at \\\\.\\PHYSICALDRIVE0 is not the drive listed as KVL-2100 SATA SSD 256GB, serial "
         "number KVSER0: it was changed or removed since the last scan. Click \"Rescan For Drives\" and try again. "},
    };
    // Kept so each case can put drive 0 back before the next scan.
    const kvsim::Disk firstDrive = sim_.DiskAt(0);
    for (const Case& c : cases) {
        // Taken again for each case, after the previous case's rescan.
        for (int r = 0; r < 3; ++r) rows_[r] = &peer_->items()[r];
        c.breakFirstDrive();
        Tick({0, 1});
        StartRun(image_);
        ASSERT_TRUE(peer_->WaitRunDone()) << c.name;
        EXPECT_EQ(Statuses()[0], RowFail) << c.name;
        EXPECT_EQ(Statuses()[1], RowSuccess) << c.name;
        EXPECT_TRUE(Message(0).startsWith(c.message)) << c.name << ": " << Message(0).toStdString();
        // The cast lets 0xDEADBEEF, which exceeds int, compare with the stored code.
        EXPECT_EQ(static_cast<std::uint32_t>(peer_->items()[0].resultCode), c.code) << c.name;
        EXPECT_EQ(peer_->items()[1].resultCode, 0) << c.name;
        EXPECT_EQ(MainWindowTestPeer::Shown(peer_->statusLabelAt(0)), "fail") << c.name;
        EXPECT_EQ(sim_.Firmware(0), "K21R0100") << c.name;

        // A fresh scan before the next case.
        sim_.SetDisk(0, firstDrive);
        peer_->button("btnRescanForDrives")->click();
        ASSERT_TRUE(peer_->WaitScanIdle());
    }
}

TEST_F(UpdateRun, NoTickCancelledDialogOrCancelInTheWarningChangesNothing) {
    struct Case {
        const char* name;
        bool tick;
        QString file;
        QString warningPress;  // how the warning is answered, when it is shown
        QStringList kinds;     // the dialogs shown, in order
    };
    const Case cases[] = {
        {"no row ticked", false, image_, QStringLiteral("Proceed"), {"critical"}},
        {"file dialog cancelled", true, QString(), QStringLiteral("Proceed"), {"open"}},
        {"Cancel in the warning", true, image_, QStringLiteral("Cancel"), {"open", "exec"}},
        {"Escape in the warning", true, image_, ScriptedDialogs::kPressEscape, {"open", "exec"}},
        {"warning closed", true, image_, ScriptedDialogs::kCloseBox, {"open", "exec"}},
    };
    for (const Case& c : cases) {
        Tick({});
        if (c.tick) Tick({2});
        ScriptedDialogs dialogs;
        dialogs.fileNames.push_back(c.file);
        dialogs.presses.push_back(c.warningPress);
        // Filled by onExec because the box's buttons exist only while exec runs.
        QMap<QString, QMessageBox::ButtonRole> roles;
        dialogs.onExec = [&](QDialog& d) {
            auto* box = qobject_cast<QMessageBox*>(&d);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            EXPECT_TRUE(box->windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
            for (QAbstractButton* b : box->buttons()) roles.insert(b->text(), box->buttonRole(b));
        };
        peer_->button("btnUpdateFirmware")->click();

        QStringList kinds;
        for (const auto& call : dialogs.calls) kinds << call.kind;
        EXPECT_EQ(kinds, c.kinds) << c.name;
        for (const auto& call : dialogs.calls) {
            EXPECT_EQ(call.parent, window_.get()) << c.name;
            if (call.kind == "critical") {
                EXPECT_EQ(call.title, "Error");
                EXPECT_EQ(call.text, "Please select at least one drive before proceeding.");
            } else if (call.kind == "open") {
                EXPECT_EQ(call.title, "Select Firmware File");
                EXPECT_EQ(call.text, "Supported files (*.vic *.FFP);;Firmware files (*.vic);;Firmware Packages (*.FFP)");
            } else {
                EXPECT_EQ(call.title, "Warning");
                EXPECT_EQ(call.text, kWarningText);
                EXPECT_EQ(call.buttons.size(), 2);
                // InvalidRole as the default makes a missing button fail the comparison instead of
                // matching.
                EXPECT_EQ(roles.value("Cancel", QMessageBox::InvalidRole), QMessageBox::NoRole);
                EXPECT_EQ(roles.value("Proceed", QMessageBox::InvalidRole), QMessageBox::YesRole);
            }
        }
        // No thread is created in any case, and every row stays idle.
        EXPECT_EQ(peer_->updateThread(), nullptr) << c.name;
        EXPECT_TRUE(peer_->button("btnUpdateFirmware")->isEnabled()) << c.name;
        EXPECT_TRUE(peer_->button("btnRescanForDrives")->isEnabled()) << c.name;
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(peer_->items()[r].status.load(), RowIdle) << c.name;
            EXPECT_EQ(MainWindowTestPeer::Shown(peer_->statusLabelAt(r)), "idle") << c.name;
        }
    }
}

TEST_F(UpdateRun, ExitAndCloseDuringARunLeaveItRunningAndSaySo) {
    for (int r = 0; r < 3; ++r) rows_[r] = &peer_->items()[r];
    window_->show();
    // The gate holds the run at its first request to disk 0, so the run is certainly in progress
    // when Exit and close are tried.
    gate_.Arm(sim_, Call::Kind::DeviceIoControl, 0);
    Tick({0, 1});
    StartRun(image_);
    ASSERT_TRUE(gate_.WaitReached());

    ScriptedDialogs dialogs;
    peer_->button("btnExit")->click();  // would end this test program if it let the process go
    // close() returns false because the window refuses the close while the run goes on.
    EXPECT_FALSE(window_->close());
    EXPECT_TRUE(window_->isVisible());
    // One information box for the Exit click and one for close.
    ASSERT_EQ(dialogs.calls.size(), 2);
    for (const auto& call : dialogs.calls) {
        EXPECT_EQ(call.kind, "information");
        EXPECT_EQ(call.title, "Firmware Update In Progress");
        EXPECT_TRUE(call.text.startsWith("A firmware update is in progress.")) << call.text.toStdString();
    }

    gate_.Open();
    ASSERT_TRUE(peer_->WaitRunDone());
    // Row 2 was not ticked and stays idle.
    EXPECT_EQ(Statuses(), (std::array<std::int32_t, 3>{RowSuccess, RowSuccess, RowIdle}));
    EXPECT_TRUE(window_->close()) << "once the run is over the window closes";
    // The close after the run shows no further box.
    EXPECT_EQ(dialogs.calls.size(), 2);
}

// "Stop Rescanning" leaves the abandoned pass to end in its own time, after at most one more
// request. An update started at once must not reach a drive while that pass can: a drive given
// a foreign command in the middle of its download may drop the download. The rescan is held
// inside its open of disk 0, as a slow drive holds it, and let go at the update's second request
// to disk 0 (the pass's next request then comes before the update's third), or after a few
// seconds.
TEST_F(UpdateRun, AnUpdateAfterStopRescanningWaitsUntilTheAbandonedPassHasEnded) {
    constexpr int kDownloadMicrocode = 0x92;
    constexpr int kDeviceReset = 0x08;
    for (int r = 0; r < 3; ++r) rows_[r] = &peer_->items()[r];
    window_->show();

    std::mutex mutex;
    std::condition_variable changed;
    // held: the rescan pass is stopped in its open of disk 0; letGo releases it; passRequested:
    // the pass sent a request to disk 0 after its release.
    bool held = false, letGo = false, passRequested = false;
    int updateRequests = 0;
    std::thread::id pass;
    const auto letTheHeldPassGo = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        letGo = true;
        changed.notify_all();
    };
    // Whatever happens below, the held pass is let go before the window waits for it.
    const std::unique_ptr<void, std::function<void(void*)>> atEnd(&mutex, [&](void*) { letTheHeldPassGo(); });
    // The first open of disk 0, made by the rescan, is held. Later requests from that thread set
    // passRequested. Another thread's second request to disk 0 releases the pass and waits up to 5
    // seconds for its request, which then falls between the update's second and third.
    sim_.SetCallHook([&](const Call& call) {
        if (call.disk != 0) return;
        std::unique_lock<std::mutex> lock(mutex);
        if (!held) {
            if (call.kind != Call::Kind::CreateFile) return;
            held = true;
            pass = std::this_thread::get_id();
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(60), [&] { return letGo; });
        } else if (std::this_thread::get_id() == pass) {
            if (call.kind == Call::Kind::DeviceIoControl) {
                passRequested = true;
                changed.notify_all();
            }
        } else if (call.kind == Call::Kind::DeviceIoControl && ++updateRequests == 2 && !letGo) {
            letGo = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(5), [&] { return passRequested; });
        }
    });
    const auto locked = [&](const std::function<bool()>& f) {
        std::lock_guard<std::mutex> lock(mutex);
        return f();
    };

    peer_->button("btnRescanForDrives")->click();
    // Processes events until the rescan thread is inside the held open.
    ASSERT_TRUE(MainWindowTestPeer::RunUntil([&] { return locked([&] { return held; }); }));
    peer_->button("btnRescanForDrives")->click();  // "Stop Rescanning": idle at once
    ASSERT_EQ(peer_->button("btnRescanForDrives")->text(), "Rescan For Drives");
    ASSERT_TRUE(peer_->button("btnUpdateFirmware")->isEnabled());
    // Four segments of 64 sectors.
    const QString image = dir_.filePath(QStringLiteral("four-segments.vic"));
    // 4 × 64 × 512 = 131072 bytes: four segments of 64 sectors of 512 bytes.
    kvtest::WriteBytes(image.toStdString(), kvsim::MakeFirmwareImage("NEWREV01", 4 * 64 * 512));
    Tick({0});
    StartRun(image);

    QElapsedTimer clock;
    clock.start();
    // If the update waits for the pass, as it should, it never reaches its second request while
    // the pass is held, and the loop ends after 3 seconds instead.
    MainWindowTestPeer::RunUntil([&] { return clock.elapsed() >= 3000 || locked([&] { return updateRequests >= 2; }); });
    // The pass is still held: the row waits, and the window answers as during any run.
    EXPECT_EQ(rows_[0]->status.load(), RowPending);
    EXPECT_EQ(MainWindowTestPeer::Shown(peer_->statusLabelAt(0)), "pending");
    {
        ScriptedDialogs dialogs;
        // The window refuses to close because a run is under way, even though no drive has been
        // reached yet.
        EXPECT_FALSE(window_->close());
        EXPECT_EQ(dialogs.calls.size(), 1);
        for (const auto& call : dialogs.calls) EXPECT_EQ(call.title, "Firmware Update In Progress");
    }
    // Released, the pass sends its one more request and ends; only then may the update touch disk
    // 0.
    letTheHeldPassGo();
    ASSERT_TRUE(peer_->WaitRunDone());
    EXPECT_TRUE(locked([&] { return passRequested; })) << "the abandoned pass sent its one more request";

    // From the first download command on, disk 0 must see only the four segments and the reset,
    // with no request of the pass in between.
    const std::vector<kvsim::Request> requests = sim_.RequestsTo(0);
    const auto firstSegment = std::find_if(requests.begin(), requests.end(),
                                           [&](const kvsim::Request& r) { return r.command() == kDownloadMicrocode; });
    ASSERT_NE(firstSegment, requests.end());
    std::vector<int> fromIt;
    for (auto r = firstSegment; r != requests.end(); ++r) fromIt.push_back(r->command());
    EXPECT_EQ(fromIt, (std::vector<int>{kDownloadMicrocode, kDownloadMicrocode, kDownloadMicrocode,
                                        kDownloadMicrocode, kDeviceReset}))
        << "nothing but the segments and the reset";
    EXPECT_EQ(sim_.Firmware(0), "NEWREV01");
    EXPECT_EQ(rows_[0]->status.load(), RowSuccess);
    EXPECT_EQ(Message(0), kSuccess);
    EXPECT_EQ(MainWindowTestPeer::Shown(peer_->statusLabelAt(0)), "success");
}

TEST_F(UpdateRun, SerialButtonShowsItsWaitBoxOnlyAfterAFileWasChosen) {
    // An empty name stands for a cancelled file dialog; the other name is never opened, since the
    // wait box is not shown.
    for (const QString& file : {QString(), QStringLiteral("/tmp/eeprom.bin")}) {
        ScriptedDialogs dialogs;
        dialogs.fileNames.push_back(file);
        // Calls the slot by name, as the button's click would.
        QMetaObject::invokeMethod(window_.get(), "on_btnUpdateSerial_clicked");
        ASSERT_GE(dialogs.calls.size(), 1);
        EXPECT_EQ(dialogs.calls[0].kind, "open");
        EXPECT_EQ(dialogs.calls[0].title, "Select Serial EEPROM File");
        EXPECT_EQ(dialogs.calls[0].text, "Serial EEPROM files (*.bin)");
        if (file.isEmpty()) {
            EXPECT_EQ(dialogs.calls.size(), 1);
            // With no file chosen, no wait box follows.
            continue;
        }
        ASSERT_EQ(dialogs.calls.size(), 2);
        EXPECT_EQ(dialogs.calls[1].kind, "exec");
        EXPECT_EQ(dialogs.calls[1].title, "Processing The Command");
        EXPECT_EQ(dialogs.calls[1].text, "Please wait. This process may take up to 10 minutes.");
        // The wait box offers only Cancel; with no scripted press exec returns 0 without showing
        // it.
        EXPECT_EQ(dialogs.calls[1].buttons, QStringList{"Cancel"});
    }
    // The serial command starts no update thread and leaves drive 0's revision as it was.
    EXPECT_EQ(peer_->updateThread(), nullptr);
    EXPECT_EQ(sim_.Firmware(0), "K21R0100");
}

}  // namespace
