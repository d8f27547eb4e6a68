// The drive table: filling it from the rows, the status pictures, the select-all header and
// the result box behind the status column.
#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QTableWidget>
#include <QTextStream>
#include <cstring>
#include <iterator>
#include <utility>

#include "dialogs.h"
#include "mainwindow.h"
#include "ui_mainwindow.h"

namespace {

// Column widths in advances of the table font's '0', plus 10 pixels each.
constexpr int kColumnFactors[] = {3, 4, 40, 20, 8, 30, 7};

// A text field of the drive record, up to its terminating zero (and never past the field).
template <std::size_t N>
QString FieldText(const char (&field)[N]) {
    return QString::fromLatin1(field, static_cast<qsizetype>(strnlen(field, N)));
}

// The texts come from the drive, which decides nothing about how they look: plain text.
void SetTextCell(QTableWidget* table, int row, int column, const QString& text, const QFont& font) {
    auto* label = new QLabel(table);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    table->setCellWidget(row, column, label);
    label->setFont(font);
}

}  // namespace

void MainWindow::fillDriveTable() {
    QTableWidget* table = ui->tableWidget;
    const QFont tableFont(QStringLiteral("Courier New"), 8);
    const QFont headerFont(QStringLiteral("Courier New"), 8, QFont::Bold);
    table->setFont(tableFont);
    table->horizontalHeader()->setFont(headerFont);

    // Surplus rows go away with their widgets; each cell below gets a new container, and the
    // table deletes the one it replaces (the row's own check box and label have moved on).
    table->setRowCount(static_cast<int>(items.size()));
    for (int i = 0; i < items.size(); ++i) {
        DriveItem& item = items[i];
        const KV_DriveInfo& d = item.driveInfo;
        table->setCellWidget(i, 0, makeCenteredCellWidget(table, item.checkBox));
        table->setCellWidget(i, 1, makeCenteredCellWidget(table, item.statusLabel));
        updateStatusIcon(&item);

        SetTextCell(table, i, 2, FieldText(d.ModelNo), tableFont);
        SetTextCell(table, i, 3, FieldText(d.SerialNo), tableFont);
        SetTextCell(table, i, 4, FieldText(d.FwRevision), tableFont);

        // Signature: OEM ID, customer ID (both signed) and configuration ID.
        QString signature;
        {
            QTextStream stream(&signature, QIODevice::ReadWrite);
            stream << static_cast<qint32>(d.OemId) << '-' << static_cast<qint32>(d.CustomerId) << '-'
                   << FieldText(d.ConfigId);
            stream.flush();
        }
        SetTextCell(table, i, 5, signature, tableFont);

        // Capacity in gigabytes from the count of megabytes.
        const double gigabytes = static_cast<double>(d.RawCapacityMB) * 0.0009765625;
        SetTextCell(table, i, 6, QString::asprintf("%4.2f", gigabytes), tableFont);
    }

    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft);
    const int w = QFontMetrics(table->font()).horizontalAdvance(QLatin1Char('0'));
    const int columns = qMin(table->columnCount(), static_cast<int>(std::size(kColumnFactors)));
    for (int c = 0; c < columns; ++c) {
        table->horizontalHeader()->resizeSection(c, kColumnFactors[c] * w + 10);
    }
    table->setStyleSheet(tableStyle);
}

QWidget* MainWindow::makeCenteredCellWidget(QTableWidget* table, QWidget* child) {
    auto* container = new QWidget(table);
    auto* layout = new QGridLayout(container);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child, 0, 0, Qt::AlignCenter);
    return container;
}

void MainWindow::updateStatusIcon(DriveItem* item) {
    QLabel* label = item->statusLabel;
    // The processing animation belongs to its label: it goes when the next picture replaces
    // it, or with the label when the row goes away.
    QMovie* previous = label->movie();
    const char* picture = nullptr;
    switch (item->status.load(std::memory_order_acquire)) {
        case RowIdle:
            picture = ":pics/status_idle";
            break;
        case RowPending:
            picture = ":pics/status_pending";
            break;
        case RowProcessing: {
            auto* movie = new QMovie(QStringLiteral(":pics/status_processing"), QByteArray(), label);
            label->setMovie(movie);
            movie->start();
            delete previous;
            return;
        }
        case RowSuccess:
            picture = ":pics/status_success";
            break;
        case RowFail:
            picture = ":pics/status_fail";
            break;
        default:
            return;
    }
    label->setPixmap(QPixmap(QString::fromLatin1(picture)));
    delete previous;
}

void MainWindow::toggleAllDrives() {
    bool allTicked = true;
    for (const DriveItem& item : std::as_const(items)) {
        if (item.checkBox->checkState() != Qt::Checked) {
            allTicked = false;
        }
    }
    for (const DriveItem& item : std::as_const(items)) {
        item.checkBox->setChecked(!allTicked);
    }
}

void MainWindow::showDriveResult(int row) {
    if (row < 0 || row >= items.size()) {
        return;
    }
    const DriveItem& item = items.at(row);
    QString title;
    // The message is read only once the final status has been seen (acquire).
    switch (item.status.load(std::memory_order_acquire)) {
        case RowSuccess:
            title = QStringLiteral("Upgrade process was successful.");
            break;
        case RowFail:
            title = QStringLiteral("Upgrade process has failed.");
            break;
        default:
            return;
    }
    Dialogs().information(this, title, item.message, QMessageBox::Ok, QMessageBox::NoButton);
}

void MainWindow::on_tableWidget_cellClicked(int row, int column) {
    if (column == 1) {
        showDriveResult(row);
    }
}

void MainWindow::Header_Clicked(int index) {
    if (index == 0) {
        toggleAllDrives();
    }
}
