// Entry of the desktop application: the rights check, then the window and the event loop.
#include <QApplication>
#include <cstdint>

#include "mainwindow.h"
#include "rights.h"

int main(int argc, char* argv[]) {
    // 2 not an administrator, 3 relaunched elevated, 4 relaunch failed, 6 query failed.
    const std::int32_t rights = CheckElevation();
    if (rights == 2 || rights == 3 || rights == 4 || rights == 6) {
        return 1;
    }

    QApplication application(argc, argv);
    int result = 0;
    {
        MainWindow window;
        window.show();
        result = application.exec();
    }
    return result;
}
