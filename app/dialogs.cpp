/*
 * Provides the Qt-backed DialogProvider and the process-wide choice between it and an installed
 * provider. QtDialogs passes file dialogs straight to QFileDialog and sends information, question
 * and critical through ShowBox. g_provider holds the installed provider and Dialogs reads it on
 * every call, so a provider installed later takes effect at the next dialog.
 */
#include "dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QPushButton>

namespace {

// QMessageBox::information and its kin, with the text shown as plain text. Qt's own functions
// guess the format, so a file name or a drive's text that looks like markup would be drawn as
// markup: the box is built here as they build it (the buttons in their standard order, the
// given default or else the first accepting one), with only the text format fixed.
QMessageBox::StandardButton ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                    const QString& text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    // Each pass tests one standard-button bit, from first to last, so the buttons are added in the
    // enum's order and only the bits set in buttons produce a button.
    for (uint mask = QMessageBox::FirstButton; mask <= QMessageBox::LastButton; mask <<= 1) {
        const auto which = static_cast<QMessageBox::StandardButton>(uint(buttons) & mask);
        if (which == QMessageBox::NoButton) {
            continue;
        }
        QPushButton* button = box.addButton(which);
        // With no default given, the first button whose role is AcceptRole becomes the default;
        // for Ok|Cancel that is Ok. The nullptr check at the next step keeps the first match, so a
        // later match cannot replace it.
        const bool isDefault = defaultButton == QMessageBox::NoButton
                                   ? box.buttonRole(button) == QMessageBox::AcceptRole
                                   : which == defaultButton;
        if (box.defaultButton() == nullptr && isDefault) {
            box.setDefaultButton(button);
        }
    }
    // A result of -1 is reported as Cancel; any other result is turned back into the standard
    // button that was clicked.
    if (box.exec() == -1) {
        return QMessageBox::Cancel;
    }
    return box.standardButton(box.clickedButton());
}

class QtDialogs final : public DialogProvider {
public:
    QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter) override {
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    }
    QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter) override {
        return QFileDialog::getSaveFileName(parent, caption, dir, filter);
    }
    QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton) override {
        return ShowBox(parent, QMessageBox::Information, title, text, buttons, defaultButton);
    }
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override {
        return ShowBox(parent, QMessageBox::Question, title, text, buttons, defaultButton);
    }
    QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override {
        return ShowBox(parent, QMessageBox::Critical, title, text, buttons, defaultButton);
    }
    int exec(QDialog& dialog) override {
        return dialog.exec();
    }
};

// A static object, so the reference returned by QtDialogProvider and Dialogs stays valid for the
// whole program.
QtDialogs g_qtDialogs;
// Null means that no provider is installed and Dialogs falls back to g_qtDialogs.
DialogProvider* g_provider = nullptr;

}  // namespace

DialogProvider& QtDialogProvider() {
    return g_qtDialogs;
}

DialogProvider& Dialogs() {
    // A caller that keeps the returned reference goes on using that provider even after another is
    // installed.
    return g_provider != nullptr ? *g_provider : g_qtDialogs;
}

// Returning the previous provider lets a caller restore it: install a provider, then later install
// the returned pointer again.
DialogProvider* InstallDialogProvider(DialogProvider* provider) {
    DialogProvider* previous = g_provider;
    g_provider = provider;
    return previous;
}
