// Branding mode: the window makes copies of this program that carry a chosen background
// picture. The picture is previewed as the window's background while the user decides; the
// copy is this executable byte for byte with the picture file appended as a custom-data block.
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QString>
#include <stdexcept>

#include "customdata.h"
#include "dialogs.h"
#include "mainwindow.h"

namespace {

const char kBlockName[] = "BrandingBackground";

// A copy made on a system with run permission bits must be runnable like the original: it is
// written as an ordinary file, so it gets the original's execute bits on top of its own.
void GiveRunPermission(const QString& original, const QString& copy) {
#if defined(Q_OS_WIN)
    Q_UNUSED(original);
    Q_UNUSED(copy);
#else
    constexpr QFileDevice::Permissions kRunBits =
        QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    const QFileDevice::Permissions wanted = QFile::permissions(copy) | (QFile::permissions(original) & kRunBits);
    if (!QFile::setPermissions(copy, wanted)) {
        throw new std::runtime_error("Cannot make the branded application runnable");
    }
#endif
}

}  // namespace

void MainWindow::createBrandedApp() {
    const QString imagePath = Dialogs().getOpenFileName(this, QStringLiteral("Select Background Image"), QString(),
                                                        QStringLiteral("Supported Images (*.bmp *.png);;All Files (*.*)"));
    const QPixmap previous = background;
    if (!imagePath.isEmpty()) {
        // A file that is not a picture leaves the current background in place and the flow goes
        // on. QPixmap::load empties the pixmap when it fails, hence the separate one.
        QPixmap chosen;
        if (chosen.load(imagePath)) {
            background = chosen;
        }
    }
    update();  // the preview, shown while the confirmation box is open
    if (!imagePath.isEmpty()) {
        confirmAndSaveBrandedApp(imagePath);
        background = previous;
        update();
    }
}

bool MainWindow::confirmAndSaveBrandedApp(const QString& imagePath) {
    const QMessageBox::StandardButton answer = Dialogs().information(
        this, QStringLiteral("Confirm Background Image"),
        QStringLiteral("The background image has been applied. Are you satisfied with the results? To accept the "
                       "changes, click Yes. Otherwise, click No to return without saving the changes."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer == QMessageBox::No) {
        return false;
    }

    const QString saveCaption = QStringLiteral("Save Branded Application As");
    QString saveName = Dialogs().getSaveFileName(this, saveCaption, QString(), QString());
    if (saveName.isEmpty()) {
        return false;
    }
    if (!saveName.endsWith(QLatin1String(".exe"), Qt::CaseSensitive)) {
        saveName += QLatin1String(".exe");
        // The save dialog asked about replacing the name it returned, but never saw this one:
        // a file or folder already there under it is asked about here, before anything is
        // written, in the words of the dialog's own question.
        const QFileInfo existing(saveName);
        if (existing.exists() || existing.isSymLink()) {
            const QMessageBox::StandardButton replace = Dialogs().question(
                this, saveCaption, existing.fileName() + QStringLiteral(" already exists.\nDo you want to replace it?"),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (replace != QMessageBox::Yes) {
                return false;
            }
        }
    }

    try {
        const QString program = QCoreApplication::applicationFilePath();
        const QByteArray programPath = program.toUtf8();
        const QByteArray copyPath = saveName.toUtf8();
        const QByteArray picturePath = imagePath.toUtf8();
        CopyBinaryFile(programPath.constData(), copyPath.constData());
        GiveRunPermission(program, saveName);
        CustomData_Add(copyPath.constData(), copyPath.constData(), picturePath.constData(), kBlockName);
    } catch (std::runtime_error* error) {
        const QString message = QString::fromLocal8Bit(error->what());
        delete error;
        Dialogs().critical(this, QStringLiteral("Error"),
                           QStringLiteral("There was an error creating the branded application:\r\n") + message,
                           QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }

    Dialogs().information(this, QStringLiteral("Success"), QStringLiteral("Branding process has completed successfully."),
                          QMessageBox::Ok, QMessageBox::NoButton);
    return true;
}
