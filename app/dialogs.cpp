#include "dialogs.h"

#include <QDialog>
#include <QFileDialog>

namespace {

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
        return QMessageBox::information(parent, title, text, buttons, defaultButton);
    }
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override {
        return QMessageBox::question(parent, title, text, buttons, defaultButton);
    }
    QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override {
        return QMessageBox::critical(parent, title, text, buttons, defaultButton);
    }
    int exec(QDialog& dialog) override {
        return dialog.exec();
    }
};

QtDialogs g_qtDialogs;
DialogProvider* g_provider = nullptr;

}  // namespace

DialogProvider& Dialogs() {
    return g_provider != nullptr ? *g_provider : g_qtDialogs;
}

DialogProvider* InstallDialogProvider(DialogProvider* provider) {
    DialogProvider* previous = g_provider;
    g_provider = provider;
    return previous;
}
