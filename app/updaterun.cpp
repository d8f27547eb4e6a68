#include "updaterun.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <cstring>
#include <new>

#include "dialogs.h"
#include "errortable.h"
#include "mainwindow.h"
#include "ui_mainwindow.h"
#include "update.h"

namespace {

constexpr std::size_t kMessageSize = 8192;  // the update procedure's message array

const char kInProgressTitle[] = "Firmware Update In Progress";
const char kInProgressText[] =
    "A firmware update is in progress. Please wait until every selected drive shows its result: "
    "interrupting a firmware download can leave a drive unusable.";

}  // namespace

UpdateFlashwareThread::UpdateFlashwareThread(const QVector<DriveItem*>& items, const QString& file, QThread* scan)
    : QThread(nullptr), selectedItems(items), firmwareFile(file), scan_(scan) {
    qRegisterMetaType<DriveItem*>("DriveItem*");
}

void UpdateFlashwareThread::setStatus(int index, std::int32_t value) {
    DriveItem* item = selectedItems.at(index);
    item->status.store(value, std::memory_order_release);
    emit UpdateStatus(item);
}

void UpdateFlashwareThread::run() {
    const QByteArray path = firmwareFile.toUtf8();  // the drive library takes UTF-8 paths
    // An abandoned scan ends after at most one more request; the rows stay pending until then.
    // No scan can start while the run lasts (the rescan button is disabled).
    if (scan_ != nullptr) {
        scan_->wait();
    }
    for (int i = 0; i < selectedItems.size(); ++i) {
        DriveItem* item = selectedItems.at(i);
        setStatus(i, RowProcessing);
        char* message = nullptr;
        std::int32_t code = 0;
        QString text;
        try {
            code = static_cast<std::int32_t>(KV_UpdateFlashware(&item->driveInfo, &message, path.constData()));
            // The message may quote the file's path, which is UTF-8.
            text = QString::fromUtf8(message, static_cast<qsizetype>(strnlen(message, kMessageSize)));
        } catch (const KV_Exception& e) {
            // The drive accessor could not be built, so the device could not be used: this
            // drive fails with the exception's text, the run goes on.
            code = static_cast<std::int32_t>(KV_SATA_DEVICE_NOT_PRESENT_ERROR);
            text = QString::fromLatin1(e.Message, static_cast<qsizetype>(strnlen(e.Message, sizeof e.Message)));
        } catch (const std::bad_alloc& e) {
            code = static_cast<std::int32_t>(KV_PACKAGE_LOW_MEMORY_ERROR);
            text = QString::fromLatin1(e.what());
        }
        delete[] message;
        item->resultCode = code;
        item->message = text;
        setStatus(i, code == 0 ? RowSuccess : RowFail);
    }
    emit UpdateComplete();
    ended_.store(true, std::memory_order_release);
}

void UpdateFlashwareThread::waitEnded() {
    wait();
    ended_.load(std::memory_order_acquire);
}

bool MainWindow::updateRunActive() const {
    return cmdThread != nullptr && cmdThread->isRunning();
}

bool MainWindow::refuseToEndDuringUpdate() {
    // Ending the process mid-download can leave a drive unusable: while a run is active the
    // window only says so, and the run goes on.
    if (!updateRunActive()) {
        return false;
    }
    Dialogs().information(this, QString::fromLatin1(kInProgressTitle), QString::fromLatin1(kInProgressText),
                          QMessageBox::Ok, QMessageBox::NoButton);
    return true;
}

void MainWindow::on_btnUpdateFirmware_clicked() {
    if (brandMode) {
        createBrandedApp();
        return;
    }

    bool anyTicked = false;
    for (const DriveItem& item : std::as_const(items)) {
        if (item.checkBox->checkState() == Qt::Checked) {
            anyTicked = true;
        }
    }
    if (!anyTicked) {
        Dialogs().critical(this, QStringLiteral("Error"), QStringLiteral("Please select at least one drive before proceeding."),
                           QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }

    const QString file = Dialogs().getOpenFileName(
        this, tr("Select Firmware File"), QString(),
        tr("Supported files (*.vic *.FFP);;Firmware files (*.vic);;Firmware Packages (*.FFP)"));
    if (file.isEmpty()) {
        return;
    }

    QMessageBox warning(QMessageBox::Warning, QStringLiteral("Warning"),
                        QStringLiteral("Automatic restart may occur after this operation. You should save all unsaved "
                                       "data before proceeding.\nIf you wish to cancel the operation and save unsaved "
                                       "data now, click Cancel, otherwise click Proceed."),
                        QMessageBox::NoButton, this, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    warning.addButton(QStringLiteral("Cancel"), QMessageBox::NoRole);
    const QPushButton* proceed = warning.addButton(QStringLiteral("Proceed"), QMessageBox::YesRole);
    // The number exec returns for buttons added this way is opaque (it differs between
    // platforms and Qt versions): the button pressed decides. Escape and closing the box
    // press "Cancel", the box's only button with the no role.
    Dialogs().exec(warning);
    if (warning.clickedButton() != proceed) {
        return;
    }

    ui->btnUpdateFirmware->setEnabled(false);
    ui->btnRescanForDrives->setEnabled(false);
    ui->btnUpdateSerial->setEnabled(false);

    QVector<DriveItem*> selected;
    for (DriveItem& item : items) {
        if (item.checkBox->checkState() == Qt::Checked) {
            selected.append(&item);
            item.status.store(RowPending, std::memory_order_relaxed);
            updateStatusIcon(&item);
        }
    }

    if (cmdThread != nullptr) {
        // Its completion signal is its last act, so the thread may still be returning.
        cmdThread->waitEnded();
        delete cmdThread;
    }
    cmdThread = new UpdateFlashwareThread(selected, file, &_thrEnumDrives);
    connect(cmdThread, SIGNAL(UpdateStatus(DriveItem*)), this, SLOT(cmdThread_UpdateStatus(DriveItem*)));
    connect(cmdThread, SIGNAL(UpdateComplete()), this, SLOT(cmdThread_UpdateComplete()));
    cmdThread->start(QThread::InheritPriority);
}

void MainWindow::cmdThread_UpdateStatus(DriveItem* item) {
    updateStatusIcon(item);
}

void MainWindow::cmdThread_UpdateComplete() {
    ui->btnUpdateFirmware->setEnabled(true);
    ui->btnRescanForDrives->setEnabled(true);
    ui->btnUpdateSerial->setEnabled(true);
}

void MainWindow::on_btnUpdateSerial_clicked() {
    const QString file = Dialogs().getOpenFileName(this, tr("Select Serial EEPROM File"), QString(),
                                                   tr("Serial EEPROM files (*.bin)"));
    if (file.isEmpty()) {
        return;
    }
    QMessageBox wait(QMessageBox::Information, QStringLiteral("Processing The Command"),
                     QStringLiteral("Please wait. This process may take up to 10 minutes."), QMessageBox::Cancel, this,
                     Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    Dialogs().exec(wait);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (refuseToEndDuringUpdate()) {
        event->ignore();
        return;
    }
    // A scan still running is told to stop; its thread must end before the window goes. Once
    // told, the scan makes at most one more pass-through request or one-second pause beyond the
    // one it is inside, and a request can last up to its time-out; the window leaves the screen
    // before that wait.
    hide();
    _thrEnumDrives.stopAndWait();
    QMainWindow::closeEvent(event);
}
