// The branding flow inside the window, with its dialogs answered through the dialog seam:
// what is asked, what is written, and what the window shows before, during and after.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "branding_support.h"
#include "mainwindow.h"
#include "test_support.h"

namespace {

using branding_test::BackgroundDiffers;
using branding_test::CopyProblems;
using branding_test::FileBytes;
using branding_test::SavePattern;

const QString kOpenCaption = QStringLiteral("Select Background Image");
const QString kOpenFilter = QStringLiteral("Supported Images (*.bmp *.png);;All Files (*.*)");
const QString kConfirmTitle = QStringLiteral("Confirm Background Image");
const QString kConfirmText = QStringLiteral(
    "The background image has been applied. Are you satisfied with the results? To accept the changes, click Yes. "
    "Otherwise, click No to return without saving the changes.");
const QString kSaveCaption = QStringLiteral("Save Branded Application As");
const QString kSuccessText = QStringLiteral("Branding process has completed successfully.");
const QString kErrorPrefix = QStringLiteral("There was an error creating the branded application:\r\n");

// The scripted dialogs, also keeping the buttons each message box offered and what the window
// showed while the confirmation box was open (the preview).
class BrandingDialogs : public ScriptedDialogs {
public:
    explicit BrandingDialogs(QWidget* window) : window_(window) {}

    struct Box {
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
    };
    QVector<Box> boxes;
    QImage preview;

    QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton) override {
        boxes.push_back({buttons, defaultButton});
        if (title == kConfirmTitle) {
            preview = window_->grab().toImage();
        }
        return ScriptedDialogs::information(parent, title, text, buttons, defaultButton);
    }
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override {
        boxes.push_back({buttons, defaultButton});
        return ScriptedDialogs::question(parent, title, text, buttons, defaultButton);
    }
    QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override {
        boxes.push_back({buttons, defaultButton});
        return ScriptedDialogs::critical(parent, title, text, buttons, defaultButton);
    }

    QStringList kinds() const {
        QStringList out;
        for (const Call& call : calls) {
            out << call.kind;
        }
        return out;
    }

private:
    QWidget* window_;
};

// Counts repaints of the whole window: paint events that reach the band at the top, which only
// the background covers (a child widget that changes repaints its own area only).
class RepaintCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint &&
            static_cast<QPaintEvent*>(event)->region().contains(branding_test::kBackgroundPoints[0])) {
            ++count;
        }
        return false;
    }
};

class BrandingFlow : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        QCoreApplication::processEvents();
        before_ = window_.grab().toImage();
        picture_ = SavePattern(dir_.filePath(QStringLiteral("picture.png")), 0);
    }

    QString path(const QString& name) const { return dir_.filePath(name); }
    QStringList files() const { return QDir(dir_.path()).entryList(QDir::Files, QDir::Name); }
    std::string showsPrevious() { return BackgroundDiffers(window_.grab().toImage(), before_); }

    QTemporaryDir dir_;
    MainWindow window_;
    QImage before_;
    QString picture_;
};

TEST_F(BrandingFlow, NoFileChosenRepaintsOnceAndAsksNothingMore) {
    BrandingDialogs dialogs(&window_);
    RepaintCounter repaints;
    window_.installEventFilter(&repaints);

    window_.createBrandedApp();
    QCoreApplication::processEvents();
    window_.removeEventFilter(&repaints);

    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].kind, "open");
    EXPECT_EQ(dialogs.calls[0].title, kOpenCaption);
    EXPECT_EQ(dialogs.calls[0].text, kOpenFilter);
    EXPECT_EQ(dialogs.calls[0].parent, &window_);
    EXPECT_EQ(repaints.count, 1);
    EXPECT_EQ(showsPrevious(), "");
    EXPECT_EQ(files(), QStringList{"picture.png"});
}

