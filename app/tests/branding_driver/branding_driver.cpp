// A Qt input-driver plugin that plays the user of the real program in the branding tests.
//
// It is linked into a build of the program made for the tests (import_driver.cpp), never into
// the program users take; Qt creates it through its own plugin mechanism when the variable
// QT_QPA_GENERIC_PLUGINS holds kvbrandingdriver, and the program's code knows nothing of it.
// Once the event loop runs it finds the main window and, as told by the KV_DRIVER_* variables
// of the test:
//   KV_DRIVER_GRAB     saves what the window shows at start-up (a PNG at that path)
//   KV_DRIVER_ACTION   "show": reports and ends with 0
//                      "brand": clicks the update button and answers the dialogs that follow,
//                      then reports and ends with 0
//   KV_DRIVER_PICTURE  the file chosen in the open dialog
//   KV_DRIVER_SAVE     the name typed into the save dialog
//   KV_DRIVER_NO       the title of a message box to answer with No
//   KV_DRIVER_PREVIEW  saves what the window shows while the confirmation box is open
//   KV_DRIVER_AFTER    saves what the window shows when the flow has ended
//   KV_DRIVER_REMOVE_SELF=1  takes the program's own file away before clicking
// Every dialog is answered through the real Qt dialog: the file is selected in the file dialog
// and accepted, the message box's Yes (else Ok) button is clicked, or its No button when its
// title is KV_DRIVER_NO. What was seen is printed as key=value lines.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGenericPlugin>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <cstdio>

namespace {

void Print(const char* key, const QString& value) {
    QString escaped = value;
    escaped.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
    std::printf("%s=%s\n", key, escaped.toUtf8().constData());
    std::fflush(stdout);
}

QWidget* MainWindowWidget() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("MainWindow") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

void SaveGrab(const char* variable) {
    const QString path = qEnvironmentVariable(variable);
    QWidget* window = MainWindowWidget();
    if (!path.isEmpty() && window != nullptr) {
        Print(variable, window->grab().toImage().save(path, "PNG") ? path : QStringLiteral("<not saved>"));
    }
}

// Takes the running program's file away from its path. Windows keeps the file of a running
// program from being deleted but lets it be renamed, so there it is moved aside.
bool TakeProgramFileAway() {
    const QString program = QCoreApplication::applicationFilePath();
#if defined(Q_OS_WIN)
    return QFile::rename(program, program + QStringLiteral(".away"));
#else
    return QFile::remove(program);
#endif
}

class Driver : public QObject {
public:
    Driver() {
        qApp->installEventFilter(this);
        QMetaObject::invokeMethod(this, &Driver::start, Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && (qobject_cast<QFileDialog*>(widget) || qobject_cast<QMessageBox*>(widget))) {
                // Answer from the dialog's own event loop, once it runs.
                QPointer<QWidget> dialog(widget);
                QMetaObject::invokeMethod(
                    this, [dialog] { Answer(dialog); }, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    static void Answer(QWidget* dialog) {
        if (dialog == nullptr) {
            return;
        }
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            const bool open = files->acceptMode() == QFileDialog::AcceptOpen;
            Print(open ? "open" : "save", files->windowTitle() + QLatin1Char('|') + files->nameFilters().join(";;"));
            const QString answer = qEnvironmentVariable(open ? "KV_DRIVER_PICTURE" : "KV_DRIVER_SAVE");
            if (answer.isEmpty()) {
                files->reject();
                return;
            }
            files->selectFile(answer);
            static_cast<QDialog*>(files)->accept();  // the file dialog checks the name as on Enter
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(dialog);
        Print("box", box->windowTitle() + QLatin1Char('|') + box->text());
        QAbstractButton* no = box->button(QMessageBox::No);
        if (no != nullptr && box->windowTitle() == qEnvironmentVariable("KV_DRIVER_NO")) {
            no->click();
        } else if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
            SaveGrab("KV_DRIVER_PREVIEW");
            yes->click();
        } else if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
        } else {
            box->reject();
        }
    }

    void start() {
        QWidget* window = MainWindowWidget();
        if (window == nullptr) {
            Print("error", QStringLiteral("no main window"));
            QCoreApplication::exit(9);
            return;
        }
        auto* update = window->findChild<QPushButton*>(QStringLiteral("btnUpdateFirmware"));
        Print("update", update->text());
        SaveGrab("KV_DRIVER_GRAB");
        if (qEnvironmentVariable("KV_DRIVER_ACTION") == QLatin1String("brand")) {
            if (qEnvironmentVariable("KV_DRIVER_REMOVE_SELF") == QLatin1String("1")) {
                Print("removed", TakeProgramFileAway() ? "1" : "0");
            }
            update->click();  // returns when the whole flow has run
            SaveGrab("KV_DRIVER_AFTER");
        }
        Print("done", QStringLiteral("1"));
        QCoreApplication::exit(0);
    }
};

}  // namespace

class BrandingDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "branding_driver.json")

public:
    QObject* create(const QString& name, const QString& parameters) override {
        Q_UNUSED(name);
        Q_UNUSED(parameters);
        return new Driver;
    }
};

#include "branding_driver.moc"
