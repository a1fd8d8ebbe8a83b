// The preview's pages: drawn only while in view, at the zoom chosen, gone to by number.
#include "print/PreviewPages.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace kolmaro;

namespace {

// A4 in tenths of a millimetre.
constexpr double kUnitsPerInch = 254;
const QSizeF kA4(2100, 2970);

class PreviewPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(500, 400);
        view.SetPages(2000, kA4, kUnitsPerInch, [this](QPainter& p, int page) {
            drawn.push_back(page);
            // The top left quarter of the paper in black.
            p.fillRect(QRectF(0, 0, kA4.width() / 2, kA4.height() / 2), Qt::black);
        });
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // Paints the whole view now and returns the pages drawn for it.
    std::set<int> Paint() {
        drawn.clear();
        image = view.viewport()->grab().toImage();
        return {drawn.begin(), drawn.end()};
    }

    // Where the paper shows in the last painting: the pixels in white or black.
    QRect Paper() const {
        QRect paper;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                if (c == qRgb(255, 255, 255) || c == qRgb(0, 0, 0))
                    paper |= QRect(x, y, 1, 1);
            }
        return paper;
    }

    PreviewPages view;
    std::vector<int> drawn;
    QImage image;
};

} // namespace

TEST_F(PreviewPagesTest, OnlyThePagesInViewAreDrawn) {
    EXPECT_EQ(view.Zoom(), PreviewPages::ZoomMode::FitInView);
    EXPECT_EQ(view.CurrentPage(), 1);
    EXPECT_EQ(std::set<int>(drawn.begin(), drawn.end()), std::set<int>{1}) << "shown first";
    Paint();
    // The whole page fits, upright, and the drawing lands on it as on the paper.
    const QRect paper = Paper();
    EXPECT_LE(paper.height(), view.viewport()->height());
    EXPECT_NEAR(paper.width() * kA4.height() / kA4.width(), paper.height(), 2.0);
    const QPoint quarter(paper.width() / 4, paper.height() / 4);
    EXPECT_EQ(image.pixel(paper.topLeft() + quarter), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(paper.bottomRight() - quarter), qRgb(255, 255, 255));

    view.SetCurrentPage(1500);
    EXPECT_EQ(view.CurrentPage(), 1500);
    EXPECT_EQ(Paint(), std::set<int>{1500});
    view.SetCurrentPage(5000);
    EXPECT_EQ(view.CurrentPage(), 2000) << "kept within the pages there are";
    EXPECT_EQ(Paint(), std::set<int>{2000});
}

TEST_F(PreviewPagesTest, DrawnPagesAreKeptWithinBoundsOnly) {
    view.SetCurrentPage(5);
    Paint();
    view.SetCurrentPage(6);
    Paint();
    view.SetCurrentPage(5);
    EXPECT_EQ(Paint(), std::set<int>{}) << "a page just seen comes from the cache";
    // Paging through many pages drops the early ones rather than keeping them all.
    for (int page = 7; page <= 600; ++page) {
        view.SetCurrentPage(page);
        Paint();
    }
    view.SetCurrentPage(5);
    EXPECT_EQ(Paint(), std::set<int>{5});
}

TEST_F(PreviewPagesTest, ZoomModesAndSteps) {
    const double fitPage = view.ZoomFactor();
    view.SetZoomMode(PreviewPages::ZoomMode::FitToWidth);
    EXPECT_GT(view.ZoomFactor(), fitPage);
    Paint();
    // The page spans the view but for the margins around it.
    EXPECT_NEAR(Paper().width(), view.viewport()->width() - 20, 2);

    const double width = view.ZoomFactor();
    QSignalSpy zoomed(&view, &PreviewPages::ZoomChanged);
    view.ZoomIn();
    EXPECT_EQ(view.Zoom(), PreviewPages::ZoomMode::Custom);
    EXPECT_DOUBLE_EQ(view.ZoomFactor(), width * PreviewPages::kZoomStep);
    view.ZoomOut();
    EXPECT_DOUBLE_EQ(view.ZoomFactor(), width);
    EXPECT_EQ(zoomed.count(), 2);

    // Far in, only the pieces of the page in view are drawn, each once.
    view.SetCurrentPage(3);
    view.SetZoomFactor(100);
    EXPECT_DOUBLE_EQ(view.ZoomFactor(), PreviewPages::kMaxZoom);
    Paint();
    EXPECT_LE(drawn.size(), 4u);
    EXPECT_EQ(std::set<int>(drawn.begin(), drawn.end()), std::set<int>{3});
    view.SetZoomFactor(0);
    EXPECT_DOUBLE_EQ(view.ZoomFactor(), PreviewPages::kMinZoom);
}

TEST_F(PreviewPagesTest, TheCurrentPageFollowsScrollingAndOutlastsTheZoom) {
    view.SetZoomMode(PreviewPages::ZoomMode::FitToWidth);
    view.SetCurrentPage(10);
    QSignalSpy changed(&view, &PreviewPages::CurrentPageChanged);
    QScrollBar* bar = view.verticalScrollBar();
    // Three quarters of a page further down, the next page fills most of the view.
    const int pageHeight =
        qRound(kA4.height() / kUnitsPerInch * view.logicalDpiY() * view.ZoomFactor());
    ASSERT_GT(pageHeight, view.viewport()->height());
    bar->setValue(bar->value() + pageHeight * 3 / 4);
    EXPECT_EQ(view.CurrentPage(), 11);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.front().front().toInt(), 11);

    view.SetCurrentPage(42);
    view.SetZoomMode(PreviewPages::ZoomMode::FitInView);
    EXPECT_EQ(view.CurrentPage(), 42);
    EXPECT_EQ(Paint(), std::set<int>{42});
}
