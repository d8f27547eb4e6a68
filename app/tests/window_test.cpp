// The main window's form, texts and palettes, the context help and the About box.
#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "aboutwindow.h"
#include "mainwindow.h"
#include "myeventfilter.h"
#include "test_support.h"

namespace {

// Finds a descendant by object name (findChild searches recursively by default). When nothing
// matches it records a non-fatal failure naming the object and still returns null, so callers must
// ASSERT before dereferencing. T defaults to QWidget, so most calls need no type argument.
template <typename T = QWidget>
T* Child(QObject* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Expected window title: the base name of the first command-line argument. For example,
// "/a/b/window_test.exe" gives "window_test", because baseName drops everything from the first
// dot.
QString ProgramBaseName() {
    return QFileInfo(QCoreApplication::arguments().first()).baseName();
}

// ---- palettes --------------------------------------------------------------------------

using Rgb = std::array<int, 3>;
// One palette role and the colours it must have. The active triple is checked for both the Active
// and Inactive groups, the disabled triple for Disabled.
struct RoleColours {
    QPalette::ColorRole role;
    Rgb active;  // Active and Inactive
    Rgb disabled;
};
using PaletteTable = std::array<RoleColours, 15>;

// Expected palette of the main window itself. Every table lists the same 15 roles in the same
// order. PaletteTest reads each row's first triple for Active and Inactive and the second for
// Disabled.
const PaletteTable kWindowPalette{{
    {QPalette::WindowText, {0, 0, 0}, {0, 32, 50}},
    {QPalette::Button, {0, 65, 101}, {0, 65, 101}},
    {QPalette::Light, {0, 97, 152}, {0, 97, 152}},
    {QPalette::Midlight, {0, 81, 126}, {0, 81, 126}},
    {QPalette::Dark, {0, 32, 50}, {0, 32, 50}},
    {QPalette::Mid, {0, 43, 67}, {0, 43, 67}},
    {QPalette::Text, {0, 0, 0}, {0, 32, 50}},
    {QPalette::BrightText, {255, 255, 255}, {255, 255, 255}},
    {QPalette::ButtonText, {0, 0, 0}, {0, 32, 50}},
    {QPalette::Base, {0, 0, 0}, {0, 65, 101}},
    {QPalette::Window, {0, 65, 101}, {0, 65, 101}},
    {QPalette::Shadow, {0, 0, 0}, {0, 0, 0}},
    {QPalette::AlternateBase, {0, 32, 50}, {0, 65, 101}},
    {QPalette::ToolTipBase, {255, 255, 220}, {255, 255, 220}},
    {QPalette::ToolTipText, {0, 0, 0}, {0, 0, 0}},
}};

// Light grey palette shared by the drive table and the help pane below it.
const PaletteTable kListPalette{{
    {QPalette::WindowText, {0, 0, 0}, {112, 111, 113}},
    {QPalette::Button, {224, 223, 227}, {224, 223, 227}},
    {QPalette::Light, {255, 255, 255}, {255, 255, 255}},
    {QPalette::Midlight, {239, 239, 241}, {239, 239, 241}},
    {QPalette::Dark, {112, 111, 113}, {112, 111, 113}},
    {QPalette::Mid, {149, 149, 151}, {149, 149, 151}},
    {QPalette::Text, {0, 0, 0}, {112, 111, 113}},
    {QPalette::BrightText, {255, 255, 255}, {255, 255, 255}},
    {QPalette::ButtonText, {0, 0, 0}, {112, 111, 113}},
    {QPalette::Base, {255, 255, 255}, {224, 223, 227}},
    {QPalette::Window, {224, 223, 227}, {224, 223, 227}},
    {QPalette::Shadow, {0, 0, 0}, {0, 0, 0}},
    {QPalette::AlternateBase, {239, 239, 241}, {224, 223, 227}},
    {QPalette::ToolTipBase, {255, 255, 220}, {255, 255, 220}},
    {QPalette::ToolTipText, {0, 0, 0}, {0, 0, 0}},
}};

// Palette shared by every push button checked, in the main window and in the About box.
const PaletteTable kButtonPalette{{
    {QPalette::WindowText, {0, 0, 0}, {107, 107, 107}},
    {QPalette::Button, {214, 214, 214}, {214, 214, 214}},
    {QPalette::Light, {255, 255, 255}, {255, 255, 255}},
    {QPalette::Midlight, {234, 234, 234}, {234, 234, 234}},
    {QPalette::Dark, {107, 107, 107}, {107, 107, 107}},
    {QPalette::Mid, {143, 143, 143}, {143, 143, 143}},
    {QPalette::Text, {0, 0, 0}, {107, 107, 107}},
    {QPalette::BrightText, {255, 255, 255}, {255, 255, 255}},
    {QPalette::ButtonText, {0, 0, 0}, {107, 107, 107}},
    {QPalette::Base, {255, 255, 255}, {214, 214, 214}},
    {QPalette::Window, {214, 214, 214}, {214, 214, 214}},
    {QPalette::Shadow, {0, 0, 0}, {0, 0, 0}},
    {QPalette::AlternateBase, {234, 234, 234}, {214, 214, 214}},
    {QPalette::ToolTipBase, {255, 255, 220}, {255, 255, 220}},
    {QPalette::ToolTipText, {0, 0, 0}, {0, 0, 0}},
}};

// Differs from kWindowPalette only in WindowText, Text and ButtonText. These are white
// {255,255,255} for Active and Inactive instead of black; the disabled triples are the same.
const PaletteTable kAboutPalette{{
    {QPalette::WindowText, {255, 255, 255}, {0, 32, 50}},
    {QPalette::Button, {0, 65, 101}, {0, 65, 101}},
    {QPalette::Light, {0, 97, 152}, {0, 97, 152}},
    {QPalette::Midlight, {0, 81, 126}, {0, 81, 126}},
    {QPalette::Dark, {0, 32, 50}, {0, 32, 50}},
    {QPalette::Mid, {0, 43, 67}, {0, 43, 67}},
    {QPalette::Text, {255, 255, 255}, {0, 32, 50}},
    {QPalette::BrightText, {255, 255, 255}, {255, 255, 255}},
    {QPalette::ButtonText, {255, 255, 255}, {0, 32, 50}},
    {QPalette::Base, {0, 0, 0}, {0, 65, 101}},
    {QPalette::Window, {0, 65, 101}, {0, 65, 101}},
    {QPalette::Shadow, {0, 0, 0}, {0, 0, 0}},
    {QPalette::AlternateBase, {0, 32, 50}, {0, 65, 101}},
    {QPalette::ToolTipBase, {255, 255, 220}, {255, 255, 220}},
    {QPalette::ToolTipText, {0, 0, 0}, {0, 0, 0}},
}};

// One parameter of PaletteTest: which widget to look up, which of the four tables it must match,
// and in which window to look.
struct PaletteCase {
    const char* object;  // object name; empty: the top-level window or dialog itself
    const PaletteTable* expected;
    bool about;          // in the About box rather than the main window
};

// Builds the instance name, which gtest restricts to letters, digits and underscores. For example,
// {"btnOK", ..., true} gives "About_btnOK" and {"", ..., false} gives "Main_window".
std::string PaletteCaseName(const PaletteCase& c) {
    return std::string(c.about ? "About_" : "Main_") + (c.object[0] != '\0' ? c.object : "window");
}
// Lets gtest print a failing parameter under the same readable name rather than as raw bytes.
void PrintTo(const PaletteCase& c, std::ostream* out) {
    *out << PaletteCaseName(c);
}

// Parameterised fixture; it needs no state of its own because each case builds its windows inside
// the test body.
class PaletteTest : public testing::TestWithParam<PaletteCase> {};

// Each case checks all 15 roles in all three colour groups: 45 colour comparisons and 45
// brush-style comparisons.
TEST_P(PaletteTest, EveryRoleInEveryGroup) {
    const PaletteCase& c = GetParam();
    // Both windows are built in every case so that the lookup below can pick either one; the
    // unused one is simply destroyed at scope end.
    MainWindow window;
    AboutWindow about(nullptr, QStringLiteral("Tool"));
    QWidget* top = c.about ? static_cast<QWidget*>(&about) : static_cast<QWidget*>(&window);
    // An empty object name stands for the top-level widget itself. Otherwise Child reports a
    // missing name, and the assertion below ends the case before the palette is read.
    QWidget* widget = c.object[0] == '\0' ? top : Child(top, c.object);
    ASSERT_NE(widget, nullptr);
    const QPalette palette = widget->palette();
    for (const RoleColours& rc : *c.expected) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const Rgb& rgb = group == QPalette::Disabled ? rc.disabled : rc.active;
            const QBrush brush = palette.brush(group, rc.role);
            // Colour and brush style are compared separately, so a gradient or texture brush whose
            // base colour happens to match still fails.
            EXPECT_EQ(brush.color(), QColor(rgb[0], rgb[1], rgb[2]))
                << c.object << " role " << rc.role << " group " << group;
            EXPECT_EQ(brush.style(), Qt::SolidPattern) << c.object << " role " << rc.role;
        }
    }
}

