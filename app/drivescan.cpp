#include "drivescan.h"

#include <cstring>

#include "mainwindow.h"

EnumerateDrivesThread::EnumerateDrivesThread(QObject* parent) : QThread(parent) {
    std::memset(&driveList, 0, sizeof driveList);
}

void EnumerateDrivesThread::run() {
    emit EnumerateComplete(&driveList);
}

void MainWindow::on_btnRescanForDrives_clicked() {}

void MainWindow::_thrEnumDrives_EnumerateComplete(KV_DriveDiscoveryList* _List) {
    Q_UNUSED(_List);
}
