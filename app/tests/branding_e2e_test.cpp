// Branding as a user does it, with the real program in child processes (offscreen).
//
// The program knows nothing of these tests: its user is played by the driver plugin
// (tests/branding_driver), linked into a build of the program made from the same sources for
// these tests, which Qt starts in the child through its own input-plugin mechanism. The driver
// clicks "Create Branded App...", answers the real file dialogs and message boxes, and saves
// pictures of the window (QWidget::grab) at start-up, during the confirmation and at the end;
// the tests compare them with the chosen pictures at points where the background shows.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "branding_support.h"
#include "test_support.h"

namespace {

using branding_test::BackgroundDiffers;
using branding_test::CopyProblems;
using branding_test::SavePattern;

// The program built from the same sources with the driver linked in.
const QString kProgram = QStringLiteral(KV_DRIVEN_EXECUTABLE);
const QString kConfirmBox = QStringLiteral(
    "Confirm Background Image|The background image has been applied. Are you satisfied with the results? To accept "
    "the changes, click Yes. Otherwise, click No to return without saving the changes.");
const QString kSuccessBox = QStringLiteral("Success|Branding process has completed successfully.");

struct ProgramRun {
    int exitCode = -1;
    QString output;
    QStringList lines;

    // The values of the driver's key=value lines with this key, in order.
    QStringList values(const QString& key) const {
        QStringList out;
        for (const QString& line : lines) {
            if (line.startsWith(key + QLatin1Char('='))) {
                out << line.mid(key.size() + 1);
            }
        }
        return out;
    }
    QString value(const QString& key) const { return values(key).value(0); }
};

class BrandingEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The test's own copy of the program, so that a test may take its file away.
        tool_ = path(ProgramFileName(QStringLiteral("tool")));
        ASSERT_TRUE(QFile::copy(kProgram, tool_));
        ASSERT_TRUE(QFile::setPermissions(tool_, QFile::permissions(kProgram)));
    }

    QString path(const QString& name) const { return dir_.filePath(name); }

    // Starts the program with the driver; `driver` holds the KV_DRIVER_* settings.
    ProgramRun start(const QString& program, const QStringList& arguments, const QMap<QString, QString>& driver,
              const QString& bay = QString()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // No plugin path is lent: the driver is linked into the program.
        env.remove(QStringLiteral("QT_PLUGIN_PATH"));
        env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("kvbrandingdriver"));
        env.remove(QStringLiteral("KV_SIMULATED_DRIVES"));
        if (!bay.isEmpty()) {
            env.insert(QStringLiteral("KV_SIMULATED_DRIVES"), bay);
        }
        for (auto it = driver.begin(); it != driver.end(); ++it) {
            env.insert(QStringLiteral("KV_DRIVER_") + it.key(), it.value());
        }
        QProcess process;
        process.setProcessEnvironment(env);
        ProgramRun run;
        if (!RunChild(process, program, arguments, 120000, run.output)) {  // the time: a guard against a hung child only
            return run;
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        run.output = ChildOutput(process);
        run.lines = run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return run;
    }

    QTemporaryDir dir_;
    QString tool_;
};

