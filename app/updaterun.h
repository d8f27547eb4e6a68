// The update thread of one firmware update run: the ticked rows, one after another.
#pragma once

#include <QString>
#include <QThread>
#include <QVector>

#include "driveitem.h"

class UpdateFlashwareThread : public QThread {
    Q_OBJECT

public:
    UpdateFlashwareThread(const QVector<DriveItem*>& items, const QString& file);

    // Stores value in the status of selectedItems[index] and announces the change.
    void setStatus(int index, std::int32_t value);

    QVector<DriveItem*> selectedItems;
    QString firmwareFile;

signals:
    void UpdateStatus(DriveItem* item);
    void UpdateComplete();

protected:
    void run() override;
};
