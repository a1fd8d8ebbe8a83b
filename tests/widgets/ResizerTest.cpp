#include "widgets/ResizeArithmetic.h"
#include "widgets/TFormResizer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace kolmaro;

namespace kolmaro {
// How test failures show bounds: left/top width x height.
void PrintTo(const ControlBounds& b, std::ostream* os) {
    *os << b.left << '/' << b.top << ' ' << b.width << 'x' << b.height;
}
} // namespace kolmaro

namespace {

template <class W> W* Place(W* w, int left, int top, int width, int height) {
    w->setGeometry(left, top, width, height);
    return w;
}

ControlBounds BoundsOf(const QWidget* w) {
    return {w->x(), w->y(), w->width(), w->height()};
}

// A window laid out like the main window's lower half, whose resize handler runs the resizer.
class DesignedWindow : public QWidget {
public:
    DesignedWindow() {
        resizer = new TFormResizer(this);
        resizer->SetEnforceMinSize(true);
        resize(672, 583);
        panel = Place(new QWidget(this), 8, 0, 649, 505);
        list = Place(new QListWidget(panel), 15, 13, 618, 304);
        box = Place(new QGroupBox(QStringLiteral("Target"), panel), 205, 328, 427, 81);
        label = new QLabel(QStringLiteral("Enter the Domain to Query ->"), box);
        label->adjustSize();
        label->move(8, 20);
        combo = Place(new QComboBox(box), 150, 16, 257, 21);
        combo->setEditable(true);
        status = Place(new QLineEdit(this), 8, 512, 649, 21);
        filled = Place(new QWidget(this), 8, 540, 101, 31);
        (new QVBoxLayout(filled))->addWidget(inner = new QLineEdit);
        resizer->RecordLayout();
    }

    // Resizes so that the outer size, frame included, is `outer`.
    void ResizeOuter(int width, int height) {
        const QSize frame = OuterSize(this) - size();
        resize(width - frame.width(), height - frame.height());
    }

    TFormResizer* resizer;
    QWidget* panel;
    QListWidget* list;
    QGroupBox* box;
    QLabel* label;
    QComboBox* combo;
    QLineEdit* status;
    QWidget* filled;
    QLineEdit* inner;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        resizer->ApplyResize();
    }
};

class ShownWindow : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& r : w.resizer->Records())
            recorded[r->Control()] = r->Recorded;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        frame = OuterSize(&w) - w.size();
    }

    // The recorded bounds; a control of its own height is centred on them.
    void ExpectAllAtRecordedBounds() {
        for (const auto& [control, bounds] : recorded) {
            if (IsPlacedByLayout(control))
                continue;
            const ControlBounds expected = HasPlatformHeight(control)
                                               ? CentredOnSlot(bounds, control->sizeHint().height())
                                               : bounds;
            EXPECT_EQ(BoundsOf(control), expected) << control->metaObject()->className();
        }
    }

    DesignedWindow w;
    std::map<QWidget*, ControlBounds> recorded;
    QSize frame;
};

} // namespace

TEST(ResizeArithmetic, RoundsHalvesToTheEvenNeighbour) {
    const std::pair<double, int> cases[] = {{0.5, 0},    {1.5, 2},    {2.5, 2},     {3.5, 4},
                                            {2.4999, 2}, {2.5001, 3}, {-0.5, 0},    {-1.5, -2},
                                            {-2.5, -2},  {-2.6, -3},  {973.5, 974}, {7.0, 7}};
    for (const auto& [value, rounded] : cases)
        EXPECT_EQ(RoundHalfEven(value), rounded) << value;
}

