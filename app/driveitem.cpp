/*
 * Creates drive-table rows and copies them. std::atomic cannot be copied by default, so copies are
 * written out by hand: they share the row's widget pointers and carry the status over through an
 * atomic load.
 */
#include "driveitem.h"

#include <QCheckBox>
#include <QLabel>

// The check box and label start without a parent; the row does not delete them.
DriveItem::DriveItem(const KV_DriveInfo& info)
    : driveInfo(info),
      resultCode(0),
      checkBox(new QCheckBox()),
      statusLabel(new QLabel()),
      message(),
      initiallyChecked(false),
      status(RowIdle) {
    checkBox->setChecked(initiallyChecked);
}

DriveItem::DriveItem(const DriveItem& other)
    : driveInfo(other.driveInfo),
      resultCode(other.resultCode),
      checkBox(other.checkBox),
      statusLabel(other.statusLabel),
      message(other.message),
      initiallyChecked(other.initiallyChecked),
      status(other.status.load(std::memory_order_acquire)) {}

DriveItem& DriveItem::operator=(const DriveItem& other) {
    if (this != &other) {
        driveInfo = other.driveInfo;
        resultCode = other.resultCode;
        checkBox = other.checkBox;
        statusLabel = other.statusLabel;
        message = other.message;
        initiallyChecked = other.initiallyChecked;
        // The acquire load pairs with the update thread's release store of the final status.
        status.store(other.status.load(std::memory_order_acquire), std::memory_order_relaxed);
    }
    return *this;
}
