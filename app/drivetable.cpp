// The drive table's slots: the result box behind the status column and the select-all header.
#include "mainwindow.h"

void MainWindow::on_tableWidget_cellClicked(int row, int column) {
    Q_UNUSED(row);
    Q_UNUSED(column);
}

void MainWindow::Header_Clicked(int index) {
    Q_UNUSED(index);
}