TEST_F(BrandingEndToEnd, BrandedCopyShowsItsPictureAndBrandingItAgainReplacesThePicture) {
    const QString first = SavePattern(path(QStringLiteral("first.png")), 0);
    const QString second = SavePattern(path(QStringLiteral("second.png")), 1);
    const QImage firstPicture(first);
    const QImage secondPicture(second);

    // The tool in brand mode makes a copy with the first picture.
    const ProgramRun brand = start(tool_, {QStringLiteral("-brand")},
                            {{"ACTION", "brand"},
                             {"PICTURE", first},
                             {"SAVE", path(QStringLiteral("Branded"))},
                             {"GRAB", path(QStringLiteral("tool-start.png"))},
                             {"PREVIEW", path(QStringLiteral("tool-preview.png"))},
                             {"AFTER", path(QStringLiteral("tool-after.png"))}});
    ASSERT_EQ(brand.exitCode, 0) << brand.output.toStdString();
    EXPECT_EQ(brand.value("update"), "Create Branded App...");
    EXPECT_EQ(brand.value("open"), "Select Background Image|Supported Images (*.bmp *.png);;All Files (*.*)");
    EXPECT_EQ(brand.values("box"), QStringList({kConfirmBox, kSuccessBox}));
    const QImage toolStart(path(QStringLiteral("tool-start.png")));
    EXPECT_EQ(BackgroundDiffers(QImage(path(QStringLiteral("tool-preview.png"))), firstPicture), "");
    EXPECT_EQ(BackgroundDiffers(QImage(path(QStringLiteral("tool-after.png"))), toolStart), "");
    const QString branded = path(QStringLiteral("Branded.exe"));
    ASSERT_EQ(CopyProblems(branded, tool_, first), "");

    // The copy, started as a user would, draws its picture.
    const ProgramRun show = start(branded, {}, {{"ACTION", "show"}, {"GRAB", path(QStringLiteral("branded.png"))}});
    ASSERT_EQ(show.exitCode, 0) << show.output.toStdString();
    EXPECT_EQ(show.value("update"), "Update Firmware...");
    EXPECT_EQ(BackgroundDiffers(QImage(path(QStringLiteral("branded.png"))), firstPicture), "");

    // Started with -brand, the copy is a branding tool that shows its own picture; the copy it
    // makes holds one block, the second picture.
    const ProgramRun rebrand = start(branded, {QStringLiteral("-brand")},
                              {{"ACTION", "brand"},
                               {"PICTURE", second},
                               {"SAVE", path(QStringLiteral("Rebranded.exe"))},
                               {"GRAB", path(QStringLiteral("branded-brand.png"))}});
    ASSERT_EQ(rebrand.exitCode, 0) << rebrand.output.toStdString();
    EXPECT_EQ(rebrand.value("update"), "Create Branded App...");
    EXPECT_EQ(rebrand.values("box"), QStringList({kConfirmBox, kSuccessBox}));
    EXPECT_EQ(BackgroundDiffers(QImage(path(QStringLiteral("branded-brand.png"))), firstPicture), "");
    const QString rebranded = path(QStringLiteral("Rebranded.exe"));
    ASSERT_EQ(CopyProblems(rebranded, tool_, second), "");

    const ProgramRun showAgain = start(rebranded, {}, {{"ACTION", "show"}, {"GRAB", path(QStringLiteral("rebranded.png"))}});
    ASSERT_EQ(showAgain.exitCode, 0) << showAgain.output.toStdString();
    EXPECT_EQ(BackgroundDiffers(QImage(path(QStringLiteral("rebranded.png"))), secondPicture), "");
}

// A name typed without ".exe" gets it appended after the save dialog, which therefore never
// asked about that name: an existing file under it is replaced only when the user answers Yes
// to the question that follows.
TEST_F(BrandingEndToEnd, AnExistingFileUnderTheAppendedNameIsReplacedOnlyAfterYes) {
    const QDir folder(path(QStringLiteral("out")));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    const QString notes = folder.filePath(QStringLiteral("notes.exe"));
    const QByteArray old("a file the user keeps");
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    const QString picture = SavePattern(path(QStringLiteral("picture.png")), 0);
    const QString question =
        QStringLiteral("Save Branded Application As|notes.exe already exists.\\nDo you want to replace it?");
    const QMap<QString, QString> brand{{"ACTION", "brand"},
                                       {"PICTURE", picture},
                                       {"SAVE", folder.filePath(QStringLiteral("notes"))},
                                       {"GRAB", path(QStringLiteral("start.png"))},
                                       {"AFTER", path(QStringLiteral("after.png"))}};

    QMap<QString, QString> answerNo = brand;
    answerNo.insert(QStringLiteral("NO"), QStringLiteral("Save Branded Application As"));
    const ProgramRun no = start(tool_, {QStringLiteral("-brand")}, answerNo);
    ASSERT_EQ(no.exitCode, 0) << no.output.toStdString();
    EXPECT_EQ(no.values("box"), QStringList({kConfirmBox, question}));
    EXPECT_EQ(branding_test::FileBytes(notes), old);
    EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"notes.exe"});
    EXPECT_EQ(BackgroundDiffers(QImage(path(QStringLiteral("after.png"))), QImage(path(QStringLiteral("start.png")))),
              "");

    const ProgramRun yes = start(tool_, {QStringLiteral("-brand")}, brand);
    ASSERT_EQ(yes.exitCode, 0) << yes.output.toStdString();
    EXPECT_EQ(yes.values("box"), QStringList({kConfirmBox, question, kSuccessBox}));
    ASSERT_EQ(CopyProblems(notes, tool_, picture), "");
    EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"notes.exe"});
    const ProgramRun show = start(notes, {}, {{"ACTION", "show"}, {"GRAB", path(QStringLiteral("notes.png"))}});
    ASSERT_EQ(show.exitCode, 0) << show.output.toStdString();
    EXPECT_EQ(BackgroundDiffers(QImage(path(QStringLiteral("notes.png"))), QImage(picture)), "");
}

