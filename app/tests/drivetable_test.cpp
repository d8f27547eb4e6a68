// The drive table: what each row shows, the select-all header, the status pictures and the
// result box behind the status column.
#include <QFontMetrics>
#include <QHeaderView>
#include <QPointer>
#include <gtest/gtest.h>

#include <memory>

#include "sim/sim_bay.h"
#include "test_support.h"
#include "window_peer.h"

namespace {

using kvsim::Bay;
using kvsim::Disk;

// Builds a Korvalith disk with the given IDs and strings; the sector count is megabytes times
// 2048, at 512 bytes a sector, and which picks the identification variant passed to
// KorvalithDrive.
Disk Drive(std::uint32_t oem, std::uint32_t customer, const char* config, const char* model, const char* serial,
           const char* firmware, std::uint64_t megabytes, int which = 0) {
    Disk d = kvsim::KorvalithDrive(which);
    d.oemId = oem;
    d.customerId = customer;
    d.configId = config;
    d.model = model;
    d.serial = serial;
    d.firmware = firmware;
    d.sectors = megabytes * 2048;
    return d;
}

// A window over a bay, after its first scan.
struct ScannedWindow {
    explicit ScannedWindow(const Bay& bay) : sim(bay), use(sim), window(std::make_unique<MainWindow>()), peer(*window) {
        EXPECT_TRUE(peer.WaitScanIdle());
    }
    // Resetting here destroys the window first; otherwise the peer, declared last, would be
    // destroyed before the window.
    ~ScannedWindow() { window.reset(); }

    kvsim::SimulatedPlatform sim;
    kvsim::ScopedPlatform use;
    std::unique_ptr<MainWindow> window;
    MainWindowTestPeer peer;
};

// Disk 2 holds a foreign disk and gets no row, so the three rows follow disks 1, 4 and 7 in that
// order.
TEST(DriveTable, RowsShowTheRecognisedDrivesInDiskOrder) {
    Bay bay;
    bay.disks[1] = Drive(3, 17, "A1B2C3D4", "KVL MODEL ONE", "SER-ONE", "FW000001", 0);
    bay.disks[2] = kvsim::ForeignDisk();
    // IDs print as signed numbers joined by '-': 0xFFFFFFFF gives -1 and 0x80000000 gives
    // -2147483648, hence "-1--2147483648-CFG".
    bay.disks[4] = Drive(0xFFFFFFFFu, 0x80000000u, "CFG", "KVL MODEL TWO", "SER-TWO", "FW000002", 1023, 1);
    // Capacity is megabytes over 1024 with two decimals: 122104 / 1024 = 119.2421875 shows
    // "119.24", and 1023 / 1024 rounds up to "1.00".
    bay.disks[7] = Drive(10, 2, "K2100A02", "KVL MODEL THREE", "SER-THREE", "FW000003", 122104);
    ScannedWindow s(bay);

    struct Row {
        const char* model;
        const char* serial;
        const char* firmware;
        const char* signature;
        const char* capacity;
    };
    // IDENTIFY strings come blank-padded to their full width, and are not trimmed.
    const Row rows[] = {
        {"KVL MODEL ONE", "SER-ONE", "FW000001", "3-17-A1B2C3D4", "0.00"},
        {"KVL MODEL TWO", "SER-TWO", "FW000002", "-1--2147483648-CFG", "1.00"},
        {"KVL MODEL THREE", "SER-THREE", "FW000003", "10-2-K2100A02", "119.24"},
    };
    QTableWidget* table = s.peer.table();
    ASSERT_EQ(table->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        // The model is padded to 40 characters and the serial to 20, while the firmware shows
        // exactly its 8 characters.
        EXPECT_EQ(s.peer.textAt(r, 2), QString::fromLatin1(rows[r].model).leftJustified(40)) << r;
        EXPECT_EQ(s.peer.textAt(r, 3), QString::fromLatin1(rows[r].serial).leftJustified(20)) << r;
        EXPECT_EQ(s.peer.textAt(r, 4), QString::fromLatin1(rows[r].firmware)) << r;
        EXPECT_EQ(s.peer.textAt(r, 5), QString::fromLatin1(rows[r].signature)) << r;
        EXPECT_EQ(s.peer.textAt(r, 6), QString::fromLatin1(rows[r].capacity)) << r;
        // Columns 2 to 6 hold cell widgets, and each must use 8 point Courier New.
        for (int c = 2; c <= 6; ++c) {
            const QFont font = table->cellWidget(r, c)->font();
            EXPECT_EQ(font.family(), "Courier New") << r << "," << c;
            EXPECT_EQ(font.pointSize(), 8) << r << "," << c;
        }
        ASSERT_NE(s.peer.checkBoxAt(r), nullptr);
        EXPECT_FALSE(s.peer.checkBoxAt(r)->isChecked());
        EXPECT_EQ(MainWindowTestPeer::Shown(s.peer.statusLabelAt(r)), "idle") << r;
    }

    EXPECT_EQ(table->font().family(), "Courier New");
    EXPECT_EQ(table->font().pointSize(), 8);
    QHeaderView* header = table->horizontalHeader();
    EXPECT_EQ(header->font().family(), "Courier New");
    EXPECT_EQ(header->font().weight(), QFont::Bold);
    EXPECT_EQ(header->defaultAlignment(), Qt::AlignLeft);
    EXPECT_EQ(table->styleSheet(), "QTableView::item { border: 0px; margin: 0px; padding: 4px;}");
    // The last column stretches to the table's edge, so only the others keep their width.
    const int w = QFontMetrics(table->font()).horizontalAdvance(QLatin1Char('0'));
    // Widths are counted in '0' advances for check box, status, model, serial, firmware and
    // signature, plus 10 pixels; with a 7-pixel advance the model column is 40 * 7 + 10 = 290.
    const int factors[] = {3, 4, 40, 20, 8, 30};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(header->sectionSize(c), factors[c] * w + 10) << c;
    }
}