// Ten instances: the main window, its table, help pane and five buttons, then the About box and
// its OK button. The lambda gives each a name such as
// Palettes/PaletteTest.EveryRoleInEveryGroup/Main_btnExit.
INSTANTIATE_TEST_SUITE_P(Palettes, PaletteTest,
                         testing::Values(PaletteCase{"", &kWindowPalette, false},
                                         PaletteCase{"tableWidget", &kListPalette, false},
                                         PaletteCase{"textExplanation", &kListPalette, false},
                                         PaletteCase{"btnUpdateFirmware", &kButtonPalette, false},
                                         PaletteCase{"btnUpdateSerial", &kButtonPalette, false},
                                         PaletteCase{"btnRescanForDrives", &kButtonPalette, false},
                                         PaletteCase{"btnAbout", &kButtonPalette, false},
                                         PaletteCase{"btnExit", &kButtonPalette, false},
                                         PaletteCase{"", &kAboutPalette, true},
                                         PaletteCase{"btnOK", &kButtonPalette, true}),
                         [](const testing::TestParamInfo<PaletteCase>& info) { return PaletteCaseName(info.param); });

// ---- form --------------------------------------------------------------------------------

TEST(MainWindowForm, FixedSizeTitleAndObjectTree) {
    MainWindow window;
    window.show();
    // Sizes and constraints are only settled once the window is on screen, so the test waits for
    // exposure before reading them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.objectName(), "MainWindow");
    // Equal minimum and maximum sizes fix the window at 960 by 540. The resize to 1200 by 700
    // below proves this by coming back clamped.
    EXPECT_EQ(window.minimumSize(), QSize(960, 540));
    EXPECT_EQ(window.maximumSize(), QSize(960, 540));
    window.resize(1200, 700);
    EXPECT_EQ(window.size(), QSize(960, 540));
    EXPECT_EQ(window.windowTitle(), ProgramBaseName());
    EXPECT_FALSE(window.windowIcon().isNull());
    // The form has neither a menu bar nor a status bar; the Exit action exists only as an object,
    // looked up next by name.
    EXPECT_EQ(window.menuWidget(), nullptr);
    EXPECT_EQ(window.findChild<QStatusBar*>(), nullptr);

    QAction* exitAction = Child<QAction>(&window, "actionE_xit");
    ASSERT_NE(exitAction, nullptr);
    EXPECT_EQ(exitAction->text(), "E&xit");

    QWidget* central = window.centralWidget();
    ASSERT_NE(central, nullptr);
    EXPECT_EQ(central->objectName(), "centralWidget");
    auto* column = qobject_cast<QVBoxLayout*>(central->layout());
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->objectName(), "verticalLayout");
    // Top-to-bottom order of the central column. Every item must be a widget, so a spacer or
    // nested layout in the column fails the null check.
    const QStringList columnItems{"label", "tableWidget", "widget", "textExplanation", "widget_3"};
    ASSERT_EQ(column->count(), columnItems.size());
    for (int i = 0; i < column->count(); ++i) {
        ASSERT_NE(column->itemAt(i)->widget(), nullptr);
        EXPECT_EQ(column->itemAt(i)->widget()->objectName(), columnItems.at(i));
    }

    // "widget" is an empty strip whose layout holds no items; it only adds vertical distance
    // between the table and the help pane.
    QWidget* gap = Child(&window, "widget");
    EXPECT_EQ(gap->layout()->objectName(), "horizontalLayout");
    EXPECT_EQ(gap->layout()->count(), 0);

    QWidget* row = Child(&window, "widget_3");
    QLayout* buttons = row->layout();
    EXPECT_EQ(buttons->objectName(), "horizontalLayout_2");
    // The empty entry marks the spacer between the rescan button and About. Because it expands, it
    // pushes About and Exit to the row's right end.
    const QStringList rowItems{"btnUpdateFirmware", "btnUpdateSerial", "btnRescanForDrives", "",
                               "btnAbout", "btnExit"};
    ASSERT_EQ(buttons->count(), rowItems.size());
    for (int i = 0; i < buttons->count(); ++i) {
        if (rowItems.at(i).isEmpty()) {
            ASSERT_NE(buttons->itemAt(i)->spacerItem(), nullptr);
            // 40 by 20 is only the spacer's hint; the Expanding policy lets it absorb all
            // remaining width.
            EXPECT_EQ(buttons->itemAt(i)->spacerItem()->sizeHint(), QSize(40, 20));
            EXPECT_EQ(buttons->itemAt(i)->spacerItem()->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        } else {
            ASSERT_NE(buttons->itemAt(i)->widget(), nullptr);
            EXPECT_EQ(buttons->itemAt(i)->widget()->objectName(), rowItems.at(i));
        }
    }
}