TEST(ResizeArithmetic, BoundsScaleByTheRatiosOrReturnExactlyAtTheRecordedSize) {
    const ControlBounds recorded{15, 13, 618, 304};
    const ControlBounds current{1, 2, 3, 4};
    const ResizeFlags all;
    const ResizeFlags label{true, true, false, true};
    struct Case {
        const char* name;
        ResizeFlags flags;
        double widthRatio, heightRatio, newWidth, newHeight;
        ControlBounds expected;
    };
    const Case cases[] = {
        {"wider by half", all, 1.5, 1.0, 1008, 583, {22, 13, 927, 304}},
        {"twice the size", all, 2.0, 2.0, 1344, 1166, {30, 26, 1236, 608}},
        {"a label keeps its width", label, 2.0, 2.0, 1344, 1166, {30, 26, 3, 608}},
        {"only the top follows", {false, true, false, false}, 2.0, 2.0, 1344, 1166, {1, 26, 3, 4}},
        // Rounded to the recorded size: recorded bounds, whatever the ratios say.
        {"back at the recorded size", all, 1.01, 0.99, 672.4, 582.6, recorded},
        {"recorded size, label", label, 1.01, 0.99, 672.4, 582.6, {15, 13, 3, 304}},
        {"only the width recorded", all, 1.0, 1.01, 672, 588.83, {15, 13, 618, 307}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RescaledBounds(current, recorded, c.flags, 672, 583, c.widthRatio, c.heightRatio,
                                 c.newWidth, c.newHeight),
                  c.expected)
            << c.name;
}

TEST(ResizeArithmetic, AControlOfItsOwnHeightIsCentredOnItsSlot) {
    struct Case {
        const char* name;
        ControlBounds slot;
        int height;
        ControlBounds expected;
    };
    const Case cases[] = {
        {"as tall as the slot", {150, 16, 257, 22}, 22, {150, 16, 257, 22}},
        {"an even pixel count to spare", {150, 24, 257, 32}, 22, {150, 29, 257, 22}},
        {"an odd pixel goes below", {150, 24, 257, 33}, 22, {150, 29, 257, 22}},
        {"taller than the slot by one", {150, 16, 257, 21}, 22, {150, 15, 257, 22}},
        {"taller than the slot by three", {150, 16, 257, 21}, 24, {150, 14, 257, 24}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CentredOnSlot(c.slot, c.height), c.expected) << c.name;
}

TEST(FormResizer, ControlsWhoseHeightThePlatformFixesKeepIt) {
    QWidget form;
    struct Case {
        QWidget* control;
        bool ownHeight;
    };
    const Case cases[] = {
        {new QComboBox(&form), true},      {new QSpinBox(&form), true},
        {new QDoubleSpinBox(&form), true}, {new QLineEdit(&form), true},
        {new QPushButton(&form), true},    {new QCheckBox(&form), true},
        {new QRadioButton(&form), true},   {new QLabel(&form), false},
        {new QGroupBox(&form), false},     {new QListWidget(&form), false},
        {new QWidget(&form), false},
    };
    for (const Case& c : cases) {
        const TSingleResizer record(c.control, &form);
        EXPECT_EQ(record.OwnHeight, c.ownHeight) << c.control->metaObject()->className();
    }
}

TEST(FormResizer, RefusesToBeBuiltWithoutOwnerOrControl) {
    QWidget form;
    QObject notAWidget;
    const auto message = [](auto&& build) -> std::string {
        try {
            build();
        } catch (const EResizerException& e) {
            return e.what();
        }
        return "nothing thrown";
    };
    EXPECT_EQ(message([] { TFormResizer r(nullptr); }), "TFormResizer created without an owner");
    EXPECT_EQ(message([&] { TFormResizer r(&notAWidget); }),
              "TFormResizer owner must be a panel or form");
    EXPECT_EQ(message([&] { TSingleResizer r(nullptr, &form); }),
              "TSingleResizer created without a component link");
    EXPECT_EQ(message([&] { TSingleResizer r(&form, nullptr); }),
              "TSingleResizer created without a parent form link");
    EXPECT_TRUE(notAWidget.children().isEmpty());
}

TEST(FormResizer, RecordsTheDesignedControlsOnceParentsFirst) {
    DesignedWindow w;
    std::vector<QWidget*> controls;
    for (const auto& r : w.resizer->Records())
        controls.push_back(r->Control());
    // Not the list's scroll bars, nor the combo box's edit field.
    const std::vector<QWidget*> expected{w.panel, w.list,   w.box,    w.label,
                                         w.combo, w.status, w.filled, w.inner};
    EXPECT_EQ(controls, expected);
    EXPECT_EQ(w.resizer->RecordedWidth(), 672);
    EXPECT_EQ(w.resizer->RecordedHeight(), 583);
    for (const auto& r : w.resizer->Records())
        EXPECT_EQ(r->Resize.width, r->Control() != w.label);

    Place(new QLineEdit(&w), 1, 1, 10, 10);
    w.resizer->RecordLayout();
    EXPECT_EQ(w.resizer->Records().size(), expected.size());
}

TEST_F(ShownWindow, TheFrameTheWindowSystemAddsAfterRecordingIsNoResize) {
    // Recorded before the window had a frame; at its designed size every control is as designed.
    w.resize(700, 600);
    w.resize(672, 583);
    ExpectAllAtRecordedBounds();
    EXPECT_EQ(w.resizer->RecordedWidth(), 672 + frame.width());
    EXPECT_EQ(w.resizer->RecordedHeight(), 583 + frame.height());
}

TEST_F(ShownWindow, HalfAgainAsWideScalesLeftsAndWidthsOnly) {
    const int outerWidth = 672 + frame.width();
    ASSERT_EQ(outerWidth % 2, 0);
    QSignalSpy posts(w.resizer, &TFormResizer::OnPostResize);
    w.ResizeOuter(outerWidth * 3 / 2, 583 + frame.height());
    EXPECT_EQ(BoundsOf(w.panel), (ControlBounds{12, 0, 974, 505}));
    EXPECT_EQ(BoundsOf(w.list), (ControlBounds{22, 13, 927, 304}));
    EXPECT_EQ(BoundsOf(w.box), (ControlBounds{308, 328, 640, 81}));
    EXPECT_EQ(BoundsOf(w.combo), CentredOnSlot({225, 16, 386, 21}, w.combo->sizeHint().height()));
    EXPECT_EQ(BoundsOf(w.status), CentredOnSlot({12, 512, 974, 21}, w.status->sizeHint().height()));
    const ControlBounds label = recorded[w.label];
    EXPECT_EQ(BoundsOf(w.label), (ControlBounds{12, label.top, label.width, label.height}));
    // One notice per record, with the ratios used.
    ASSERT_EQ(posts.size(), static_cast<qsizetype>(w.resizer->Records().size()));
    EXPECT_EQ(posts[1][1].value<QWidget*>(), w.list);
    EXPECT_DOUBLE_EQ(posts[1][2].toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(posts[1][3].toDouble(), 1.0);
}

TEST_F(ShownWindow, TwiceAsTallStretchesFramesButNotControlsOfTheirOwnHeight) {
    const int outerHeight = 583 + frame.height();
    w.ResizeOuter(672 + frame.width(), outerHeight * 2);
    const double ratio = 2.0 * outerHeight / w.resizer->RecordedHeight();
    ASSERT_DOUBLE_EQ(ratio, 2.0);
    EXPECT_EQ(BoundsOf(w.list), (ControlBounds{15, 26, 618, 608}));
    EXPECT_EQ(BoundsOf(w.box), (ControlBounds{205, 656, 427, 162}));
    const ControlBounds label = recorded[w.label];
    EXPECT_EQ(w.label->height(), 2 * label.height);
    // Moved and centred on where they would have stretched to, but as tall as ever.
    const int comboHeight = w.combo->sizeHint().height();
    EXPECT_EQ(BoundsOf(w.combo),
              (ControlBounds{150, 32 + (42 - comboHeight) / 2, 257, comboHeight}));
    EXPECT_EQ(w.status->height(), w.status->sizeHint().height());
    EXPECT_TRUE(w.box->rect().contains(w.combo->geometry()));
}

TEST_F(ShownWindow, BackAtTheDesignedSizeNoRoundingDriftRemains) {
    for (const QSize size : {QSize(701, 613), QSize(1003, 777), QSize(689, 601)})
        w.resize(size);
    EXPECT_NE(BoundsOf(w.list), recorded[w.list]);
    w.resize(672, 583);
    ExpectAllAtRecordedBounds();
}

TEST_F(ShownWindow, TheWindowSnapsBackToItsDesignedSizeInEachDirectionTooSmall) {
    struct Case {
        QSize asked;
        QSize result;
    };
    const Case cases[] = {{{500, 400}, {672, 583}},
                          {{500, 700}, {672, 700}},
                          {{900, 300}, {900, 583}},
                          {{671, 583}, {672, 583}}};
    for (const Case& c : cases) {
        w.resize(c.asked);
        EXPECT_EQ(w.size(), c.result) << c.asked.width() << 'x' << c.asked.height();
        EXPECT_GE(w.list->width(), 618);
        EXPECT_GE(w.list->height(), 304);
    }
    w.resize(400, 300);
    ExpectAllAtRecordedBounds();
}

TEST_F(ShownWindow, AControlPlacedByALayoutIsLeftToIt) {
    const ControlBounds before = BoundsOf(w.inner);
    for (const auto& r : w.resizer->Records())
        if (r->Control() == w.inner)
            r->ResizeControl(2, 2, 2 * w.resizer->RecordedWidth(), 2 * w.resizer->RecordedHeight());
    EXPECT_EQ(BoundsOf(w.inner), before);
    EXPECT_TRUE(IsPlacedByLayout(w.inner));
    EXPECT_FALSE(IsPlacedByLayout(w.filled));
}

TEST_F(ShownWindow, ADestroyedControlIsSkipped) {
    delete w.combo;
    w.combo = nullptr;
    w.resize(1344 - frame.width(), 583);
    int cleared = 0;
    for (const auto& r : w.resizer->Records())
        cleared += r->Control() == nullptr;
    EXPECT_EQ(cleared, 1);
    EXPECT_GT(w.list->width(), 618);
}
