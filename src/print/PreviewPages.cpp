#include "print/PreviewPages.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QtMath>

#include <algorithm>
#include <climits>

namespace kolmaro {

namespace {

// Pixels between the pages and around them.
constexpr int kGap = 10;
constexpr int kShadow = 3;
// Side of a drawn piece of a page, in device pixels: a page at a size that fits the view is one
// or a few pieces, a page zoomed far in is drawn only where it shows.
constexpr int kTileSize = 1024;

quint64 TileKey(int page, int tx, int ty) {
    return (static_cast<quint64>(page) << 32) | (static_cast<quint64>(ty) << 16) |
           static_cast<quint64>(tx);
}

} // namespace

PreviewPages::PreviewPages(QWidget* parent)
    : QAbstractScrollArea(parent), tiles_(kCacheBytes / 1024) {
    setFocusPolicy(Qt::StrongFocus);
}

void PreviewPages::SetPages(int count, QSizeF paper, double unitsPerInch, PageDrawer draw) {
    count_ = std::max(0, count);
    paper_ = paper;
    unitsPerInch_ = unitsPerInch > 0 ? unitsPerInch : 72;
    draw_ = std::move(draw);
    tiles_.clear();
    page_ = QSize();
    current_ = 1;
    verticalScrollBar()->setValue(0);
    Relayout();
}

QSize PreviewPages::PageSizeAt(double factor) const {
    const double w = paper_.width() / unitsPerInch_ * logicalDpiX() * factor;
    const double h = paper_.height() / unitsPerInch_ * logicalDpiY() * factor;
    return {std::max(1, qRound(w)), std::max(1, qRound(h))};
}

double PreviewPages::FitFactor() const {
    const QSize one = PageSizeAt(1.0);
    const QSize full = maximumViewportSize();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    double factor = 1.0;
    // Without the vertical scroll bar when the pages then fit, else with it.
    for (const int withBar : {0, 1}) {
        const double width = std::max(1, full.width() - withBar * bar - 2 * kGap);
        const double height = std::max(1, full.height() - 2 * kGap);
        factor = width / one.width();
        if (mode_ == ZoomMode::FitInView)
            factor = std::min(factor, height / one.height());
        const double content = count_ * (one.height() * factor + kGap) + kGap;
        if (withBar == 0 && content <= full.height())
            break;
    }
    return std::clamp(factor, kMinZoom, kMaxZoom);
}

void PreviewPages::Relayout() {
    const double oldFactor = factor_;
    if (mode_ != ZoomMode::Custom)
        factor_ = FitFactor();
    // Where the view stands within the current page, kept across the change.
    const int oldStride = page_.height() + kGap;
    const double within =
        page_.isValid()
            ? (verticalScrollBar()->value() - static_cast<double>(current_ - 1) * oldStride) /
                  oldStride
            : 0.0;
    const QSize size = PageSizeAt(factor_);
    const double ratio = devicePixelRatioF();
    if (size != page_ || ratio != pixelRatio_) {
        page_ = size;
        pixelRatio_ = ratio;
        tiles_.clear();
    }
    const QSize view = viewport()->size();
    const int stride = page_.height() + kGap;
    const long long contentHeight = static_cast<long long>(count_) * stride + kGap;
    scrollingToPage_ = true;
    horizontalScrollBar()->setRange(0, std::max(0, page_.width() + 2 * kGap - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(
        0, static_cast<int>(std::clamp(contentHeight - view.height(), 0LL, 1LL * INT_MAX)));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(std::max(20, page_.height() / 20));
    verticalScrollBar()->setValue(
        static_cast<int>(std::clamp((current_ - 1 + within) * stride, 0.0, 1.0 * INT_MAX)));
    scrollingToPage_ = false;
    viewport()->update();
    if (factor_ != oldFactor)
        emit ZoomChanged(factor_);
}

void PreviewPages::SetCurrentPage(int page) {
    page = std::clamp(page, 1, std::max(1, count_));
    scrollingToPage_ = true;
    verticalScrollBar()->setValue(static_cast<int>(
        std::min(static_cast<long long>(page - 1) * (page_.height() + kGap), 1LL * INT_MAX)));
    scrollingToPage_ = false;
    if (page != current_) {
        current_ = page;
        emit CurrentPageChanged(page);
    }
}

void PreviewPages::SetZoomMode(ZoomMode mode) {
    const double before = factor_;
    mode_ = mode;
    Relayout();
    // The mode is news even when the zoom stays.
    if (factor_ == before)
        emit ZoomChanged(factor_);
}

void PreviewPages::SetZoomFactor(double factor) {
    mode_ = ZoomMode::Custom;
    factor_ = std::clamp(factor, kMinZoom, kMaxZoom);
    Relayout();
    emit ZoomChanged(factor_);
}

QPoint PreviewPages::PageOrigin(int page) const {
    const int view = viewport()->width();
    const int x = page_.width() + 2 * kGap <= view ? (view - page_.width()) / 2
                                                   : kGap - horizontalScrollBar()->value();
    const long long y = kGap + static_cast<long long>(page - 1) * (page_.height() + kGap) -
                        verticalScrollBar()->value();
    return {x, static_cast<int>(std::clamp(y, 1LL * INT_MIN / 2, 1LL * INT_MAX / 2))};
}

int PreviewPages::PageAt(int y) const {
    const long long content = static_cast<long long>(y) + verticalScrollBar()->value() - kGap;
    const long long stride = page_.height() + kGap;
    const long long index = content < 0 ? 0 : content / stride;
    return static_cast<int>(std::clamp(index + 1, 1LL, std::max(1LL, 1LL * count_)));
}

void PreviewPages::FollowScrolling() {
    if (count_ == 0)
        return;
    const int height = viewport()->height();
    int best = current_;
    int bestShown = -1;
    for (int p = PageAt(0), last = PageAt(height - 1); p <= last; ++p) {
        const int top = PageOrigin(p).y();
        const int shown = std::min(top + page_.height(), height) - std::max(top, 0);
        if (shown > bestShown) {
            best = p;
            bestShown = shown;
        }
    }
    if (best != current_) {
        current_ = best;
        emit CurrentPageChanged(best);
    }
}

void PreviewPages::scrollContentsBy(int dx, int dy) {
    viewport()->scroll(dx, dy);
    if (!scrollingToPage_)
        FollowScrolling();
}

void PreviewPages::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    Relayout();
}

void PreviewPages::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    painter.fillRect(exposed, palette().color(QPalette::Dark));
    if (count_ == 0 || !draw_)
        return;
    for (int p = PageAt(exposed.top()), last = PageAt(exposed.bottom()); p <= last; ++p)
        PaintPage(painter, p, exposed);
}

void PreviewPages::PaintPage(QPainter& painter, int page, const QRect& exposed) {
    const QRect rect(PageOrigin(page), page_);
    painter.fillRect(rect.translated(kShadow, kShadow), palette().color(QPalette::Shadow));
    const QRect shown = rect.intersected(exposed);
    if (shown.isEmpty())
        return;
    // What shows of the page, in its device pixels, and the tiles over that.
    const double r = pixelRatio_;
    const int left = static_cast<int>((shown.left() - rect.left()) * r);
    const int top = static_cast<int>((shown.top() - rect.top()) * r);
    const int right = qCeil((shown.right() + 1 - rect.left()) * r) - 1;
    const int bottom = qCeil((shown.bottom() + 1 - rect.top()) * r) - 1;
    for (int ty = top / kTileSize; ty <= bottom / kTileSize; ++ty)
        for (int tx = left / kTileSize; tx <= right / kTileSize; ++tx) {
            const QImage tile = Tile(page, tx, ty);
            painter.drawImage(
                QPointF(rect.left() + tx * kTileSize / r, rect.top() + ty * kTileSize / r), tile);
        }
}

QImage PreviewPages::Tile(int page, int tx, int ty) {
    const quint64 key = TileKey(page, tx, ty);
    if (const QImage* cached = tiles_.object(key))
        return *cached;
    const int pageWidth = qCeil(page_.width() * pixelRatio_);
    const int pageHeight = qCeil(page_.height() * pixelRatio_);
    const int x = tx * kTileSize;
    const int y = ty * kTileSize;
    QImage image(std::max(1, std::min(kTileSize, pageWidth - x)),
                 std::max(1, std::min(kTileSize, pageHeight - y)), QImage::Format_RGB32);
    image.fill(Qt::white);
    // Fonts given in points take their size from the resolution of the painter's units.
    const int dotsPerMeter = qRound(unitsPerInch_ / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                               QPainter::SmoothPixmapTransform);
        painter.translate(-x, -y);
        painter.scale(pageWidth / paper_.width(), pageHeight / paper_.height());
        draw_(painter, page);
    }
    image.setDevicePixelRatio(pixelRatio_);
    tiles_.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    return image;
}

} // namespace kolmaro
