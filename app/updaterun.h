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
    UpdateFlashwareThread(const QVector<DriveItem*>& items, const QString& file);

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
    std::atomic<bool> ended_{false};  // stored last by the run (release), loaded by waitEnded
};