TEST(MainWindowForm, LayoutPutsBandTablePaneAndButtonRowInPlace) {
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Maps the widget's origin up to the window, so offsets through nested parents such as
    // widget_3 are summed.
    auto geometryOf = [&](const char* name) {
        QWidget* w = Child(&window, name);
        return QRect(w->mapTo(&window, QPoint(0, 0)), w->size());
    };
    const QRect band = geometryOf("label");
    const QRect table = geometryOf("tableWidget");
    const QRect gap = geometryOf("widget");
    const QRect pane = geometryOf("textExplanation");
    const QRect row = geometryOf("widget_3");
    // A 9-pixel side margin on a 960-wide window leaves 942 pixels, so the band runs from x 9 to
    // 950. It starts at y 0 with no top margin and is 80 high, its maximum height.
    EXPECT_EQ(band, QRect(9, 0, 942, 80));
    // QRect::bottom() is inclusive, so the band occupies rows 0 to 79. A table top of 86 leaves 6
    // free pixels, and each "+ 7" below likewise means the same 6-pixel spacing.
    EXPECT_EQ(table.top(), 86);
    EXPECT_EQ(gap.top(), table.bottom() + 7);
    EXPECT_EQ(gap.height(), 3);
    EXPECT_EQ(pane.top(), gap.bottom() + 7);
    EXPECT_EQ(pane.height(), 80);
    EXPECT_EQ(row.top(), pane.bottom() + 7);
    EXPECT_EQ(row.height(), 25);
    EXPECT_EQ(row.left(), 9);
    // The button row shares the band's margins, spanning x 9 to 950.
    EXPECT_EQ(row.right(), 950);

    // About and Exit sit at the right end of the row, also after a longer button text.
    auto* update = Child<QPushButton>(&window, "btnUpdateFirmware");
    // Longer text makes the first button wider; the layout must still keep About and Exit anchored
    // at the right edge.
    update->setText(QStringLiteral("Create Branded App..."));
    // The text change only posts a layout request. Delivering it and then activating both layouts
    // recomputes geometry now, so the reads below see the new positions.
    QCoreApplication::processEvents();
    window.centralWidget()->layout()->activate();
    Child(&window, "widget_3")->layout()->activate();
    EXPECT_EQ(geometryOf("btnExit").right(), 950);
    // Because right() is inclusive, About's right edge plus 4 being Exit's left edge means a
    // 3-pixel gap between the two buttons.
    EXPECT_EQ(geometryOf("btnAbout").right() + 4, geometryOf("btnExit").left());
    EXPECT_GE(geometryOf("btnUpdateFirmware").width(), 150);
    EXPECT_GE(geometryOf("btnRescanForDrives").width(), 150);
    EXPECT_GE(geometryOf("btnAbout").width(), 75);
}

