// One row of the window's drive table.
#pragma once

#include <QString>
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
struct DriveItem {
    KV_DriveInfo driveInfo;
    std::int32_t resultCode;
    QCheckBox* checkBox;
    QLabel* statusLabel;
    QString message;
    bool initiallyChecked;
    std::int32_t status;

    // Copies the drive record and creates the row's unticked check box and empty label.
    explicit DriveItem(const KV_DriveInfo& info);
};
