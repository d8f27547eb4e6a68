// Test runner of the window's tests: one QApplication (offscreen unless told otherwise) and a
// platform whose sleeps are virtual.
#include <QApplication>
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "test_support.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    VirtualClockPlatform platform;
    kvplat::Install(&platform);
    const int result = RUN_ALL_TESTS();
    kvplat::Install(nullptr);
    return result;
}
