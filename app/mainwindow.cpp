#include "mainwindow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QHeaderView>
#include <QPainter>
#include <QStringList>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "aboutwindow.h"
#include "customdata.h"
#include "dialogs.h"
#include "myeventfilter.h"
#include "ui_mainwindow.h"
#include "updaterun.h"

namespace {

const char kTableStyle[] = "QTableView::item { border: 0px; margin: 0px; padding: 4px;}";
// Six line breaks and three tabs put the words below and right of the table's corner.
const char kScanText[] = "\n\n\n\n\n\n\t\t\tScanning For Drives. Please wait...";

}  // namespace

MainWindow::MainWindow()
    : QMainWindow(nullptr),
      ui(new Ui::MainWindow),
      appName(),
      background(),
      items(),
      brandMode(false),
      tableStyle(QString::fromLatin1(kTableStyle)),
      scanLabel(QString::fromLatin1(kScanText)),
      cmdThread(nullptr),
      _thrEnumDrives(nullptr) {
    scanLabel.setFont(QFont(QStringLiteral("Courier New"), 12, QFont::Bold));
    ui->setupUi(this);
    scanLabel.hide();

    const QStringList arguments = QCoreApplication::arguments();
    appName = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).baseName();
    setWindowTitle(appName);

    // Context help: the tooltips of the table and the buttons go into the help pane.
    MyEventFilter* filter = new MyEventFilter(this);
    ui->tableWidget->installEventFilter(filter);
    ui->btnAbout->installEventFilter(filter);
    ui->btnExit->installEventFilter(filter);
    ui->btnRescanForDrives->installEventFilter(filter);
    ui->btnUpdateFirmware->installEventFilter(filter);
    ui->btnUpdateSerial->installEventFilter(filter);

    ui->btnUpdateSerial->hide();

    // Qt has taken its own options out of the list by now, so "-style x -brand" counts too.
    brandMode = arguments.size() == 2 && arguments.at(1) == QLatin1String("-brand");
    if (!brandMode) {
        on_btnRescanForDrives_clicked();
    }

    connect(ui->tableWidget->horizontalHeader(), SIGNAL(sectionClicked(int)), this, SLOT(Header_Clicked(int)));

    if (brandMode) {
        ui->btnUpdateFirmware->setText(QStringLiteral("Create Branded App..."));
        ui->btnUpdateSerial->setEnabled(false);
        ui->btnRescanForDrives->setEnabled(false);
    }

    // Background: the picture stored in this executable, else the built-in one. A stored
    // picture that does not decode leaves the window without a picture.
    const QByteArray path = QCoreApplication::applicationFilePath().toUtf8();
    std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    try {
        CustomData_Read(path.constData(), &bytes, &length);  // one read of the executable
    } catch (std::runtime_error* error) {
        delete error;  // no stored picture, or the executable cannot be read
    }
    if (bytes != nullptr) {
        const std::unique_ptr<std::uint8_t[]> owned(bytes);
        background.loadFromData(owned.get(), length);
    } else {
        background.load(QStringLiteral(":pics/bkg"));
    }
}

MainWindow::~MainWindow() {
    delete ui;
    // A thread object must not be destroyed while its thread runs.
    if (cmdThread != nullptr) {
        cmdThread->waitEnded();
        delete cmdThread;
    }
    _thrEnumDrives.stopAndWait();
}

void MainWindow::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    if (background.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.drawPixmap(0, 0, background);
}

void MainWindow::on_btnAbout_clicked() {
    AboutWindow about(this, appName);
    Dialogs().exec(about);
}

void MainWindow::on_btnExit_clicked() {
    if (refuseToEndDuringUpdate()) {
        return;
    }
    // exit() runs the static destructors while other threads go on: a scan still running, or
    // an abandoned one still ending, is stopped first. Once told, the scan makes at most one
    // more pass-through request or one-second pause beyond the one it is inside, and a request
    // can last up to its time-out; the window leaves the screen before that wait.
    hide();
    _thrEnumDrives.stopAndWait();
    std::exit(0);
}
