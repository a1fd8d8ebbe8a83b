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

// Makes `found` current, or says that nothing was found.
void Show(TReportGrid& grid, const FoundCell& found, QWidget* parent) {
    if (found.col < 0 || found.row < 0)
        TextNotFound(parent);
    else
        GoTo(grid, found);
}

} // namespace

void FindFirst1Click(TReportGrid& grid, QWidget* parent) {
    Tfinddlg dialog(parent);
    dialog.OnEnter = [&grid, &dialog](FindStep step) {
        ReportFinder& finder = grid.Finder();
        Show(grid,
             step == FindStep::First
                 ? finder.SearchFirstCell(grid.Table(), dialog.Text(), dialog.Options())
                 : finder.SearchNextCell(grid.Table()),
             &dialog);
    };
    if (dialog.exec() != QDialog::Accepted)
        return;
    Show(grid, grid.Finder().SearchFirstCell(grid.Table(), dialog.Text(), dialog.Options()),
         parent);
}

void FindNext1Click(TReportGrid& grid, QWidget* parent) {
    Show(grid, grid.Finder().SearchNextCell(grid.Table()), parent);
}

} // namespace kolmaro
