// Helpers shared by the window's tests.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <string>

#include "dialogs.h"
#include "platform/platform.h"

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// A platform without disks whose Sleep only moves a virtual clock, so that the whole-file
// read's one-minute retry costs no real time.
class VirtualClockPlatform : public kvplat::Platform {
public:
    kvplat::Handle CreateFileA(const char*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override;
    bool DeviceIoControl(kvplat::Handle, std::uint32_t, void*, std::uint32_t, void*, std::uint32_t,
                         std::uint32_t*) override;
    std::uint32_t GetLastError() override;
    bool CancelIo(kvplat::Handle) override;
    bool CloseHandle(kvplat::Handle) override;
    std::uint32_t SetErrorMode(std::uint32_t) override;
    void Sleep(std::uint32_t milliseconds) override;
    std::int64_t Time() override;
    bool GetVersionExA(kvplat::OsVersionInfo* info) override;

    std::uint64_t sleptMs = 0;
};

class QLabel;

// What a label shows its reader: its text, or, when the label reads it as markup (as Qt guesses
// for Qt::AutoText), the text that the markup draws.
QString ShownText(const QLabel& label);

// Answers the window's dialogs from a script and records what was asked.
class ScriptedDialogs : public DialogProvider {
public:
    struct Call {
        QString kind;     // "open", "save", "information", "question", "critical", "exec"
        QString title;    // caption or window title
        QString text;     // message text (message boxes), filter (file dialogs)
        QStringList buttons;
        QWidget* parent = nullptr;
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // Answers, used in order: file names for the file dialogs, buttons for information,
    // question and critical, presses for the message boxes given to exec. A dialog without a
    // scripted answer gets an empty name or QMessageBox::NoButton; exec without a press returns
    // 0 and does not show the dialog. onExec, when set, sees each dialog given to exec first.
    //
    // A press is a button's text, kPressEscape or kCloseBox: the box is run for real
    // (QDialog::exec) and answered through its own buttons, keys or close. exec then returns
    // kOpaqueExecResult, which names no button: Qt documents exec's result as opaque for
    // buttons added with addButton, so the window must ask the box which button was pressed.
    static inline const QString kPressEscape = QStringLiteral("<Escape>");
    static inline const QString kCloseBox = QStringLiteral("<close>");
    static constexpr int kOpaqueExecResult = 2;
    std::deque<QString> fileNames;
    std::deque<QMessageBox::StandardButton> buttons;
    std::deque<QString> presses;
    std::function<void(QDialog&)> onExec;
    // When set, information, question and critical show the real box (QtDialogProvider) and
    // answer it by clicking the scripted button (Escape when it has none), or, for kPressEnter,
    // by Enter on the box's focused button, as a user who only confirms answers it; `shown` keeps
    // what each box showed: its title, ShownText of its message, its default button and the
    // answer it returned.
    bool realBoxes = false;
    // The flag Qt keeps for a box's default button; no box offers it as a button of its own.
    static constexpr QMessageBox::StandardButton kPressEnter = QMessageBox::Default;
    struct ShownBox {
        QString title;
        QString text;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QMessageBox::StandardButton answer = QMessageBox::NoButton;
    };
    QVector<ShownBox> shown;

    QVector<Call> calls;

    QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter) override;
    QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter) override;
    QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton) override;
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override;
    QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override;
    int exec(QDialog& dialog) override;

private:
    using BoxFunction = QMessageBox::StandardButton (DialogProvider::*)(QWidget*, const QString&, const QString&,
                                                                        QMessageBox::StandardButtons,
                                                                        QMessageBox::StandardButton);
    QMessageBox::StandardButton Box(const char* kind, BoxFunction real, QWidget* parent, const QString& title,
                                    const QString& text, QMessageBox::StandardButtons offered,
                                    QMessageBox::StandardButton defaultButton);

    DialogProvider* previous_;
};

// The file name under which a copy of a program can be started by its path: Windows starts
// only files named *.exe that way.
QString ProgramFileName(const QString& name);

// Starts a child and waits for it to finish (at most `timeoutMs`). A start that fails is tried
// again a few times: a busy Wine now and then refuses to create a process, which says nothing
// about the program under test. False when it never started (`why` says why) or did not end.
bool RunChild(QProcess& process, const QString& program, const QStringList& arguments, int timeoutMs,
              QString& why);

// The standard output of a finished child, with Windows line ends ("\r\n", which the C
// library writes for "\n" there) read as "\n".
QString ChildOutput(QProcess& process);

// A folder name that no Windows ANSI code page holds: a path through it reaches the drive
// library intact only as UTF-8.
inline const QString kWideFolderName = QStringLiteral("caf\u00e9 \u65e5\u672c \u0416");

// Runs f; returns the text of a std::runtime_error thrown by pointer (deleting it), or
// "<nothing thrown>".
std::string ThrownText(const std::function<void()>& f);
