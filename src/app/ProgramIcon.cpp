#include "app/ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kolmaro {

QImage ProgramImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);

    // A navy tile, the grid's selection colour.
    QPainterPath tile;
    tile.addRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    p.fillPath(tile, QColor(0, 0, 128));

    // A white sheet with a grey header row and three data rows.
    const QRectF sheet(12, 14, 40, 36);
    p.fillRect(sheet, Qt::white);
    p.fillRect(QRectF(12, 14, 40, 9), QColor(192, 192, 192));
    p.setPen(QPen(QColor(0, 0, 128), 1.6));
    for (double y : {23.0, 32.0, 41.0})
        p.drawLine(QPointF(12, y), QPointF(52, y));
    p.drawLine(QPointF(25, 14), QPointF(25, 50));
    p.setPen(QPen(QColor(0, 0, 128), 2));
    p.drawRect(sheet);
    return image;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(QPixmap::fromImage(ProgramImage(size)));
    return icon;
}

} // namespace kolmaro
