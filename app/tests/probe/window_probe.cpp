// Drives the real start-up code from outside for the start-up tests. Built together with
// main.cpp; a start-up hook queues one action, chosen by KV_PROBE, that runs once the event
// loop has started and the window is shown:
//   report  prints what the window shows and ends the event loop with 0
//   exit    clicks "Exit" (the process should end there with 0); else the loop ends with 7
//   close   closes the window, which ends the event loop
// It prints "application created" when the application object exists. With KV_PROBE_RIGHTS=fail
// a platform whose rights queries fail is installed before main runs.
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPushButton>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

// A Windows version that asks for the rights check, on which every rights query fails.
class FailingRightsPlatform : public kvplat::Platform {
public:
    kvplat::Handle CreateFileA(const char*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {
        return kvplat::kInvalidHandle;
    }
    bool DeviceIoControl(kvplat::Handle, std::uint32_t, void*, std::uint32_t, void*, std::uint32_t,
                         std::uint32_t*) override {
        return false;
    }
    std::uint32_t GetLastError() override { return kvplat::kErrorAccessDenied; }
    bool CancelIo(kvplat::Handle) override { return true; }
    bool CloseHandle(kvplat::Handle) override { return true; }
    std::uint32_t SetErrorMode(std::uint32_t) override { return 0; }
    void Sleep(std::uint32_t) override {}
    std::int64_t Time() override { return 0; }
    bool GetVersionExA(kvplat::OsVersionInfo* info) override {
        info->dwMajorVersion = 10;
        return true;
    }
};

const bool kRightsPlatformInstalled = [] {
    const char* rights = std::getenv("KV_PROBE_RIGHTS");
    if (rights != nullptr && std::strcmp(rights, "fail") == 0) {
        static FailingRightsPlatform platform;
        kvplat::Install(&platform);
        return true;
    }
    return false;
}();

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
    std::printf("application created\n");
    std::fflush(stdout);
    QMetaObject::invokeMethod(qApp, &Act, Qt::QueuedConnection);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(QueueAction)
