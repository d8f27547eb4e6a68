// One row of the window's drive table.
#pragma once

#include <QMetaType>
#include <QString>
#include <atomic>
#include <cstdint>

#include "kv_common.h"

class QCheckBox;
class QLabel;

// Row status values; each has its own picture in the status column.
enum RowStatus : std::int32_t {
    RowIdle = 0,
    RowPending = 1,
    RowProcessing = 2,
    RowSuccess = 3,
    RowFail = 4,
};

// A plain value record: copies share the same check box and status label, which belong to
// the table once the row is shown.
//
// `status` is the row's publication flag during an update run: the update thread writes
// `resultCode` and `message` first and then stores the final status with release order;
// the window loads the status with acquire order and reads `message` only after it has seen
// RowSuccess or RowFail. Copies (the vector copies its elements when it grows) are made on
// the window's thread only, never while a run holds pointers into the rows.
struct DriveItem {
    KV_DriveInfo driveInfo;
    std::int32_t resultCode;
    QCheckBox* checkBox;
    QLabel* statusLabel;
    QString message;
    bool initiallyChecked;
    std::atomic<std::int32_t> status;

    // Copies the drive record and creates the row's unticked check box and empty label.
    explicit DriveItem(const KV_DriveInfo& info);

    DriveItem(const DriveItem& other);
    DriveItem& operator=(const DriveItem& other);
    ~DriveItem() = default;
};

Q_DECLARE_METATYPE(DriveItem*)
