// Test runner of the window's tests: one QApplication (offscreen unless told otherwise) and a
// platform whose sleeps are virtual.
#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "test_support.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
#if defined(Q_OS_WIN)
    // Copies of the program that the tests start from temporary folders find Qt's libraries
    // and plugins beside this program, as they would find an installed Qt elsewhere.
    const QString here = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    qputenv("PATH", (here + QDir::listSeparator() + qEnvironmentVariable("PATH")).toLocal8Bit());
    qputenv("QT_PLUGIN_PATH", here.toLocal8Bit());
#endif
    VirtualClockPlatform platform;
    kvplat::Install(&platform);
    const int result = RUN_ALL_TESTS();
    kvplat::Install(nullptr);
    return result;
}
