// Access to the main window's rows and threads for the window's tests, and helpers that run
// the event loop until the window's threads have done their part.
#pragma once

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <functional>

#include "drivescan.h"
#include "mainwindow.h"
#include "updaterun.h"

class MainWindowTestPeer {
public:
    explicit MainWindowTestPeer(MainWindow& window) : w_(window) {}

    QVector<DriveItem>& items() { return w_.items; }
    UpdateFlashwareThread* updateThread() { return w_.cmdThread; }
    EnumerateDrivesThread& scanThread() { return w_._thrEnumDrives; }
    QLabel& scanLabel() { return w_.scanLabel; }
    void updateStatusIcon(DriveItem* item) { w_.updateStatusIcon(item); }

    QTableWidget* table() { return w_.findChild<QTableWidget*>(QStringLiteral("tableWidget")); }
    QPushButton* button(const char* name) { return w_.findChild<QPushButton*>(QString::fromLatin1(name)); }

    // Runs the event loop until `done` holds (or a generous time has passed); returns done().
    static bool RunUntil(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 60000) {
            Drain();
            QThread::yieldCurrentThread();
        }
        Drain();
        return done();
    }
    // Delivers every event queued so far, deferred deletions included.
    static void Drain() {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // No scan pending and the discovery thread ended, its end seen by the window.
    bool WaitScanIdle() {
        return RunUntil([this] { return !scanThread().passPending() && scanThread().isFinished(); });
    }
    // The update run has completed and its thread ended.
    bool WaitRunDone() {
        return RunUntil([this] {
            return updateThread() != nullptr && updateThread()->isFinished() &&
                   button("btnRescanForDrives")->isEnabled();
        });
    }

    // The row's check box, from the table's cell.
    QCheckBox* checkBoxAt(int row) {
        QWidget* cell = table()->cellWidget(row, 0);
        return cell != nullptr ? cell->findChild<QCheckBox*>() : nullptr;
    }
    QLabel* statusLabelAt(int row) {
        QWidget* cell = table()->cellWidget(row, 1);
        return cell != nullptr ? cell->findChild<QLabel*>() : nullptr;
    }
    QString textAt(int row, int column) {
        auto* label = qobject_cast<QLabel*>(table()->cellWidget(row, column));
        return label != nullptr ? label->text() : QStringLiteral("<no label>");
    }

    // Which status picture a label shows: "idle", "pending", "processing" (the animation),
    // "success", "fail", or "none".
    static QString Shown(QLabel* label) {
        if (label == nullptr) {
            return QStringLiteral("<no label>");
        }
        if (label->movie() != nullptr) {
            return label->movie()->fileName() == QLatin1String(":pics/status_processing") ? QStringLiteral("processing")
                                                                                         : QStringLiteral("movie?");
        }
        const QImage shown = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        for (const char* name : {"idle", "pending", "success", "fail"}) {
            const QImage picture =
                QPixmap(QStringLiteral(":pics/status_") + QLatin1String(name)).toImage().convertToFormat(QImage::Format_ARGB32);
            if (!shown.isNull() && shown == picture) {
                return QString::fromLatin1(name);
            }
        }
        return QStringLiteral("none");
    }

private:
    MainWindow& w_;
};