// In a folder whose name no ANSI code page holds, the tool makes its copy and the copy reads
// its own file at once: it shows its picture, and no read of it is retried.
TEST_F(BrandingEndToEnd, CopyInAFolderNamedOutsideTheCodePageShowsItsPictureAtOnce) {
    const QDir folder(path(kWideFolderName));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    const QString tool = folder.filePath(ProgramFileName(QStringLiteral("tool")));
    ASSERT_TRUE(QFile::copy(tool_, tool));
    const QString picture = SavePattern(folder.filePath(QStringLiteral("picture.png")), 0);

    const ProgramRun brand = start(tool, {QStringLiteral("-brand")},
                                   {{"ACTION", "brand"}, {"PICTURE", picture}, {"SAVE", folder.filePath("Branded")}});
    ASSERT_EQ(brand.exitCode, 0) << brand.output.toStdString();
    EXPECT_EQ(brand.values("box"), QStringList({kConfirmBox, kSuccessBox}));
    const QString branded = folder.filePath(QStringLiteral("Branded.exe"));
    ASSERT_EQ(CopyProblems(branded, tool, picture), "");

    const QString shown = folder.filePath(QStringLiteral("branded.png"));
    const ProgramRun show = start(branded, {}, {{"ACTION", "show"}, {"GRAB", shown}});
    ASSERT_EQ(show.exitCode, 0) << show.output.toStdString();
    EXPECT_EQ(BackgroundDiffers(QImage(shown), QImage(picture)), "");
    EXPECT_FALSE(show.output.contains(QStringLiteral("Could not open the file"))) << show.output.toStdString();
}

// The program's own file is gone when the copy is made: the read is retried for a minute (in
// the simulated bay's virtual time) and then reported; nothing is written and the window goes on.
TEST_F(BrandingEndToEnd, ProgramFileThatCannotBeReadEndsInTheErrorBox) {
    const QString bay = path(QStringLiteral("bay.json"));
    {
        QFile file(bay);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"disks": [], "recordTrace": false})");
    }
    const QString picture = SavePattern(path(QStringLiteral("first.png")), 0);

    const ProgramRun run = start(tool_, {QStringLiteral("-brand")},
                          {{"ACTION", "brand"},
                           {"REMOVE_SELF", "1"},
                           {"PICTURE", picture},
                           {"SAVE", path(QStringLiteral("Branded.exe"))}},
                          bay);
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(run.value("removed"), "1");
    EXPECT_EQ(run.values("box"),
              QStringList({kConfirmBox, QStringLiteral("Error|There was an error creating the branded "
                                                       "application:\\r\\nCannot open File for reading")}));
    EXPECT_TRUE(run.output.contains(QStringLiteral("Could not open the file <") + tool_ + QStringLiteral(">")));
    EXPECT_EQ(run.value("done"), "1");
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Branded.exe"))));
}

}  // namespace
