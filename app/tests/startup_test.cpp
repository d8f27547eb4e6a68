// Start-up as a user sees it, through the real main in a child process (the probe program):
// branding-mode detection, the title, the background picture, and leaving the program.
#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "customdata.h"
#include "test_support.h"

namespace {

struct ProbeRun {
    int exitCode = -1;
    bool crashed = false;
    QString output;
    QString errors;  // standard error
    QMap<QString, QString> values;
};

// `bay`: the simulated bay to run on (none: the native platform). `seeAllFrees`: in the thread
// sanitizer's build, the probe runs with the sanitizer's own settings; those that the tests give
// their child processes (tsan_options.cpp) also hide the frees made by the program's own code.
ProbeRun RunProbe(const QString& program, const QStringList& arguments, const char* action,
                  const char* rights = nullptr, const char* bay = nullptr, bool seeAllFrees = false) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (rights != nullptr) {
        env.insert(QStringLiteral("KV_PROBE_RIGHTS"), QString::fromLatin1(rights));
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KV_PROBE"), QString::fromLatin1(action));
    env.remove(QStringLiteral("KV_SIMULATED_DRIVES"));
    if (bay != nullptr) {
        env.insert(QStringLiteral("KV_SIMULATED_DRIVES"), QString::fromLatin1(bay));
    }
    if (seeAllFrees) {
        env.remove(QStringLiteral("TSAN_OPTIONS"));
    }
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    ProbeRun run;
    if (!RunChild(process, program, arguments, 60000, run.output)) {
        return run;
    }
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.output = ChildOutput(process);
    run.errors = QString::fromUtf8(process.readAllStandardError());
    for (const QString& line : run.output.split('\n', Qt::SkipEmptyParts)) {
        const int eq = line.indexOf('=');
        if (eq > 0) {
            run.values.insert(line.left(eq), line.mid(eq + 1));
        }
    }
    return run;
}

const QString kProbe = QStringLiteral(KV_WINDOW_PROBE);

QString Rgb(const QColor& c) {
    return QStringLiteral("%1,%2,%3").arg(c.red()).arg(c.green()).arg(c.blue());
}

TEST(StartUp, BrandingModeOnlyForTheSingleArgumentBrand) {
    struct Case {
        QStringList arguments;
        bool brand;
    };
    const Case cases[] = {
        {{}, false},
        {{"-brand"}, true},
        {{"-BRAND"}, false},
        {{"-brand", "x"}, false},
        {{"-style", "windows", "-brand"}, true},  // Qt takes its own options out first
    };
    for (const Case& c : cases) {
        const ProbeRun run = RunProbe(kProbe, c.arguments, "report");
        const std::string label = c.arguments.join(' ').toStdString();
        ASSERT_EQ(run.exitCode, 0) << label << "\n" << run.output.toStdString();
        EXPECT_EQ(run.values.value("update") == "Create Branded App...", c.brand) << label;
        EXPECT_EQ(run.values.value("rescanEnabled"), c.brand ? "0" : "1") << label;
        EXPECT_EQ(run.values.value("serialEnabled"), c.brand ? "0" : "1") << label;
        EXPECT_EQ(run.values.value("serialVisible"), "0") << label;
    }
}

class StartUpFiles : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // A copy of the probe under the given name (with the suffix programs need), runnable.
    QString CopyProbe(const QString& name) {
        const QString path = dir_.filePath(ProgramFileName(name));
        EXPECT_TRUE(QFile::copy(kProbe, path));
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QString WriteFile(const QString& name, const QByteArray& bytes) {
        QFile file(dir_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    QTemporaryDir dir_;
};

TEST_F(StartUpFiles, TitleIsTheProgramNameUpToItsFirstDot) {
    const ProbeRun run = RunProbe(CopyProbe(QStringLiteral("flash.new")), {}, "report");
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(run.values.value("title"), "flash");
}

TEST_F(StartUpFiles, BackgroundComesFromTheExecutablesBlockOrTheBuiltInPicture) {
    QImage picture(960, 540, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 40));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));