// Every run that got a picture previews it while the confirmation box is open and shows the
// previous background again at its end; leaving before the copy writes nothing. The flow runs
// again and again on one window.
TEST_F(BrandingFlow, PreviewWhileConfirmingThenThePreviousBackgroundReturns) {
    const QString notAPicture = path(QStringLiteral("notes.png"));
    {
        QFile file(notAPicture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("these bytes are no picture");
    }
    struct Case {
        const char* label;
        QString picture;
        QMessageBox::StandardButton confirm;
        QString saveName;  // empty: the save dialog is cancelled
        QStringList kinds;
        bool previewShowsPicture;
        QStringList filesAfter;
    };
    const Case cases[] = {
        {"No", picture_, QMessageBox::No, {}, {"open", "information"}, true, {"notes.png", "picture.png"}},
        {"save cancelled", picture_, QMessageBox::Yes, {}, {"open", "information", "save"}, true,
         {"notes.png", "picture.png"}},
        {"saved", picture_, QMessageBox::Yes, path("A.exe"), {"open", "information", "save", "information"}, true,
         {"A.exe", "notes.png", "picture.png"}},
        // A file that is no picture is not reported: the preview keeps the previous background
        // and the copy carries the file's bytes all the same.
        {"not a picture, saved", notAPicture, QMessageBox::Yes, path("B.exe"),
         {"open", "information", "save", "information"}, false, {"A.exe", "B.exe", "notes.png", "picture.png"}},
    };
    const QImage picture(picture_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BrandingDialogs dialogs(&window_);
        dialogs.fileNames = {c.picture, c.saveName};
        dialogs.buttons = {c.confirm, QMessageBox::Ok};

        window_.createBrandedApp();
        QCoreApplication::processEvents();

        EXPECT_EQ(dialogs.kinds(), c.kinds);
        EXPECT_EQ(BackgroundDiffers(dialogs.preview, c.previewShowsPicture ? picture : before_), "");
        EXPECT_EQ(showsPrevious(), "");
        EXPECT_EQ(files(), c.filesAfter);
    }
    EXPECT_EQ(CopyProblems(path("B.exe"), QCoreApplication::applicationFilePath(), notAPicture), "");
}

// confirmAndSaveBrandedApp alone: its boxes and their buttons, the ".exe" rule, the copy, the
// result.
TEST_F(BrandingFlow, ConfirmAndSaveWritesTheCopyUnderItsExeName) {
    struct Case {
        const char* typed;
        const char* written;
    };
    const Case cases[] = {{"Copy", "Copy.exe"}, {"Copy.exe", "Copy.exe"}, {"Copy.EXE", "Copy.EXE.exe"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString written = path(QString::fromLatin1(c.written));
        for (const QString& name : files()) {
            if (name != QLatin1String("picture.png")) {
                QFile::remove(path(name));
            }
        }
        BrandingDialogs dialogs(&window_);
        dialogs.fileNames = {path(QString::fromLatin1(c.typed))};
        dialogs.buttons = {QMessageBox::Yes, QMessageBox::Ok};

        EXPECT_TRUE(window_.confirmAndSaveBrandedApp(picture_));

        ASSERT_EQ(dialogs.calls.size(), 3);
        EXPECT_EQ(dialogs.calls[0].kind, "information");
        EXPECT_EQ(dialogs.calls[0].title, kConfirmTitle);
        EXPECT_EQ(dialogs.calls[0].text, kConfirmText);
        EXPECT_EQ(dialogs.calls[1].kind, "save");
        EXPECT_EQ(dialogs.calls[1].title, kSaveCaption);
        EXPECT_EQ(dialogs.calls[1].text, "");
        EXPECT_EQ(dialogs.calls[2].kind, "information");
        EXPECT_EQ(dialogs.calls[2].title, "Success");
        EXPECT_EQ(dialogs.calls[2].text, kSuccessText);
        for (const ScriptedDialogs::Call& call : dialogs.calls) {
            EXPECT_EQ(call.parent, &window_);
        }
        ASSERT_EQ(dialogs.boxes.size(), 2);
        EXPECT_EQ(dialogs.boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(dialogs.boxes[0].defaultButton, QMessageBox::NoButton);
        EXPECT_EQ(dialogs.boxes[1].buttons, QMessageBox::Ok);

        EXPECT_EQ(CopyProblems(written, QCoreApplication::applicationFilePath(), picture_), "");
        EXPECT_EQ(files(), QStringList({QString::fromLatin1(c.written), "picture.png"}));
    }
}

// The save dialog asks before it returns the name of a file that exists, but ".exe" is appended
// after it: a file or folder under the name with ".exe" is asked about before anything is
// written, and only Yes replaces it. A name typed with ".exe" was the dialog's to ask about.
TEST_F(BrandingFlow, AnExistingFileUnderTheAppendedNameIsReplacedOnlyAfterYes) {
    const QByteArray kOld("the file that was there");
    struct Case {
        const char* label;
        const char* existing;  // a file holding kOld; ending in "/": a folder
        const char* typed;
        QMessageBox::StandardButton replace;  // the answer to the question, if one is asked
        const char* asked;                    // the name in the question; null: none asked
        const char* written;                  // the copy; null: nothing is written
    };
    const Case cases[] = {
        {"No", "notes.exe", "notes", QMessageBox::No, "notes.exe", nullptr},
        {"Yes", "notes.exe", "notes", QMessageBox::Yes, "notes.exe", "notes.exe"},
        {"a folder, No", "notes.exe/", "notes", QMessageBox::No, "notes.exe", nullptr},
        {"typed with .exe", "notes.exe", "notes.exe", QMessageBox::NoButton, nullptr, "notes.exe"},
        {".EXE typed, that file exists", "UP.EXE", "UP.EXE", QMessageBox::NoButton, nullptr, "UP.EXE.exe"},
        {".EXE typed, the appended name exists", "UP.EXE.exe", "UP.EXE", QMessageBox::No, "UP.EXE.exe", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QString existing = QString::fromLatin1(c.existing);
        if (existing.endsWith(QLatin1Char('/'))) {
            existing.chop(1);
            ASSERT_TRUE(QDir(dir.path()).mkdir(existing));
        } else {
            QFile file(dir.filePath(existing));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(kOld);
        }
        BrandingDialogs dialogs(&window_);
        dialogs.fileNames = {dir.filePath(QString::fromLatin1(c.typed))};
        dialogs.buttons = {QMessageBox::Yes};
        if (c.asked != nullptr) {
            dialogs.buttons.push_back(c.replace);
        }
        dialogs.buttons.push_back(QMessageBox::Ok);

        EXPECT_EQ(window_.confirmAndSaveBrandedApp(picture_), c.written != nullptr);

        QStringList kinds{"information", "save"};
        if (c.asked != nullptr) {
            kinds << "question";
            ASSERT_GE(dialogs.calls.size(), 3);
            EXPECT_EQ(dialogs.calls[2].title, kSaveCaption);
            EXPECT_EQ(dialogs.calls[2].text,
                      QString::fromLatin1(c.asked) + QStringLiteral(" already exists.\nDo you want to replace it?"));
            EXPECT_EQ(dialogs.calls[2].parent, &window_);
            ASSERT_GE(dialogs.boxes.size(), 2);
            EXPECT_EQ(dialogs.boxes[1].buttons, QMessageBox::Yes | QMessageBox::No);
            EXPECT_EQ(dialogs.boxes[1].defaultButton, QMessageBox::No);
        }
        if (c.written != nullptr) {
            kinds << "information";
            EXPECT_EQ(dialogs.calls.back().title, "Success");
            EXPECT_EQ(CopyProblems(dir.filePath(QString::fromLatin1(c.written)),
                                   QCoreApplication::applicationFilePath(), picture_),
                      "");
        }
        EXPECT_EQ(dialogs.kinds(), kinds);
        // What was there is untouched, unless the copy replaced it; nothing else is written.
        QStringList expected{existing};
        if (c.written != nullptr && existing != QLatin1String(c.written)) {
            expected << QString::fromLatin1(c.written);
        }
        expected.sort();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), expected);
        if (c.written == nullptr || existing != QLatin1String(c.written)) {
            const QFileInfo there(dir.filePath(existing));
            EXPECT_TRUE(there.isDir() ? QDir(there.filePath()).isEmpty() : FileBytes(there.filePath()) == kOld);
        }
    }
}

// The real question, reached through the flow: Enter on it is No, and the file that was there stays as it was.
TEST_F(BrandingFlow, EnterOnTheRealReplaceQuestionKeepsTheExistingFile) {
    const QByteArray kOld("the file that was there");
    const QString existing = path(QStringLiteral("notes.exe"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kOld);
    }
    ScriptedDialogs dialogs;
    dialogs.realBoxes = true;
    dialogs.fileNames = {path(QStringLiteral("notes"))};
    // Yes to the confirmation, Enter to the question, Ok to a success box if one came.
    dialogs.buttons = {QMessageBox::Yes, ScriptedDialogs::kPressEnter, QMessageBox::Ok};

    EXPECT_FALSE(window_.confirmAndSaveBrandedApp(picture_));

    QStringList kinds;
    for (const ScriptedDialogs::Call& call : dialogs.calls) {
        kinds << call.kind;
    }
    EXPECT_EQ(kinds, QStringList({"information", "save", "question"}));
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].defaultButton, QMessageBox::No);
    EXPECT_EQ(dialogs.shown[1].answer, QMessageBox::No);
    EXPECT_EQ(FileBytes(existing), kOld);
    EXPECT_EQ(files(), QStringList({"notes.exe", "picture.png"}));
}

