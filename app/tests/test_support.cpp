/*
 * Implements the helpers the window tests share: a platform on which no drive opens and whose
 * clock moves only by the sleeps asked of it, a dialog provider that records every dialog and
 * answers from queued scripts, and readers for a label's drawn text and a child process's output.
 * ScriptedDialogs installs itself when built and puts back the previous provider when destroyed,
 * so its lifetime bounds the script. The fileNames, buttons and presses queues are used front
 * first, and an empty queue gives a neutral answer. Box either returns the scripted button at once
 * or, with realBoxes, shows the real box and answers it from a timer inside the box's own loop.
 */
#include "test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>

// Every open fails, so a scan on this platform finds no drive; GetLastError reports file-not-found
// to match.
kvplat::Handle VirtualClockPlatform::CreateFileA(const char*, std::uint32_t, std::uint32_t, std::uint32_t,
                                                 std::uint32_t) {
    return kvplat::kInvalidHandle;
}
bool VirtualClockPlatform::DeviceIoControl(kvplat::Handle, std::uint32_t, void*, std::uint32_t, void*,
                                           std::uint32_t, std::uint32_t*) {
    return false;
}
std::uint32_t VirtualClockPlatform::GetLastError() {
    return kvplat::kErrorFileNotFound;
}
bool VirtualClockPlatform::CancelIo(kvplat::Handle) {
    return true;
}
bool VirtualClockPlatform::CloseHandle(kvplat::Handle) {
    return true;
}
std::uint32_t VirtualClockPlatform::SetErrorMode(std::uint32_t) {
    return 0;
}
// No real wait happens; the total is kept so that Time moves forward by what was asked.
void VirtualClockPlatform::Sleep(std::uint32_t milliseconds) {
    sleptMs += milliseconds;
}
std::int64_t VirtualClockPlatform::Time() {
    // Whole seconds slept are added to a fixed start: after 2500 ms of sleeps this gives
    // 1'700'000'002.
    return 1'700'000'000 + static_cast<std::int64_t>(sleptMs / 1000);
}
bool VirtualClockPlatform::GetVersionExA(kvplat::OsVersionInfo* info) {
    info->dwMajorVersion = 5;
    info->dwMinorVersion = 1;
    return true;
}

// The previous provider is kept, so nested scripts must be destroyed in the reverse order of their
// creation to restore each other.
ScriptedDialogs::ScriptedDialogs() : previous_(InstallDialogProvider(this)) {}

ScriptedDialogs::~ScriptedDialogs() {
    InstallDialogProvider(previous_);
}

namespace {
template <typename T>
T Next(std::deque<T>& answers, T fallback) {
    // An unscripted dialog gets the fallback: an empty file name, NoButton, or no press.
    if (answers.empty()) {
        return fallback;
    }
    T answer = answers.front();
    answers.pop_front();
    return answer;
}
}  // namespace

QString ScriptedDialogs::getOpenFileName(QWidget* parent, const QString& caption, const QString&,
                                         const QString& filter) {
    calls.push_back({QStringLiteral("open"), caption, filter, {}, parent});
    return Next(fileNames, QString());
}

QString ScriptedDialogs::getSaveFileName(QWidget* parent, const QString& caption, const QString&,
                                         const QString& filter) {
    calls.push_back({QStringLiteral("save"), caption, filter, {}, parent});
    return Next(fileNames, QString());
}

