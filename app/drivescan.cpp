#include "drivescan.h"

#include <QPushButton>
#include <QTableWidget>
#include <cstring>
#include <new>

#include "drive.h"
#include "mainwindow.h"
#include "ui_mainwindow.h"

EnumerateDrivesThread::EnumerateDrivesThread(QObject* parent) : QThread(parent) {
    std::memset(&driveList, 0, sizeof driveList);
    qRegisterMetaType<KV_DriveDiscoveryList*>("KV_DriveDiscoveryList*");
    // Emitted by the ending thread, delivered on the window's thread after every signal
    // the pass sent before it.
    connect(this, &QThread::finished, this, &EnumerateDrivesThread::threadEnded, Qt::QueuedConnection);
}

EnumerateDrivesThread::~EnumerateDrivesThread() {
    stopRequested_.store(true, std::memory_order_relaxed);
    waitEnded();
}

void EnumerateDrivesThread::run() {
    try {
        KV_EnumerateDrives(&driveList, &stopRequested_);
    } catch (const KV_Exception&) {
        // A drive accessor that cannot be built ends the pass with nothing found.
        std::memset(&driveList, 0, sizeof driveList);
    } catch (const std::bad_alloc&) {
        std::memset(&driveList, 0, sizeof driveList);
    }
    listsReady_.fetch_add(1, std::memory_order_release);
    emit EnumerateComplete(&driveList);
    passesEnded_.fetch_add(1, std::memory_order_release);
}

void EnumerateDrivesThread::beginPass() {
    pending_ = true;
    if (threadBusy_) {
        startQueued_ = true;
        return;
    }
    stopRequested_.store(false, std::memory_order_relaxed);
    threadBusy_ = true;
    start(QThread::InheritPriority);
}

void EnumerateDrivesThread::abandonPass() {
    pending_ = false;
    startQueued_ = false;
    stopRequested_.store(true, std::memory_order_relaxed);
}

bool EnumerateDrivesThread::passPending() const {
    return pending_;
}

bool EnumerateDrivesThread::acceptResult() {
    // A result that arrives while a new pass waits for its start comes from the abandoned
    // one: the ending thread's own signals reach the window before its end does.
    if (!pending_ || startQueued_) {
        return false;
    }
    listsReady_.load(std::memory_order_acquire);  // pairs with the pass's store before it signals
    pending_ = false;
    return true;
}

void EnumerateDrivesThread::stopAndWait() {
    abandonPass();
    waitEnded();
}

void EnumerateDrivesThread::waitEnded() {
    wait();
    passesEnded_.load(std::memory_order_acquire);
}

void EnumerateDrivesThread::threadEnded() {
    threadBusy_ = false;
    if (startQueued_) {
        startQueued_ = false;
        waitEnded();  // finished is sent just before the thread returns; let it return
        stopRequested_.store(false, std::memory_order_relaxed);
        threadBusy_ = true;
        start(QThread::InheritPriority);
    }
}

void MainWindow::on_btnRescanForDrives_clicked() {
    if (_thrEnumDrives.passPending()) {
        // "Stop Rescanning": the window is idle at once and shows the rows it had.
        _thrEnumDrives.abandonPass();
        fillDriveTable();
        setScanning(false);
        return;
    }
    setScanning(true);
    connect(&_thrEnumDrives, SIGNAL(EnumerateComplete(KV_DriveDiscoveryList*)), this,
            SLOT(_thrEnumDrives_EnumerateComplete(KV_DriveDiscoveryList*)), Qt::UniqueConnection);
    _thrEnumDrives.beginPass();
}

void MainWindow::setScanning(bool on) {
    if (on) {
        ui->btnUpdateFirmware->setEnabled(false);
        ui->btnRescanForDrives->setText(QStringLiteral("Stop Rescanning"));
        ui->tableWidget->setEnabled(false);
        scanLabel.setParent(ui->tableWidget);
        scanLabel.show();
    } else {
        ui->btnUpdateFirmware->setEnabled(true);
        ui->btnRescanForDrives->setText(QStringLiteral("Rescan For Drives"));
        ui->tableWidget->setEnabled(true);
        scanLabel.hide();
    }
}

void MainWindow::_thrEnumDrives_EnumerateComplete(KV_DriveDiscoveryList* _List) {
    if (_List == nullptr || !_thrEnumDrives.acceptResult()) {
        return;
    }
    items.clear();
    const int count = qBound(0, static_cast<int>(_List->Count), KV_MAX_DISCOVERED_DRIVES);
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        items.append(DriveItem(_List->Drives[i]));
    }
    setScanning(false);
    fillDriveTable();
}
