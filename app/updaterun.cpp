#include "updaterun.h"

#include "mainwindow.h"

UpdateFlashwareThread::UpdateFlashwareThread(const QVector<DriveItem*>& items, const QString& file)
    : QThread(nullptr), selectedItems(items), firmwareFile(file) {}

void UpdateFlashwareThread::setStatus(int index, std::int32_t value) {
    DriveItem* item = selectedItems.at(index);
    item->status = value;
    emit UpdateStatus(item);
}

void UpdateFlashwareThread::run() {
    emit UpdateComplete();
}

void MainWindow::on_btnUpdateSerial_clicked() {}

void MainWindow::on_btnUpdateFirmware_clicked() {}

void MainWindow::cmdThread_UpdateStatus(DriveItem* item) {
    Q_UNUSED(item);
}

void MainWindow::cmdThread_UpdateComplete() {}