TEST(MainWindowForm, TableSettingsAndHeaderTexts) {
    MainWindow window;
    auto* table = Child<QTableWidget>(&window, "tableWidget");
    ASSERT_NE(table, nullptr);
    // No rows exist before any drive has been listed.
    EXPECT_EQ(table->rowCount(), 0);
    ASSERT_EQ(table->columnCount(), 7);
    // The second column's header is empty text; its cells hold status pictures.
    const QStringList headers{"All", "", "Model", "Serial No.", "FW Rev.", "Signature", "Capacity (GB)"};
    for (int c = 0; c < 7; ++c) {
        ASSERT_NE(table->horizontalHeaderItem(c), nullptr) << c;
        EXPECT_EQ(table->horizontalHeaderItem(c)->text(), headers.at(c)) << c;
    }
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_TRUE(table->alternatingRowColors());
    EXPECT_FALSE(table->isCornerButtonEnabled());
    EXPECT_TRUE(table->hasMouseTracking());
    EXPECT_TRUE(table->autoFillBackground());
    // The window is never shown here, so isVisible is false either way. isHidden, checked next,
    // reports explicit hiding and holds even before showing.
    EXPECT_FALSE(table->verticalHeader()->isVisible() && table->isVisible());
    EXPECT_TRUE(table->verticalHeader()->isHidden());
    EXPECT_TRUE(table->horizontalHeader()->stretchLastSection());
    EXPECT_FALSE(table->horizontalHeader()->cascadingSectionResizes());
    EXPECT_EQ(table->font().family(), "Courier New");
    EXPECT_EQ(table->font().pointSize(), 8);
    EXPECT_EQ(table->font().weight(), QFont::Normal);
    EXPECT_EQ(table->font().styleStrategy(), QFont::PreferAntialias);

    auto* pane = Child<QTextEdit>(&window, "textExplanation");
    EXPECT_TRUE(pane->isReadOnly());
    EXPECT_EQ(pane->font().pointSize(), 10);
    // With no tooltip on the pane or the window, hovering them cannot replace the help text.
    EXPECT_TRUE(pane->toolTip().isEmpty());
    EXPECT_TRUE(window.toolTip().isEmpty());
    for (const char* name : {"btnUpdateFirmware", "btnUpdateSerial", "btnRescanForDrives", "btnAbout", "btnExit"}) {
        EXPECT_TRUE(Child(&window, name)->hasMouseTracking()) << name;
    }
    auto* update = Child<QPushButton>(&window, "btnUpdateFirmware");
    // A Minimum horizontal policy lets the button grow past its size hint but not shrink below it;
    // Fixed vertical keeps its hinted height.
    EXPECT_EQ(update->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    EXPECT_EQ(update->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(Child(&window, "btnUpdateSerial")->maximumWidth(), 150);
    EXPECT_EQ(Child(&window, "label")->maximumHeight(), 80);
    EXPECT_EQ(Child<QLabel>(&window, "label")->frameShape(), QFrame::NoFrame);
}

// The tooltip form that the rich-text editor writes.
QString TipHtml(const QString& title, const QString& text) {
    // Paragraph opening shared by the title paragraph and the text paragraph.
    const QString p = QStringLiteral(
        "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; "
        "text-indent:0px;\">");
    // The whole document is compared string-for-string with each tooltip, so any change of
    // whitespace, font or style in the form fails. The title is set at weight 600 and 10pt, the
    // body at 10pt.
    return QStringLiteral(
               "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
               "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
               "p, li { white-space: pre-wrap; }\n"
               "</style></head><body style=\" font-family:'MS Shell Dlg 2'; font-size:8.25pt; font-weight:400; "
               "font-style:normal;\">\n") +
           p + QStringLiteral("<span style=\" font-size:10pt; font-weight:600;\">") + title +
           QStringLiteral("</span></p>\n") + p + QStringLiteral("<span style=\" font-size:10pt;\">") + text +
           QStringLiteral("</span></p></body></html>");
}

TEST(MainWindowForm, ButtonTextsAndTooltips) {
    struct Case {
        const char* object;
        const char* text;  // null: not a button
        const char* title;
        const char* tip;
    };
    // The table carries only a tooltip. For every button, the visible text equals its tooltip
    // title.
    const Case cases[] = {
        {"tableWidget", nullptr, "Detected Drives",
         "List of supported drives detected on your system. Please put a check mark to the drives that you want "
         "update. Click on drive icon to see the output from the last operation."},
        {"btnUpdateFirmware", "Update Firmware...", "Update Firmware...",
         "Updates the firmware on the selected drives above. You will be prompted to choose a firmware file after "
         "clicking this button."},
        {"btnUpdateSerial", "Update Serial EEPROM...", "Update Serial EEPROM...",
         "Updates the Serial EEPROM on the selected drives above. You will be prompted to choose a Serial EEPROM "
         "file after clicking this button."},
        {"btnRescanForDrives", "Rescan For Drives", "Rescan For Drives",
         "Rescans the system for drives and refreshes the list above. "},
        {"btnAbout", "About...", "About...",
         "Opens up the About dialog that displays version and copyright information."},
        {"btnExit", "Exit", "Exit", "Exits this application."},
    };
    MainWindow window;
    // The window starts with a scan, during which the rescan button reads "Stop Rescanning";
    // there are no disks here, so the pass ends at once and the form's text comes back.
    auto* rescan = Child<QPushButton>(&window, "btnRescanForDrives");
    // Polls for up to 1000 times 5 ms, about five seconds. There is no assertion here; a scan
    // still running shows up as a text mismatch for the rescan button below.
    for (int i = 0; i < 1000 && rescan->text() != QLatin1String("Rescan For Drives"); ++i) {
        QTest::qWait(5);
    }
    for (const Case& c : cases) {
        QWidget* widget = Child(&window, c.object);
        ASSERT_NE(widget, nullptr);
        // Exact HTML comparison through TipHtml, so title and text must match word for word,
        // including the rescan tip's trailing space.
        EXPECT_EQ(widget->toolTip(), TipHtml(c.title, c.tip)) << c.object;
        if (c.text != nullptr) {
            // Only non-null texts reach the cast; the table's entry is null, because qobject_cast
            // would give null for it.
            EXPECT_EQ(qobject_cast<QPushButton*>(widget)->text(), c.text);
        }
    }
}

// Checks that the pane reads as title, newline, text, and that the title is demi-bold (weight 600)
// at the given point size.
void ExpectHelpPane(QTextEdit* pane, const QString& title, const QString& text, int titlePointSize) {
    EXPECT_EQ(pane->toPlainText(), title + "\n" + text);
    const QTextBlock first = pane->document()->firstBlock();
    QTextCursor cursor(first);
    // A cursor reports the format of the character just before it. Stepping one character past the
    // block start therefore yields the title's first character rather than the block default.
    cursor.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::DemiBold) << title.toStdString();
    EXPECT_EQ(cursor.charFormat().font().pointSize(), titlePointSize) << title.toStdString();
}

TEST(MainWindowForm, StartsWithOnlineHelpAndHiddenSerialButton) {
    MainWindow window;
    window.show();
    auto* pane = Child<QTextEdit>(&window, "textExplanation");
    ExpectHelpPane(pane, "Online Help",
                   "To see the online help for any of the items in this window, please move your mouse over the "
                   "item of interest.",
                   10);
    // The HTML carries the 10pt size explicitly, not just through the editor's default font.
    EXPECT_TRUE(pane->toHtml().contains("font-size:10pt"));
    auto* serial = Child<QPushButton>(&window, "btnUpdateSerial");
    // isHidden reports explicit hiding; isVisible being false as well shows the button stays off
    // screen even though its window is shown.
    EXPECT_TRUE(serial->isHidden());
    EXPECT_FALSE(serial->isVisible());
    EXPECT_TRUE(Child(&window, "btnExit")->isVisible());
}

// Marks every text it is asked for with its context, so that a test sees which texts went
// through the translation lookup and under which context.
class MarkingTranslator : public QTranslator {
public:
    // Overridden so the translator counts as holding translations even though it loads no file.
    bool isEmpty() const override { return false; }
    // Disambiguation and plural count are ignored. For example, context "MainWindow" and text
    // "Exit" give "[MainWindow]Exit", so a test can see both that the lookup happened and under
    // which context.
    QString translate(const char* context, const char* sourceText, const char*, int) const override {
        return QStringLiteral("[%1]%2").arg(QString::fromLatin1(context), QString::fromUtf8(sourceText));
    }
};

TEST(MainWindowForm, FormTextsGoThroughTheTranslationLookupOfTheirForm) {
    MarkingTranslator translator;
    // Installed before the windows are built so that texts set during construction pass through
    // it. It is removed only after the inner scope, once both windows are gone.
    QCoreApplication::installTranslator(&translator);
    {
        MainWindow window;
        EXPECT_EQ(Child<QPushButton>(&window, "btnExit")->text(), "[MainWindow]Exit");
        EXPECT_EQ(Child<QTableWidget>(&window, "tableWidget")->horizontalHeaderItem(0)->text(), "[MainWindow]All");
        EXPECT_EQ(Child<QAction>(&window, "actionE_xit")->text(), "[MainWindow]E&xit");
        // No marker appears in the title, because the program's base name replaces whatever the
        // form set.
        EXPECT_EQ(window.windowTitle(), ProgramBaseName());  // the program's name replaces the form's title
        AboutWindow about(&window, QStringLiteral("Tool"));
        EXPECT_EQ(Child<QPushButton>(&about, "btnOK")->text(), "[AboutWindow]OK");
        EXPECT_TRUE(Child<QLabel>(&about, "lblCopyright")->text().startsWith("[AboutWindow]"));
        // The title carries no marker: it is "About " plus the name passed to the constructor, not
        // a looked-up text.
        EXPECT_EQ(about.windowTitle(), "About Tool");
    }
    QCoreApplication::removeTranslator(&translator);
}

// ---- context help ------------------------------------------------------------------------

TEST(ContextHelp, EnterAndToolTipCopyTheTooltipIntoTheHelpPaneAndAreConsumed) {
    MainWindow window;
    window.show();
    // Found by type as the window's child. The parent check ties the filter's lifetime to the
    // window.
    auto* filter = window.findChild<MyEventFilter*>();
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->parent(), &window);
    auto* pane = Child<QTextEdit>(&window, "textExplanation");

    struct Case {
        QEvent::Type type;
        const char* object;
        bool consumed;
    };
    // Enter and ToolTip on watched widgets that have tooltips are consumed and replace the pane's
    // text. Leave, press and paint pass through and leave it alone.
    const Case cases[] = {
        {QEvent::Enter, "btnExit", true},
        {QEvent::ToolTip, "btnAbout", true},
        {QEvent::Enter, "tableWidget", true},
        {QEvent::ToolTip, "btnUpdateSerial", true},
        {QEvent::Leave, "btnExit", false},
        {QEvent::MouseButtonPress, "btnExit", false},
        {QEvent::Paint, "btnRescanForDrives", false},
    };
    for (const Case& c : cases) {
        QWidget* widget = Child(&window, c.object);
        // Reset before each case, so any change to the pane can be attributed to this one event.
        pane->setPlainText(QStringLiteral("before"));
        QEvent event(c.type);
        // Calls eventFilter directly, which works whether or not the filter is installed on that
        // widget. The next test covers delivery through the installed filter.
        EXPECT_EQ(filter->eventFilter(widget, &event), c.consumed) << c.object << " " << c.type;
        EXPECT_EQ(pane->toPlainText() != "before", c.consumed) << c.object << " " << c.type;
        if (c.consumed) {
            // Rendering the tooltip's HTML through a QTextDocument gives the plain text the pane
            // should then hold.
            QTextDocument tip;
            tip.setHtml(widget->toolTip());
            EXPECT_EQ(pane->toPlainText(), tip.toPlainText()) << c.object;
        }
    }

    // Not a widget, or a widget without a tooltip: passed on untouched.
    pane->setPlainText(QStringLiteral("before"));
    // A plain QObject is not a widget, and the label has no tooltip; both must return false and
    // keep "before" in the pane.
    QObject plain;
    QEvent enter(QEvent::Enter);
    EXPECT_FALSE(filter->eventFilter(&plain, &enter));
    EXPECT_FALSE(filter->eventFilter(Child(&window, "label"), &enter));
    EXPECT_EQ(pane->toPlainText(), "before");
}

