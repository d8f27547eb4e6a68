/*
 * Copies a watched widget's tooltip into the main window's help pane when the pointer enters it or
 * a tooltip is requested, and consumes that event.
 */
#include "myeventfilter.h"

#include <QEvent>
#include <QTextEdit>
#include <QWidget>

#include "mainwindow.h"
#include "ui_mainwindow.h"

MyEventFilter::MyEventFilter(MainWindow* window) : QObject(window), window(window) {}

bool MyEventFilter::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->inherits("QWidget")) {
        return false;
    }
    const QString tip = static_cast<QWidget*>(watched)->toolTip();
    if (tip.isEmpty()) {
        return false;
    }
    // Consuming ToolTip keeps the popup from showing; other events, Leave included, pass on and
    // leave the pane's text unchanged.
    if (event->type() == QEvent::Enter || event->type() == QEvent::ToolTip) {
        window->ui->textExplanation->setText(tip);
        return true;
    }
    return false;
}
