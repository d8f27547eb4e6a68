// Texts that the program did not write (a drive's strings, file names, what the drive library
// says about a file) are shown as the texts they are. Qt's labels and boxes guess whether a
// text is markup, and every text below but "a &amp; b" would be drawn as markup under the guess.
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "aboutwindow.h"
#include "package_writer.h"
#include "sim/sim_bay.h"
#include "sim_gate.h"
#include "test_support.h"
#include "window_peer.h"

namespace {

const QString kMarkupTexts[] = {
    QStringLiteral("<b>x</b>"),
    QStringLiteral("<font color=red>x"),
    QStringLiteral("<h1>x"),
    QStringLiteral("<img src=\"x.png\">"),
    QStringLiteral("a &amp; b"),
    QStringLiteral("x &lt;b&gt;y&lt;/b&gt;"),
    QStringLiteral("<i>two</i>\nlines"),
};

// Whether a file of this name can exist here: Windows refuses some characters in names.
bool FitsAFileName(const QString& text) {
#if defined(Q_OS_WIN)
    const QString refused = QStringLiteral("<>:\"/\\|?*\n");
#else
    const QString refused = QStringLiteral("/");
#endif
    for (const QChar c : text) {
        if (refused.contains(c)) return false;
    }
    return true;
}

kvsim::Bay DrivesNamed() {
    kvsim::Bay bay;
    int disk = 0;
    for (const QString& text : kMarkupTexts) {
        kvsim::Disk d = kvsim::KorvalithDrive();
        const std::string bytes = text.toStdString();
        d.model = bytes;
        d.serial = bytes.substr(0, 20);
        d.firmware = bytes.substr(0, 8);
        d.configId = bytes.substr(0, 8);
        d.oemId = 3;
        d.customerId = 17;
        bay.disks[disk++] = d;
    }
    return bay;
}

class PlainText : public BayWindowTest {
protected:
    PlainText() : BayWindowTest(DrivesNamed()) {
        Open();
        EXPECT_TRUE(peer_->WaitScanIdle());
    }
    ~PlainText() override { CloseWindow(); }

    QString shownAt(int row, int column) {
        auto* label = qobject_cast<QLabel*>(peer_->table()->cellWidget(row, column));
        return label != nullptr ? ShownText(*label) : QStringLiteral("<no label>");
    }
};

TEST_F(PlainText, TheDriveTableShowsTheDrivesStringsAsTheyAre) {
    ASSERT_EQ(peer_->table()->rowCount(), static_cast<int>(std::size(kMarkupTexts)));
    int row = 0;
    for (const QString& text : kMarkupTexts) {
        SCOPED_TRACE(text.toStdString());
        // The library reads a control byte in an IDENTIFY string as a blank.
        const QString identify = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        EXPECT_EQ(shownAt(row, 2), identify.leftJustified(40));
        EXPECT_EQ(shownAt(row, 3), identify.left(20).leftJustified(20));
        EXPECT_EQ(shownAt(row, 4), identify.left(8).leftJustified(8));
        EXPECT_EQ(shownAt(row, 5), QStringLiteral("3-17-") + text.left(8));
        ++row;
    }
}

TEST_F(PlainText, TheResultBoxShowsTheDrivesMessageAsItIs) {
    DriveItem& item = peer_->items()[0];
    for (const QString& text : kMarkupTexts) {
        SCOPED_TRACE(text.toStdString());
        item.message = text;
        item.status.store(RowFail);
        ScriptedDialogs dialogs;
        dialogs.realBoxes = true;
        emit peer_->table()->cellClicked(0, 1);
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].title, "Upgrade process has failed.");
        EXPECT_EQ(dialogs.shown[0].text, text);
    }
}

// A package that cannot be read, under a name that reads as markup: its row's box keeps the name.
TEST_F(PlainText, AFirmwareFileNamedLikeMarkupKeepsItsNameInTheResultBox) {
#if defined(Q_OS_WIN)
    const QString name = QStringLiteral("&lt;h1&gt;BIG &lt;font color=red&gt;RED.FFP");
#else
    const QString name = QStringLiteral("<h1>BIG <font color=red>RED.FFP");
#endif
    QTemporaryDir dir;
    const QString file = dir.filePath(name);
    ASSERT_TRUE(kvtest::WriteBytes(file.toStdString(), kvtest::Bytes(300, 0x5A)));

    peer_->checkBoxAt(0)->setChecked(true);
    {
        ScriptedDialogs dialogs;
        dialogs.fileNames.push_back(file);
        dialogs.presses.push_back(QStringLiteral("Proceed"));
        peer_->button("btnUpdateFirmware")->click();
    }
    ASSERT_TRUE(peer_->WaitRunDone());
    const DriveItem& item = peer_->items()[0];
    ASSERT_EQ(item.status.load(), RowFail);
    EXPECT_TRUE(item.message.contains(name)) << item.message.toStdString();

    ScriptedDialogs dialogs;
    dialogs.realBoxes = true;
    emit peer_->table()->cellClicked(0, 1);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, item.message);
}

// A branded copy's name, typed without ".exe", when that file is already there: the question
// names it as it is.
TEST(PlainTextBranding, TheReplaceQuestionNamesTheFileAsItIs) {
    QTemporaryDir dir;
    MainWindow window;
    for (const QString& text : kMarkupTexts) {
        if (!FitsAFileName(text)) continue;
        SCOPED_TRACE(text.toStdString());
        QFile existing(dir.filePath(text + QStringLiteral(".exe")));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.close();

        ScriptedDialogs dialogs;
        dialogs.realBoxes = true;
        dialogs.fileNames = {dir.filePath(text)};
        dialogs.buttons = {QMessageBox::Yes, QMessageBox::No};  // satisfied; do not replace
        EXPECT_FALSE(window.confirmAndSaveBrandedApp(dir.filePath(QStringLiteral("picture.png"))));
        ASSERT_EQ(dialogs.shown.size(), 2);
        EXPECT_EQ(dialogs.shown[1].title, "Save Branded Application As");
        EXPECT_EQ(dialogs.shown[1].text, text + QStringLiteral(".exe already exists.\nDo you want to replace it?"));
    }
}

// The About box names the program by its file's base name, which a branded copy's user chose.
TEST(PlainTextAbout, TheAboutBoxShowsTheProgramsNameAsItIs) {
    for (const QString& text : kMarkupTexts) {
        SCOPED_TRACE(text.toStdString());
        AboutWindow about(nullptr, text);
        const auto* name = about.findChild<QLabel*>(QStringLiteral("lblAppName"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(ShownText(*name), text);
    }
}

}  // namespace
