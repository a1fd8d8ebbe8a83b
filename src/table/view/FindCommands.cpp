#include "table/view/FindCommands.h"

#include "table/view/DialogTitle.h"
#include "table/view/TReportGrid.h"
#include "table/view/finddlg.h"

#include <QMessageBox>

namespace kolmaro {

namespace {

void TextNotFound(QWidget* parent) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"),
                    QStringLiteral("Text not found"), QMessageBox::Ok, parent);
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint); // a dialog frame: title and close button
    MakeRoomForTitle(box);
    box.exec();
}

void GoTo(TReportGrid& grid, const FoundCell& cell) {
    ReportTable& t = grid.Table();
    // The column first, then the row, as two ordinary moves of the current cell.
    t.SetCurrentCell(cell.col, t.CurrentRow());
    t.SetCurrentCell(cell.col, cell.row);
    grid.scrollTo(grid.currentIndex());
}

} // namespace

void FindFirst1Click(TReportGrid& grid, QWidget* parent) {
    Tfinddlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const FoundCell found =
        grid.Finder().SearchFirstCell(grid.Table(), dialog.Text(), dialog.Options());
    if (found.col < 0)
        TextNotFound(parent);
    else
        GoTo(grid, found);
}

void FindNext1Click(TReportGrid& grid, QWidget* parent) {
    const FoundCell found = grid.Finder().SearchNextCell(grid.Table());
    if (found.col < 0 || found.row < 0)
        TextNotFound(parent);
    else
        GoTo(grid, found);
}

} // namespace kolmaro
