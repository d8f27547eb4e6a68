#include "driveitem.h"

#include <QCheckBox>
#include <QLabel>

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
