// The main window's layout at the sizes it takes, from its designed size to a large screen
// maximised: controls whose height the platform fixes keep it, frames never overlap and hold
// their controls, and the grid takes the rest.
#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/UKolmaro.h"
#include "sample/SampleDirectory.h"
#include "table/view/GridPainting.h"
#include "table/view/TReportGrid.h"
#include "widgets/TFormResizer.h"

using namespace kolmaro;

namespace {

// The program's font, as the program sets it at start, while the window lives.
struct ProgramFont {
    ProgramFont() : old(QApplication::font()) { QApplication::setFont(ReportGridFont()); }
    ~ProgramFont() { QApplication::setFont(old); }
    QFont old;
};

std::string Name(const QWidget* w) {
    const QString name = w->objectName();
    if (!name.isEmpty())
        return name.toStdString();
    if (const auto* box = qobject_cast<const QGroupBox*>(w))
        return box->title().toStdString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text().toStdString();
    return w->metaObject()->className();
}

// Group boxes and widgets that draw a frame (the grid); labels and plain panels draw none.
bool IsFrame(const QWidget* w) {
    if (qobject_cast<const QGroupBox*>(w))
        return true;
    const auto* frame = qobject_cast<const QFrame*>(w);
    return frame && frame->frameShape() != QFrame::NoFrame;
}

class MaximisedLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        controls = DesignedControls(&form);
        // Shown, the window has its designed outer size, whatever frame the window system adds.
        designed = {form.FMResize->RecordedWidth(), form.FMResize->RecordedHeight()};
        ASSERT_EQ(form.frameGeometry().size(), designed);
    }

    void ResizeOuter(QSize outer) {
        const QSize frame = form.frameGeometry().size() - form.size();
        form.resize(outer - frame);
        QApplication::processEvents();
    }

    // Everything a size must hold, each fault named with the size it showed at.
    void ExpectSoundLayout(const std::string& at) {
        ExpectPlatformHeights(at);
        ExpectFramesApart(at);
        ExpectChildrenInside(at);
        ExpectOverlaysOnTheirFrames(at);
        ExpectGridTakesTheRest(at);
    }

    void ExpectPlatformHeights(const std::string& at) {
        int checked = 0;
        for (const QWidget* w : controls) {
            if (!HasPlatformHeight(w) || !w->isVisibleTo(&form))
                continue;
            ++checked;
            EXPECT_EQ(w->height(), w->sizeHint().height()) << Name(w) << " at " << at;
        }
        // Two combo boxes, two spin boxes, the status line and seven radio buttons.
        EXPECT_EQ(checked, 12) << at;
        EXPECT_EQ(form.PasswordAttempts->height(), form.MinPasswordAge->height()) << at;
    }

    void ExpectFramesApart(const std::string& at) {
        for (size_t i = 0; i < controls.size(); ++i)
            for (size_t j = i + 1; j < controls.size(); ++j) {
                const QWidget* a = controls[i];
                const QWidget* b = controls[j];
                if (a->parentWidget() != b->parentWidget() || !IsFrame(a) || !IsFrame(b))
                    continue;
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << Name(a) << " and " << Name(b) << " at " << at;
            }
    }

    void ExpectChildrenInside(const std::string& at) {
        for (const QWidget* w : controls) {
            const QWidget* parent = w->parentWidget();
            if (parent == &form || !w->isVisibleTo(&form))
                continue;
            EXPECT_TRUE(parent->rect().contains(w->geometry()))
                << Name(w) << " leaves " << Name(parent) << " at " << at;
        }
    }

    // Controls drawn over a frame they are no children of sit on it and clear of its controls.
    void ExpectOverlaysOnTheirFrames(const std::string& at) {
        const std::pair<const QWidget*, const QWidget*> overlays[] = {
            {form.GroupList, form.GroupBox1},
            {form.PasswordAttempts, form.MoreOptions},
            {form.StaticText1, form.MoreOptions},
        };
        for (const auto& [overlay, frame] : overlays) {
            EXPECT_TRUE(frame->geometry().contains(overlay->geometry()))
                << Name(overlay) << " leaves " << Name(frame) << " at " << at;
            const QRect onFrame = overlay->geometry().translated(-frame->pos());
            for (const QObject* child : frame->children()) {
                const auto* w = qobject_cast<const QWidget*>(child);
                if (w && w->isVisibleTo(&form)) {
                    EXPECT_FALSE(onFrame.intersects(w->geometry()))
                        << Name(overlay) << " covers " << Name(w) << " at " << at;
                }
            }
        }
    }

    void ExpectGridTakesTheRest(const std::string& at) {
        const double heightRatio = form.frameGeometry().height() / double(designed.height());
        const QRect grid = form.StringGrid->geometry();
        const QRect below = form.QueryTypeBox->geometry();
        const QRect filter = form.MoreOptions->geometry();
        // As designed: 11 pixels above the frames below it, level with the filter box's sides.
        EXPECT_LT(grid.bottom(), below.top()) << at;
        EXPECT_LE(below.top() - grid.bottom() - 1, 11 * heightRatio + 1) << at;
        EXPECT_NEAR(grid.left(), filter.left(), 2) << at;
        EXPECT_NEAR(grid.right(), filter.right(), 2) << at;
        EXPECT_GE(grid.height(), 304 * heightRatio - 1) << at;
    }

    std::map<const QWidget*, QRect> Geometries() const {
        std::map<const QWidget*, QRect> all;
        for (const QWidget* w : controls)
            all[w] = w->geometry();
        return all;
    }

    ProgramFont font;
    SampleDirectory sample = SampleDirectory::BuiltIn();
    TKolmaroForm form{sample, RegionalSettings::UnitedStates(),
                      std::make_shared<MemoryKeyValueStore>()};
    std::vector<QWidget*> controls;
    QSize designed;
};

TEST_F(MaximisedLayoutTest, HoldsAtTheSizesAWindowTakes) {
    struct Case {
        const char* name;
        QSize outer;
    };
    const Case cases[] = {
        {"the designed size", designed},
        {"1024x768", {1024, 768}},
        {"1280x900 maximised", {1280, 900}},
        {"1366x768, wider than tall", {1366, 768}},
        {"800x1000, taller than wide", {800, 1000}},
        {"1920x1200 maximised", {1920, 1200}},
        {"shrunk back to the designed size", designed},
    };
    ResizeOuter(designed);
    const auto atDesignedSize = Geometries();
    for (const Case& c : cases) {
        ResizeOuter(c.outer);
        ASSERT_EQ(form.frameGeometry().size(), c.outer) << c.name;
        ExpectSoundLayout(c.name);
    }
    // Back at the designed size no rounding of the larger sizes remains.
    for (const auto& [w, rect] : Geometries())
        EXPECT_EQ(rect, atDesignedSize.at(w)) << Name(w);
}

TEST_F(MaximisedLayoutTest, FramesStayApartAtEverySizeUpToALargeScreen) {
    // Every width and height from the designed size to 1920x1200, in steps that meet each
    // rounding of the frames' edges more than once.
    for (int width = designed.width(); width <= 1920; width += 7) {
        const int height = designed.height() + (width - designed.width()) *
                                                   (1200 - designed.height()) /
                                                   (1920 - designed.width());
        ResizeOuter({width, height});
        const std::string at = std::to_string(width) + "x" + std::to_string(height);
        ExpectFramesApart(at);
        ExpectChildrenInside(at);
        ExpectOverlaysOnTheirFrames(at);
    }
}

} // namespace
