#include "table/view/DialogTitle.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include <algorithm>

namespace kolmaro {

namespace {

// Title bars draw 12 to 13 pixel bold text; the window icon and the close, minimise and maximise
// buttons take about 20 pixels each, and the frame's edges and gaps the rest.
constexpr int kTitlePixels = 13;
constexpr int kIconAndButtons = 4 * 20 + 20;

} // namespace

int TitleBarWidth(const QString& title) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    if (QFontInfo(font).pixelSize() < kTitlePixels)
        font.setPixelSize(kTitlePixels);
    return QFontMetrics(font).horizontalAdvance(title) + kIconAndButtons;
}

void MakeRoomForTitle(QWidget& window) {
    window.setMinimumWidth(std::max(window.minimumWidth(), TitleBarWidth(window.windowTitle())));
}

void MakeRoomForTitle(QMessageBox& box) {
    // The box fixes its size from its layout's when shown: a fixed-width strip under the texts
    // and buttons makes the layout as wide as the title needs.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    const int margins = grid->contentsMargins().left() + grid->contentsMargins().right();
    grid->addItem(new QSpacerItem(TitleBarWidth(box.windowTitle()) - margins, 0, QSizePolicy::Fixed,
                                  QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace kolmaro
