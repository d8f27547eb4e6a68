// The update thread of one firmware update run: the ticked rows, one after another.
#pragma once

#include <QString>
#include <QThread>
#include <QVector>
#include <atomic>

#include "driveitem.h"

class UpdateFlashwareThread : public QThread {
    Q_OBJECT

public:
    // `scan`: the window's discovery thread. A pass that the window abandoned may still be
    // talking to a drive, and a drive must get nothing but its download once that has begun:
    // the run sends its first request only once that thread has ended.
    UpdateFlashwareThread(const QVector<DriveItem*>& items, const QString& file, QThread* scan);

    // Stores value in the status of selectedItems[index] (release order: whatever the thread
    // wrote into the row before is visible to the window once it sees the value) and
    // announces the change.
    void setStatus(int index, std::int32_t value);
    // Waits until the thread has ended; whatever the run wrote is then visible here.
    void waitEnded();

    QVector<DriveItem*> selectedItems;
    QString firmwareFile;

signals:
    void UpdateStatus(DriveItem* item);
    void UpdateComplete();

protected:
    void run() override;

private:
    QThread* scan_;
    std::atomic<bool> ended_{false};  // stored last by the run (release), loaded by waitEnded
};