TEST(ContextHelp, PointerEventsReachTheHelpPaneThroughTheInstalledFilter) {
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* pane = Child<QTextEdit>(&window, "textExplanation");

    QEvent enterExit(QEvent::Enter);
    // sendEvent runs the target's installed event filters before the widget's own handler, so this
    // exercises the real installation.
    QCoreApplication::sendEvent(Child(&window, "btnExit"), &enterExit);
    ExpectHelpPane(pane, "Exit", "Exits this application.", 10);

    // A disabled button is treated like an enabled one.
    auto* update = Child<QPushButton>(&window, "btnUpdateFirmware");
    update->setEnabled(false);
    QEvent enterUpdate(QEvent::Enter);
    QCoreApplication::sendEvent(update, &enterUpdate);
    EXPECT_TRUE(pane->toPlainText().startsWith("Update Firmware...\n"));

    // Widgets that are not watched leave the pane alone.
    for (const char* name : {"textExplanation", "label", "widget", "widget_3", "centralWidget"}) {
        // A fresh event per widget, since a delivered event may have its accepted flag changed.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(Child(&window, name), &enter);
        EXPECT_TRUE(pane->toPlainText().startsWith("Update Firmware...\n")) << name;
    }

    // Other events still reach the buttons: a click still clicks.
    auto* about = Child<QPushButton>(&window, "btnAbout");
    // The click counter, connected to the clicked signal, shows that the filter let the press and
    // release through.
    int clicks = 0;
    QObject::connect(about, &QPushButton::clicked, [&] { ++clicks; });
    // Kept in scope during the click, because clicking About runs the About box.
    ScriptedDialogs dialogs;
    QTest::mouseClick(about, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

// ---- About -------------------------------------------------------------------------------

TEST(AboutBox, ShowsNameVersionAndCopyrightInItsLayout) {
    AboutWindow about(nullptr, QStringLiteral("Tool"));
    EXPECT_EQ(about.objectName(), "AboutWindow");
    // The box has fixed child geometries, so each label and the button are compared against exact
    // rectangles relative to the dialog.
    EXPECT_EQ(about.size(), QSize(376, 160));
    EXPECT_EQ(about.windowTitle(), "About Tool");
    struct Case {
        const char* object;
        QRect geometry;
    };
    const Case cases[] = {
        {"lblAppName", QRect(10, 20, 301, 21)},
        {"lblVersionString", QRect(10, 60, 301, 16)},
        {"lblCopyright", QRect(10, 90, 351, 16)},
        {"btnOK", QRect(290, 130, 75, 23)},
    };
    for (const Case& c : cases) {
        QWidget* widget = Child(&about, c.object);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), c.geometry) << c.object;
        // Each label and the button is a direct child of the dialog, not nested in an intermediate
        // widget.
        EXPECT_EQ(widget->parentWidget(), &about) << c.object;
    }
    auto* name = Child<QLabel>(&about, "lblAppName");
    EXPECT_EQ(name->text(), "Tool");
    EXPECT_EQ(name->font().pointSize(), 12);
    EXPECT_EQ(name->font().weight(), QFont::Bold);
    EXPECT_EQ(Child<QLabel>(&about, "lblVersionString")->text(), "Version 1.2");
    const QString copyright = Child<QLabel>(&about, "lblCopyright")->text();
    EXPECT_TRUE(copyright.startsWith("Copyright")) << copyright.toStdString();
    EXPECT_FALSE(copyright.contains('\n'));
    EXPECT_EQ(Child<QPushButton>(&about, "btnOK")->text(), "OK");
}

