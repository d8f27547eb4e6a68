// Drives the real start-up code from outside for the start-up tests. Built together with
// main.cpp; a start-up hook queues one action, chosen by KV_PROBE, that runs once the event
// loop has started and the window is shown:
//   report            prints what the window shows and ends the event loop with 0
//   exit              clicks "Exit" (the process should end there with 0); else the loop ends with 7
//   exit-during-scan  as exit, once the first scan is inside a pause (see below)
//   stop-then-exit    as exit-during-scan, with "Stop Rescanning" clicked just before Exit
//   close             closes the window, which ends the event loop
//   close-during-scan as close, once the first scan is inside a pause
// It prints "application created" when the application object exists. With KV_PROBE_RIGHTS=fail
// a platform whose rights queries fail is installed before main runs.
//
// The two scan actions run on a simulated bay (KV_SIMULATED_DRIVES) and hold the scan inside the
// first pause it makes, for as long as a pause can last: until the window tells the scan to stop
// and then one second more (the pass looks at its stop flag after each one-second pause), or
// until the process ends. A stopped scan that goes on prints whether the window was hidden by
// then ("window hidden when the stopped scan went on", or "... shown ..."): a program that waits
// for the scan has hidden its window before it began to wait. An exit handler
// registered before main, which exit() runs after every static destructor, then prints "scan
// still held at exit" if it is, lets the scan go on, and waits until the scan has used the
// platform once more: whatever it still reaches must be there.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPushButton>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "diag.h"
#include "platform/platform.h"
#include "sim/sim_bay.h"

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

// Where the held scan is. Relaxed on purpose: the hand-over adds no ordering between the
// threads, so that the thread sanitizer sees the scan's accesses as they are.
enum ScanPhase { NotYetPaused, Held, LetGo, UsedThePlatform };
std::atomic<int> g_scan{NotYetPaused};

int ScanPhaseNow() { return g_scan.load(std::memory_order_relaxed); }
void SetScanPhase(int phase) { g_scan.store(phase, std::memory_order_relaxed); }

// Set on the window's thread when the main window is hidden.
std::atomic<bool> g_windowHidden{false};

class HideWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide) {
            g_windowHidden.store(true);
        }
        return QObject::eventFilter(watched, event);
    }
};

bool HoldsTheScan() {
    const char* action = std::getenv("KV_PROBE");
    return action != nullptr &&
           (std::strcmp(action, "exit-during-scan") == 0 || std::strcmp(action, "stop-then-exit") == 0 ||
            std::strcmp(action, "close-during-scan") == 0);
}

void LetTheHeldScanGoOn() {
    if (ScanPhaseNow() != Held) {
        return;
    }
    std::printf("scan still held at exit\n");
    std::fflush(stdout);
    SetScanPhase(LetGo);
    for (int i = 0; i < 10000 && ScanPhaseNow() != UsedThePlatform; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Registered before main runs, that is before the platform exists: exit() calls it after every
// static destructor that the platform's construction may have registered.
const bool kExitHandlerRegistered = HoldsTheScan() && std::atexit(LetTheHeldScanGoOn) == 0;

void HoldTheScansFirstPause(const kvsim::Call& call) {
    if (call.kind != kvsim::Call::Kind::Sleep || ScanPhaseNow() != NotYetPaused) {
        return;
    }
    SetScanPhase(Held);
    while (ScanPhaseNow() == Held && !ScopedStopFlag::StopRequested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Told to stop: the rest of a one-second pause that began just before.
    for (int i = 0; i < 1000 && ScanPhaseNow() == Held; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (ScopedStopFlag::StopRequested()) {
        std::printf("window %s when the stopped scan went on\n", g_windowHidden.load() ? "hidden" : "shown");
        std::fflush(stdout);
    }
    kvplat::Current().Time();  // the pass goes on with the platform
    SetScanPhase(UsedThePlatform);
}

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

void ClickExit(QWidget* window) {
    std::printf("clicking Exit\n");
    std::fflush(stdout);
    window->findChild<QPushButton*>(QStringLiteral("btnExit"))->click();
    std::printf("still running\n");
    std::fflush(stdout);
    QCoreApplication::exit(7);
}

// Waits until the scan is held in its first pause; false (the loop ends with 9) when it is not.
bool WaitForTheHeldScan() {
    for (int i = 0; i < 60000 && ScanPhaseNow() != Held; ++i) {
        QThread::msleep(1);
    }
    if (ScanPhaseNow() == Held) {
        return true;
    }
    std::printf("the scan made no pause\n");
    std::fflush(stdout);
    QCoreApplication::exit(9);
    return false;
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
    if (HoldsTheScan()) {
        window->installEventFilter(new HideWatcher(window));
    }
    if (action == "report") {
        Report(window);
    } else if (action == "exit") {
        ClickExit(window);
    } else if (action == "exit-during-scan") {
        if (WaitForTheHeldScan()) {
            ClickExit(window);
        }
    } else if (action == "stop-then-exit") {
        if (WaitForTheHeldScan()) {
            auto* rescan = window->findChild<QPushButton*>(QStringLiteral("btnRescanForDrives"));
            std::printf("clicking %s\n", rescan->text().toUtf8().constData());
            rescan->click();
            ClickExit(window);
        }
    } else if (action == "close") {
        window->close();
    } else if (action == "close-during-scan") {
        if (WaitForTheHeldScan()) {
            std::printf("closing the window\n");
            std::fflush(stdout);
            window->close();
        }
    }
}

void QueueAction() {
    if (qEnvironmentVariableIsEmpty("KV_PROBE")) {
        return;
    }
    std::printf("application created\n");
    std::fflush(stdout);
    if (HoldsTheScan()) {
        // The window does not exist yet, so neither does its first scan.
        auto* bay = dynamic_cast<kvsim::SimulatedPlatform*>(&kvplat::Current());
        if (bay == nullptr) {
            std::printf("no simulated bay\n");
            std::fflush(stdout);
            std::exit(9);
        }
        bay->SetCallHook(&HoldTheScansFirstPause);
    }
    QMetaObject::invokeMethod(qApp, &Act, Qt::QueuedConnection);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(QueueAction)
