// Context help: shows the tooltip of the widget under the pointer in the window's help pane
// instead of a tooltip popup.
#pragma once

#include <QObject>

class MainWindow;

class MyEventFilter : public QObject {
    Q_OBJECT

public:
    // The window is both the filter's parent and the owner of the help pane it writes.
    explicit MyEventFilter(MainWindow* window);

    // Enter and ToolTip on a watched widget with a tooltip: the tooltip goes into the help
    // pane and the event is consumed. Everything else passes on.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MainWindow* window;
};