TEST(AboutBox, OkClosesTheModalRun) {
    AboutWindow about(nullptr, QStringLiteral("Tool"));
    // A zero-delay single shot runs only once exec's own event loop is spinning. The click
    // therefore happens inside the modal run and lets exec return.
    QTimer::singleShot(0, [&] { QTest::mouseClick(Child<QPushButton>(&about, "btnOK"), Qt::LeftButton); });
    about.exec();
    // After exec returns, the box is no longer shown.
    EXPECT_FALSE(about.isVisible());
}

TEST(AboutBox, AboutButtonOpensAFreshBoxWithTheProgramName) {
    MainWindow window;
    // Each dialog that is run is recorded in calls with its kind, title and parent. onExec
    // receives the dialog while it still exists, so its version label can be read there.
    ScriptedDialogs dialogs;
    QStringList versions;
    dialogs.onExec = [&](QDialog& dialog) {
        versions << dialog.findChild<QLabel*>(QStringLiteral("lblVersionString"))->text();
    };
    // Two clicks must run two separate boxes, each recorded once.
    Child<QPushButton>(&window, "btnAbout")->click();
    Child<QPushButton>(&window, "btnAbout")->click();
    ASSERT_EQ(dialogs.calls.size(), 2);
    for (const ScriptedDialogs::Call& call : dialogs.calls) {
        EXPECT_EQ(call.kind, "exec");
        // The title is built from the program's base name, the same name that the main window's
        // title uses.
        EXPECT_EQ(call.title, "About " + ProgramBaseName());
        EXPECT_EQ(call.parent, &window);
    }
    EXPECT_EQ(versions, QStringList({"Version 1.2", "Version 1.2"}));
    EXPECT_EQ(window.findChild<AboutWindow*>(), nullptr);  // destroyed when the run ends
}

}  // namespace