TEST_F(BrandingFlow, LeavingBeforeTheCopyReturnsFalseAndWritesNothing) {
    struct Case {
        const char* label;
        QMessageBox::StandardButton confirm;
        QStringList kinds;
    };
    const Case cases[] = {
        {"No", QMessageBox::No, {"information"}},
        {"save cancelled", QMessageBox::Yes, {"information", "save"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BrandingDialogs dialogs(&window_);
        dialogs.buttons = {c.confirm};
        EXPECT_FALSE(window_.confirmAndSaveBrandedApp(picture_));
        EXPECT_EQ(dialogs.kinds(), c.kinds);
        EXPECT_EQ(files(), QStringList{"picture.png"});
    }
}

// Failures end in the error box; the window stays usable and the next run succeeds.
TEST_F(BrandingFlow, FailuresAreShownInTheErrorBox) {
    const QString empty = path(QStringLiteral("empty.png"));
    {
        QFile file(empty);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    struct Case {
        const char* label;
        QString picture;
        QString saveName;
        const char* message;
        bool copyWritten;  // the program's copy exists, without a block
    };
    const Case cases[] = {
        {"empty picture file", empty, path("Empty.exe"), "Cannot open Custom Data File for reading", true},
        {"folder that does not exist", picture_, path("missing/Copy.exe"), "Cannot open File for writing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BrandingDialogs dialogs(&window_);
        dialogs.fileNames = {c.saveName};
        dialogs.buttons = {QMessageBox::Yes, QMessageBox::Ok};

        EXPECT_FALSE(window_.confirmAndSaveBrandedApp(c.picture));

        ASSERT_EQ(dialogs.calls.size(), 3);
        EXPECT_EQ(dialogs.calls[2].kind, "critical");
        EXPECT_EQ(dialogs.calls[2].title, "Error");
        EXPECT_EQ(dialogs.calls[2].text, kErrorPrefix + QString::fromLatin1(c.message));
        EXPECT_EQ(dialogs.calls[2].parent, &window_);
        EXPECT_EQ(dialogs.boxes.back().buttons, QMessageBox::Ok);
        if (c.copyWritten) {
            EXPECT_EQ(FileBytes(c.saveName), FileBytes(QCoreApplication::applicationFilePath()));
            EXPECT_EQ(QFile::permissions(c.saveName) & branding_test::kRunBits,
                      QFile::permissions(QCoreApplication::applicationFilePath()) & branding_test::kRunBits);
        } else {
            EXPECT_FALSE(QFile::exists(c.saveName));
        }
    }

    BrandingDialogs dialogs(&window_);
    dialogs.fileNames = {path("Good.exe")};
    dialogs.buttons = {QMessageBox::Yes, QMessageBox::Ok};
    EXPECT_TRUE(window_.confirmAndSaveBrandedApp(picture_));
    EXPECT_EQ(CopyProblems(path("Good.exe"), QCoreApplication::applicationFilePath(), picture_), "");
}

}  // namespace
