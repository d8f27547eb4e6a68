// The About box: the application's name, its version and a copyright line.
#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class AboutWindow;
}

class AboutWindow : public QDialog {
    Q_OBJECT

public:
    AboutWindow(QWidget* parent, const QString& appName);
    ~AboutWindow() override;

private slots:
    void on_btnOK_clicked();

private:
    Ui::AboutWindow* ui;
};