QMessageBox::StandardButton ScriptedDialogs::Box(const char* kind, BoxFunction real, QWidget* parent,
                                                 const QString& title, const QString& text,
                                                 QMessageBox::StandardButtons offered,
                                                 QMessageBox::StandardButton defaultButton) {
    calls.push_back({QString::fromLatin1(kind), title, text, {}, parent});
    // The answer is taken even when real boxes are shown, so each box uses up one scripted button
    // either way.
    const QMessageBox::StandardButton answer = Next(buttons, QMessageBox::NoButton);
    if (!realBoxes) {
        return answer;
    }
    // The box runs its own event loop: look for it there, read it and answer it.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [this, &poll, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Ticks before the box is on screen do nothing, and the timer keeps polling.
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        poll.stop();
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ShownBox seen;
        seen.title = box->windowTitle();
        seen.text = label != nullptr ? ShownText(*label) : QStringLiteral("<no label>");
        seen.defaultButton = box->standardButton(box->defaultButton());
        shown.push_back(seen);
        if (answer == kPressEnter) {
            // The key goes where a user's key goes: to the box's focused button, else the box.
            QWidget* focus = box->focusWidget();
            QTest::keyClick(focus != nullptr ? focus : box, Qt::Key_Return);
            if (box->isVisible()) {
                ADD_FAILURE() << "Enter did not close the box";
                box->done(-1);
            }
        } else if (QAbstractButton* button = box->button(answer)) {
            button->click();
        } else {
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    poll.start();
    const qsizetype shownBefore = shown.size();
    // The box is built by the real provider through the member pointer, exactly as the program
    // builds it outside tests.
    const QMessageBox::StandardButton result = (QtDialogProvider().*real)(parent, title, text, offered, defaultButton);
    // The answer is stored only when the poll found and read a box; otherwise nothing was appended
    // to shown.
    if (shown.size() > shownBefore) shown.back().answer = result;
    return result;
}

QMessageBox::StandardButton ScriptedDialogs::information(QWidget* parent, const QString& title, const QString& text,
                                                         QMessageBox::StandardButtons offered,
                                                         QMessageBox::StandardButton defaultButton) {
    return Box("information", &DialogProvider::information, parent, title, text, offered, defaultButton);
}

QMessageBox::StandardButton ScriptedDialogs::question(QWidget* parent, const QString& title, const QString& text,
                                                      QMessageBox::StandardButtons offered,
                                                      QMessageBox::StandardButton defaultButton) {
    return Box("question", &DialogProvider::question, parent, title, text, offered, defaultButton);
}

QMessageBox::StandardButton ScriptedDialogs::critical(QWidget* parent, const QString& title, const QString& text,
                                                      QMessageBox::StandardButtons offered,
                                                      QMessageBox::StandardButton defaultButton) {
    return Box("critical", &DialogProvider::critical, parent, title, text, offered, defaultButton);
}

int ScriptedDialogs::exec(QDialog& dialog) {
    Call call{QStringLiteral("exec"), dialog.windowTitle(), {}, {}, dialog.parentWidget()};
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        call.text = box->text();
        for (QAbstractButton* button : box->buttons()) {
            call.buttons << button->text();
        }
    }
    calls.push_back(call);
    // Runs after the call is recorded, so the hook can inspect or change the dialog before any
    // press.
    if (onExec) {
        onExec(dialog);
    }
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    const QString press = Next(presses, QString());
    // A dialog that is not a message box, or one with no scripted press, is recorded but never
    // run.
    if (box == nullptr || press.isEmpty()) {
        return 0;
    }
    // A zero-delay shot runs once box->exec has started its loop; being parented to the box, it is
    // dropped if the box is destroyed first.
    QTimer::singleShot(0, box, [box, press] {
        if (press == kPressEscape) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        if (press == kCloseBox) {
            box->close();
            return;
        }
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == press) {
                button->click();
                return;
            }
        }
        // No button with that text: the test fails and the box is closed so that exec returns
        // instead of hanging.
        ADD_FAILURE() << "the box has no button " << press.toStdString();
        box->done(0);
    });
    box->exec();
    // The box's own result is not passed on; every caller that reaches this point gets
    // kOpaqueExecResult.
    return kOpaqueExecResult;
}

// Returns the text as the label draws it: plain text as it is, AutoText as it is only when Qt's
// guess finds no markup, and anything else rendered through a QTextDocument and flattened, so
// "<b>x</b>" under AutoText reads "x".
QString ShownText(const QLabel& label) {
    switch (label.textFormat()) {
        case Qt::PlainText:
            return label.text();
        case Qt::AutoText:
            if (!Qt::mightBeRichText(label.text())) {
                return label.text();
            }
            break;
        default:
            break;
    }
    QTextDocument document;
    if (label.textFormat() == Qt::MarkdownText) {
        document.setMarkdown(label.text());
    } else {
        document.setHtml(label.text());
    }
    return document.toPlainText();
}

QString ProgramFileName(const QString& name) {
#if defined(Q_OS_WIN)
    return name + QStringLiteral(".exe");
#else
    return name;
#endif
}

bool RunChild(QProcess& process, const QString& program, const QStringList& arguments, int timeoutMs,
              QString& why) {
    bool started = false;
    // Up to three attempts at 30 seconds each; why keeps the error of the last failed attempt.
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        process.start(program, arguments);
        started = process.waitForStarted(30000);
        if (!started) {
            why = QStringLiteral("<did not start: %1>").arg(process.errorString());
        }
    }
    if (!started) {
        return false;
    }
    // A child that overruns is killed and reaped so that it does not outlive the test, and its
    // output is not returned.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        why = QStringLiteral("<timed out>");
        return false;
    }
    return true;
}

QString ChildOutput(QProcess& process) {
    // Windows line ends become "\n" so that callers can split lines the same way on every
    // platform.
    return QString::fromUtf8(process.readAllStandardOutput()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

std::string ThrownText(const std::function<void()>& f) {
    try {
        f();
    } catch (std::runtime_error* error) {
        std::string text = error->what();
        delete error;
        return text;
    }
    return "<nothing thrown>";
}
