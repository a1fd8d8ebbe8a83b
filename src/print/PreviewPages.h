#pragma once
#include <QAbstractScrollArea>
#include <QCache>
#include <QImage>
#include <QSizeF>

#include <functional>

class QPainter;

namespace kolmaro {

// Pages one below the other on a grey ground, each drawn only while some of it is in view, at a
// zoom that fits a page into the view, fits its width, or is chosen. Drawn pieces are kept in a
// cache of bounded size, so memory follows the size of the view, not the number of pages.
class PreviewPages : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Draws page `page` (from 1) on white paper with `painter`, whose units are those of the
    // paper size given to SetPages, with the origin at the paper's top left corner.
    using PageDrawer = std::function<void(QPainter& painter, int page)>;
    enum class ZoomMode { FitInView, FitToWidth, Custom };

    explicit PreviewPages(QWidget* parent = nullptr);

    // Shows `count` pages of `paper` size, in units of which `unitsPerInch` make an inch, from
    // the first; forgets whatever was drawn before.
    void SetPages(int count, QSizeF paper, double unitsPerInch, PageDrawer draw);

    int PageCount() const { return count_; }
    // The page that fills most of the view, or the one last gone to.
    int CurrentPage() const { return current_; }
    // Brings a page (kept within the pages there are) to the top of the view.
    void SetCurrentPage(int page);

    ZoomMode Zoom() const { return mode_; }
    void SetZoomMode(ZoomMode mode);
    // The zoom in use: at 1 the paper has its own size on the screen.
    double ZoomFactor() const { return factor_; }
    // Zooms to `factor` (kept within kMinZoom .. kMaxZoom), in the Custom mode.
    void SetZoomFactor(double factor);
    void ZoomIn() { SetZoomFactor(factor_ * kZoomStep); }
    void ZoomOut() { SetZoomFactor(factor_ / kZoomStep); }

    static constexpr double kMinZoom = 0.1;
    static constexpr double kMaxZoom = 8.0;
    static constexpr double kZoomStep = 1.25;
    // Bytes of drawn pieces kept for pages that come back into view.
    static constexpr int kCacheBytes = 32 << 20;

signals:
    void CurrentPageChanged(int page);
    void ZoomChanged(double factor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Size of a page on the screen at a zoom, in device-independent pixels.
    QSize PageSizeAt(double factor) const;
    double FitFactor() const;
    // Recomputes the page size and scroll ranges after the zoom or the view changed, keeping
    // the current page in view.
    void Relayout();
    // Top left corner of a page (from 1) in the view.
    QPoint PageOrigin(int page) const;
    int PageAt(int y) const;
    void FollowScrolling();
    void PaintPage(QPainter& painter, int page, const QRect& exposed);
    // The piece of a page at tile (tx, ty), drawn now when it is not in the cache.
    QImage Tile(int page, int tx, int ty);

    int count_ = 0;
    QSizeF paper_;
    double unitsPerInch_ = 72;
    PageDrawer draw_;
    ZoomMode mode_ = ZoomMode::FitInView;
    double factor_ = 1.0;
    QSize page_; // on the screen
    double pixelRatio_ = 1.0;
    int current_ = 1;
    bool scrollingToPage_ = false;
    // Tiles of the current page size, by page and position; costs in kilobytes.
    QCache<quint64, QImage> tiles_;
};

} // namespace kolmaro