// Section 0 ticks every row unless all rows are already ticked, in which case it unticks them all:
// "-x-" becomes "xxx", then "---".
TEST(DriveTable, FirstHeaderSectionTicksAllUnlessAllAreTicked) {
    Bay bay;
    bay.disks[0] = kvsim::KorvalithDrive();
    bay.disks[1] = kvsim::KorvalithDrive();
    bay.disks[2] = kvsim::KorvalithDrive();
    ScannedWindow s(bay);
    QHeaderView* header = s.peer.table()->horizontalHeader();
    auto ticks = [&] {
        QString t;
        for (int r = 0; r < 3; ++r) t += s.peer.checkBoxAt(r)->isChecked() ? 'x' : '-';
        return t;
    };

    s.peer.checkBoxAt(1)->setChecked(true);
    emit header->sectionClicked(2);
    EXPECT_EQ(ticks(), "-x-") << "other sections do nothing";
    emit header->sectionClicked(0);
    EXPECT_EQ(ticks(), "xxx");
    emit header->sectionClicked(0);
    EXPECT_EQ(ticks(), "---");

    // Without rows the click does nothing at all.
    ScannedWindow empty{Bay{}};
    EXPECT_EQ(empty.peer.table()->rowCount(), 0);
    emit empty.peer.table()->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(empty.peer.table()->rowCount(), 0);
}

// Each status change swaps the label's picture; every processing step starts a running animation
// owned by the label, and any animation that gets replaced is destroyed.
TEST(DriveTable, StatusPictureFollowsTheStatusAndTheAnimationBelongsToItsLabel) {
    Bay bay;
    bay.disks[0] = kvsim::KorvalithDrive();
    ScannedWindow s(bay);
    DriveItem& item = s.peer.items()[0];
    QLabel* label = s.peer.statusLabelAt(0);
    ASSERT_EQ(label, item.statusLabel);

    // Value 7 is not a status, so the label keeps the picture of the step before it, here "idle".
    const struct {
        std::int32_t status;
        const char* shown;
    } steps[] = {{RowPending, "pending"}, {RowProcessing, "processing"}, {RowSuccess, "success"},
                 {RowProcessing, "processing"}, {RowFail, "fail"}, {RowIdle, "idle"},
                 {7, "idle"},  // not a status: the label keeps its picture
                 {RowProcessing, "processing"}};
    // Keeps the last animation to show that the rescan destroys it along with its label.
    QPointer<QMovie> lastMovie;
    for (const auto& step : steps) {
        QPointer<QMovie> before = label->movie();
        item.status.store(step.status);
        s.peer.updateStatusIcon(&item);
        EXPECT_EQ(MainWindowTestPeer::Shown(label), step.shown) << step.status;
        if (step.status == RowProcessing) {
            ASSERT_NE(label->movie(), nullptr);
            EXPECT_EQ(label->movie()->parent(), label);
            EXPECT_EQ(label->movie()->state(), QMovie::Running);
            lastMovie = label->movie();
        }
        // Only when this step swapped the animation must the old one be gone.
        if (before != nullptr && before != label->movie()) {
            EXPECT_TRUE(before.isNull()) << "the replaced animation is released, step " << step.status;
        }
    }

    // A rescan replaces the row: the label and its animation go with it.
    ASSERT_FALSE(lastMovie.isNull());
    QPointer<QLabel> oldLabel = label;
    s.peer.button("btnRescanForDrives")->click();
    ASSERT_TRUE(s.peer.WaitScanIdle());
    ASSERT_TRUE(MainWindowTestPeer::RunUntil([&] { return oldLabel.isNull(); }));
    EXPECT_TRUE(lastMovie.isNull());
}

// Only a click on column 1, the status column, of a successful or failed row opens an information
// box; its title follows the outcome, it shows the row's message, and its parent is the window.
TEST(DriveTable, StatusCellOfAFinishedRowOpensItsResultBox) {
    Bay bay;
    bay.disks[0] = kvsim::KorvalithDrive();
    ScannedWindow s(bay);
    DriveItem& item = s.peer.items()[0];
    item.message = QStringLiteral("Firmware download process completed successfully...");

    struct Case {
        std::int32_t status;
        int column;
        const char* title;  // null: no box
    };
    const Case cases[] = {
        {RowSuccess, 1, "Upgrade process was successful."},
        {RowFail, 1, "Upgrade process has failed."},
        {RowIdle, 1, nullptr},
        {RowPending, 1, nullptr},
        {RowProcessing, 1, nullptr},
        {RowSuccess, 0, nullptr},
        {RowFail, 2, nullptr},
        {RowSuccess, 6, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh ScriptedDialogs for each case, so calls holds only what this click opened.
        ScriptedDialogs dialogs;
        item.status.store(c.status);
        emit s.peer.table()->cellClicked(0, c.column);
        if (c.title == nullptr) {
            EXPECT_TRUE(dialogs.calls.isEmpty()) << c.status << "/" << c.column;
            continue;
        }
        ASSERT_EQ(dialogs.calls.size(), 1) << c.status;
        EXPECT_EQ(dialogs.calls[0].kind, "information");
        EXPECT_EQ(dialogs.calls[0].title, c.title);
        EXPECT_EQ(dialogs.calls[0].text, item.message);
        EXPECT_EQ(dialogs.calls[0].parent, s.window.get());
    }
}

}  // namespace
