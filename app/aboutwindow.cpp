#include "aboutwindow.h"

#include "ui_aboutwindow.h"

namespace {
const char kVersion[] = "1.2";
}

AboutWindow::AboutWindow(QWidget* parent, const QString& appName) : QDialog(parent), ui(new Ui::AboutWindow) {
    ui->setupUi(this);
    // The program's file name, which a branded copy was given by its user: shown as it is.
    ui->lblAppName->setTextFormat(Qt::PlainText);
    ui->lblAppName->setText(appName);
    setWindowTitle(QStringLiteral("About ") + appName);
    ui->lblVersionString->setText(QString::asprintf("Version %s", kVersion));
}

AboutWindow::~AboutWindow() {
    delete ui;
}

void AboutWindow::on_btnOK_clicked() {
    close();
}
