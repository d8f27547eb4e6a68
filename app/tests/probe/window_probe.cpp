// Drives the real start-up code from outside for the start-up tests. Built together with
// main.cpp; a start-up hook queues one action, chosen by KV_PROBE, that runs once the event
// loop has started and the window is shown:
//   report  prints what the window shows and ends the event loop with 0
//   exit    clicks "Exit" (the process should end there with 0); else the loop ends with 7
//   close   closes the window, which ends the event loop
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPushButton>
#include <QWidget>
#include <cstdio>

namespace {

QWidget* FindMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("MainWindow") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

void Print(const char* key, const QString& value) {
    std::printf("%s=%s\n", key, value.toUtf8().constData());
}

void Report(QWidget* window) {
    auto* update = window->findChild<QPushButton*>(QStringLiteral("btnUpdateFirmware"));
    auto* rescan = window->findChild<QPushButton*>(QStringLiteral("btnRescanForDrives"));
    auto* serial = window->findChild<QPushButton*>(QStringLiteral("btnUpdateSerial"));
    Print("title", window->windowTitle());
    Print("update", update->text());
    Print("rescanEnabled", rescan->isEnabled() ? "1" : "0");
    Print("serialEnabled", serial->isEnabled() ? "1" : "0");
    Print("serialVisible", serial->isVisible() ? "1" : "0");
    // A point of the empty band at the top, where the background picture shows through.
    const QColor band = window->grab().toImage().pixelColor(900, 40);
    Print("band", QString::asprintf("%d,%d,%d", band.red(), band.green(), band.blue()));
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

void Act() {
    QWidget* window = FindMainWindow();
    if (window == nullptr) {
        std::printf("no window\n");
        std::fflush(stdout);
        QCoreApplication::exit(9);
        return;
    }
    const QByteArray action = qgetenv("KV_PROBE");
    if (action == "report") {
        Report(window);
    } else if (action == "exit") {
        std::printf("clicking Exit\n");
        std::fflush(stdout);
        window->findChild<QPushButton*>(QStringLiteral("btnExit"))->click();
        std::printf("still running\n");
        std::fflush(stdout);
        QCoreApplication::exit(7);
    } else if (action == "close") {
        window->close();
    }
}

void QueueAction() {
    if (qEnvironmentVariableIsEmpty("KV_PROBE")) {
        return;
    }
    QMetaObject::invokeMethod(qApp, &Act, Qt::QueuedConnection);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(QueueAction)
