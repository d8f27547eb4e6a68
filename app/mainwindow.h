// The application's only top-level window: the drive table, the help pane and the button row
// over the background picture. It owns all run-time state of the desktop application.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QString>
#include <QVector>

#include "driveitem.h"
#include "drivescan.h"
#include "kv_common.h"

namespace Ui {
class MainWindow;
}

class MyEventFilter;
class MainWindowTestPeer;
class QCloseEvent;
class QTableWidget;
class UpdateFlashwareThread;

class MainWindow : public QMainWindow {
    Q_OBJECT
    friend class MyEventFilter;
    friend class MainWindowTestPeer;  // the window's tests look at the rows and threads

public:
    MainWindow();
    ~MainWindow() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Closing while a firmware update runs is refused with a box; a running scan is stopped
    // and its thread waited for.
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_tableWidget_cellClicked(int row, int column);
    void on_btnUpdateSerial_clicked();
    void on_btnAbout_clicked();
    void Header_Clicked(int index);
    void on_btnUpdateFirmware_clicked();
    void on_btnExit_clicked();
    void on_btnRescanForDrives_clicked();
    void cmdThread_UpdateStatus(DriveItem* item);
    void cmdThread_UpdateComplete();
    void _thrEnumDrives_EnumerateComplete(KV_DriveDiscoveryList* _List);

public:
    // Branding mode: choose a picture, preview it as the background, and write a copy of
    // this program that carries it (branding.cpp).
    void createBrandedApp();
    bool confirmAndSaveBrandedApp(const QString& imagePath);

private:
    // The drive table (drivetable.cpp).
    void fillDriveTable();
    QWidget* makeCenteredCellWidget(QTableWidget* table, QWidget* child);
    void updateStatusIcon(DriveItem* item);
    void toggleAllDrives();
    void showDriveResult(int row);
    // The drive scan (drivescan.cpp).
    void setScanning(bool on);
    // The firmware update run (updaterun.cpp).
    bool updateRunActive() const;
    // While a run is active: shows that an update is in progress and returns true.
    bool refuseToEndDuringUpdate();

    Ui::MainWindow* ui;
    QString appName;                       // base name of the program: title and About name
    QPixmap background;                    // drawn unscaled at (0, 0); null: nothing drawn
    QVector<DriveItem> items;              // one element per table row, in row order
    bool brandMode;                        // started as "<program> -brand"
    QString tableStyle;                    // style sheet given to the table at each refill
    QLabel scanLabel;                      // overlay on the table while a scan runs
    UpdateFlashwareThread* cmdThread;      // thread of the latest update run, owned
    EnumerateDrivesThread _thrEnumDrives;  // the discovery thread, one for the window's life
};
