// The discovery thread: one pass over the computer's disks, reported back by a queued signal.
#pragma once

#include <QThread>

#include "kv_common.h"

class EnumerateDrivesThread : public QThread {
    Q_OBJECT

public:
    explicit EnumerateDrivesThread(QObject* parent = nullptr);

    // The result of the latest pass; read by the window only after EnumerateComplete.
    KV_DriveDiscoveryList driveList;

signals:
    void EnumerateComplete(KV_DriveDiscoveryList* _List);

protected:
    void run() override;
};