    const QImage builtIn(QStringLiteral(":pics/bkg"));
    struct Case {
        const char* name;
        QByteArray block;  // empty: no block
        QColor band;       // what shows in the empty band at the top
    };
    const Case cases[] = {
        {"plain", {}, builtIn.pixelColor(900, 40)},
        {"branded", png, QColor(200, 30, 40)},
        {"damaged", QByteArray(4000, 'x'), QColor(0, 65, 101)},  // no picture: the palette's Window colour
    };
    for (const Case& c : cases) {
        const QString program = CopyProbe(QString::fromLatin1(c.name));
        if (!c.block.isEmpty()) {
            const QByteArray path = program.toUtf8();
            const QByteArray data = WriteFile(QStringLiteral("picture"), c.block).toUtf8();
            ASSERT_EQ(CustomData_Add(path.constData(), path.constData(), data.constData(), "BrandingBackground"), 0);
            QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const ProbeRun run = RunProbe(program, {}, "report");
        ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << run.output.toStdString();
        EXPECT_EQ(run.values.value("band"), Rgb(c.band)) << c.name;
    }
}

TEST(StartUp, FailedRightsCheckEndsWithOneBeforeAnyWindow) {
    const ProbeRun run = RunProbe(kProbe, {}, "report", "fail");
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("application created")) << run.output.toStdString();
    EXPECT_FALSE(run.values.contains("title"));
}

TEST(StartUp, ExitButtonEndsAtOnceWithZeroAndClosingEndsTheLoop) {
    const ProbeRun exitRun = RunProbe(kProbe, {}, "exit");
    EXPECT_FALSE(exitRun.crashed);
    EXPECT_EQ(exitRun.exitCode, 0) << exitRun.output.toStdString();
    EXPECT_TRUE(exitRun.output.contains("clicking Exit"));
    EXPECT_FALSE(exitRun.output.contains("still running"));

    const ProbeRun closeRun = RunProbe(kProbe, {}, "close");
    EXPECT_FALSE(closeRun.crashed);
    EXPECT_EQ(closeRun.exitCode, 0) << closeRun.output.toStdString();
}

// Exit while the first scan is inside a pause, Exit just after "Stop Rescanning" while the
// abandoned scan is still inside it, and closing the window during that pause, on the demo bay.
// The probe holds the pause as long as a pause can last and, once every static destructor has
// run, lets a scan still held go on to its next platform call: the process must end with 0 once
// the scan has stopped, and nothing that the scan still reaches may be destroyed (the thread
// sanitizer's build reports any such access, and a plain build may crash on it). The window
// must be off the screen before the program waits for the scan.
TEST(StartUp, ExitDuringAScanEndsWithZeroOnceTheScanHasStopped) {
    for (const std::string action : {"exit-during-scan", "stop-then-exit", "close-during-scan"}) {
        const ProbeRun run = RunProbe(kProbe, {}, action.c_str(), nullptr, "demo", true);
        const std::string shown = run.output.toStdString() + run.errors.toStdString();
        EXPECT_FALSE(run.crashed) << action << "\n" << shown;
        EXPECT_EQ(run.exitCode, 0) << action << "\n" << shown;
        EXPECT_EQ(run.output.contains("clicking Stop Rescanning"), action == "stop-then-exit") << action;
        EXPECT_TRUE(run.output.contains(action == "close-during-scan" ? "closing the window" : "clicking Exit"))
            << action << "\n" << shown;
        EXPECT_TRUE(run.output.contains("window hidden when the stopped scan went on")) << action << "\n" << shown;
        EXPECT_FALSE(run.output.contains("still running")) << action;
        EXPECT_FALSE(run.output.contains("scan still held at exit")) << action;
        EXPECT_FALSE(run.errors.contains("ThreadSanitizer")) << action << "\n" << shown;
    }
}

}  // namespace
