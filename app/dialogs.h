// The one way the window opens its modal dialogs (file dialogs, message boxes, the About
// box). The default provider calls Qt's dialogs; tests install one that answers scripted.
#pragma once

#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

class DialogProvider {
public:
    virtual ~DialogProvider() = default;

    // QFileDialog::getOpenFileName / getSaveFileName without selected-filter output or options.
    virtual QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter) = 0;
    virtual QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter) = 0;

    // QMessageBox::information / question / critical. Qt's boxes show the text as plain text:
    // it often quotes a file name or a drive's text, which must never be read as markup.
    virtual QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton) = 0;
    virtual QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton) = 0;
    virtual QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton) = 0;

    // Runs a dialog the caller built (a QMessageBox with its own buttons, the About box)
    // modally: QDialog::exec and its result.
    virtual int exec(QDialog& dialog) = 0;
};

// The provider that calls Qt's dialogs.
DialogProvider& QtDialogProvider();

// The provider in use: the one installed last, else the one that calls Qt's dialogs.
DialogProvider& Dialogs();

// Installs a provider (null: back to Qt's dialogs); returns the one installed before. The
// caller keeps the provider alive while it is installed. GUI thread only.
DialogProvider* InstallDialogProvider(DialogProvider* provider);
