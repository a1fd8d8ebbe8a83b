// Every caption, label and button text of the program's windows, at their designed sizes and in
// the program's font, reads in full and overlaps nothing.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/ErrorBox.h"
#include "app/LogonDialog.h"
#include "app/UAbout.h"
#include "app/UKolmaro.h"
#include "print/UPrintDlg.h"
#include "sample/SampleDirectory.h"
#include "support/MessageBoxWatcher.h"
#include "table/view/DialogTitle.h"
#include "table/view/FindCommands.h"
#include "table/view/GridPainting.h"
#include "table/view/TReportGrid.h"
#include "table/view/finddlg.h"
#include "table/view/findhlp.h"

using namespace kolmaro;

namespace {

// A caption as drawn: its text and where its ink can go, in the window's coordinates.
struct Caption {
    QWidget* owner;
    QString text;
    QRect rect;      // where the text is drawn
    QRect available; // where it may be drawn without being cut
};

QString Shown(const QString& text) {
    // An access key's ampersand is not drawn; "&&" is one ampersand.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

QRect InWindow(QWidget* w, const QRect& r) {
    return QRect(w->mapTo(w->window(), r.topLeft()), r.size());
}

// Text left-aligned and centred vertically in an area of a widget.
Caption LeftAligned(QWidget* w, const QString& text, const QRect& area) {
    const QFontMetrics fm(w->font());
    const int width = fm.horizontalAdvance(text), height = fm.height();
    const QRect drawn(area.left(), area.top() + (area.height() - height) / 2, width, height);
    return Caption{w, text, InWindow(w, drawn), InWindow(w, area)};
}

std::vector<Caption> CaptionsOf(QWidget& window) {
    std::vector<Caption> out;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window))
            continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty() || !label->pixmap().isNull())
                continue;
            const QString text = label->textFormat() == Qt::PlainText || !label->buddy()
                                     ? label->text()
                                     : Shown(label->text());
            if (label->wordWrap()) {
                const QRect needed = label->fontMetrics().boundingRect(label->contentsRect(),
                                                                       Qt::TextWordWrap, text);
                out.push_back(Caption{label, text, InWindow(label, needed),
                                      InWindow(label, label->contentsRect())});
            } else {
                out.push_back(LeftAligned(label, text, label->contentsRect()));
            }
        } else if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w)) {
            auto* b = static_cast<QAbstractButton*>(w);
            QStyleOptionButton option;
            option.initFrom(b);
            option.text = b->text();
            const QRect area = b->style()->subElementRect(qobject_cast<QRadioButton*>(w)
                                                              ? QStyle::SE_RadioButtonContents
                                                              : QStyle::SE_CheckBoxContents,
                                                          &option, b);
            out.push_back(LeftAligned(b, Shown(b->text()), area));
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QRect area =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const QString text = Shown(button->text());
            const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
            const int width = button->fontMetrics().horizontalAdvance(text) + icon;
            const QRect drawn(area.center().x() - width / 2, area.top(), width, area.height());
            out.push_back(Caption{button, text, InWindow(button, drawn), InWindow(button, area)});
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            QStyleOptionGroupBox option;
            option.initFrom(group);
            option.text = group->title();
            option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                               QStyle::SC_GroupBoxLabel, group);
            const QString text = Shown(group->title());
            const QFontMetrics fm(group->font());
            const QRect drawn(title.left(), title.top(), fm.horizontalAdvance(text), fm.height());
            out.push_back(
                Caption{group, text, InWindow(group, drawn), InWindow(group, group->rect())});
        }
    }
    return out;
}

// Widgets that other widgets sit on or in: a caption may lie over them.
bool IsContainer(const QWidget* w) {
    const std::string kind = w->metaObject()->className();
    return kind == "QWidget" || kind == "QFrame" || kind == "QGroupBox" ||
           kind == "QDialogButtonBox" || w->isWindow();
}

// Every caption reads in full inside its widget and its window and lies over no other control.
void ExpectCaptionsFit(QWidget& window, const std::string& name) {
    const QRect client = window.rect();
    const std::vector<Caption> captions = CaptionsOf(window);
    ASSERT_FALSE(captions.empty()) << name;
    for (const Caption& c : captions) {
        const std::string what = name + ": \"" + c.text.toStdString() + "\"";
        EXPECT_TRUE(c.available.contains(c.rect))
            << what << " needs " << c.rect.width() << " x " << c.rect.height() << ", has "
            << c.available.width() << " x " << c.available.height();
        EXPECT_TRUE(client.contains(c.rect)) << what << " runs out of the window";
        for (QWidget* other : window.findChildren<QWidget*>()) {
            if (other == c.owner || !other->isVisibleTo(&window) || IsContainer(other) ||
                other->isAncestorOf(c.owner) || c.owner->isAncestorOf(other))
                continue;
            const QRect area = InWindow(other, other->rect());
            EXPECT_FALSE(area.intersects(c.rect))
                << what << " runs into " << other->metaObject()->className() << " "
                << other->objectName().toStdString();
        }
    }
}

// The program's font for every window, as the program sets it at start.
class Captions : public ::testing::Test {
protected:
    void SetUp() override {
        oldFont_ = QApplication::font();
        QApplication::setFont(ReportGridFont());
    }
    void TearDown() override { QApplication::setFont(oldFont_); }

    // Shows a window at its designed size and checks its captions.
    void Check(QWidget& window, const std::string& name) {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << name;
        ExpectCaptionsFit(window, name);
    }

    // Runs a command that shows a message box, checks the box and closes it.
    void CheckMessageBox(const std::function<void()>& command, const std::string& name) {
        const test::MessageBoxWatcher box([&](QMessageBox& shown) {
            EXPECT_GE(shown.width(), TitleBarWidth(shown.windowTitle()))
                << name << ": the title bar shows \"" << shown.windowTitle().toStdString()
                << "\" in full";
            ExpectCaptionsFit(shown, name);
        });
        command();
        EXPECT_TRUE(box.Seen()) << name;
    }

    QFont oldFont_;
};

} // namespace

TEST_F(Captions, MainWindowInBothQueryModes) {
    SampleDirectory sample = SampleDirectory::BuiltIn();
    TKolmaroForm form(sample, RegionalSettings::UnitedStates(),
                      std::make_shared<MemoryKeyValueStore>());
    Check(form, "main window");
    form.QueryServer->click();
    EXPECT_EQ(form.LabelQueryType->text(), "Enter the Server to Query ->");
    ExpectCaptionsFit(form, "main window, Query Server");
    Check(*form.AboutBox, "About box");
    ASSERT_NE(form.PrintDlg, nullptr);
    Check(*form.PrintDlg, "Print Settings");
}

TEST_F(Captions, FindDialogsLogonAndMessageBoxes) {
    Tfinddlg find;
    Check(find, "Find");
    Tfindhlp help(&find);
    Check(help, "Find help");
    LogonDialog logon("\\\\DC1", "Error 5 : Access is denied.");
    Check(logon, "logon");
    EXPECT_GE(logon.width(), TitleBarWidth(logon.windowTitle()));

    TReportGrid grid;
    CheckMessageBox([&] { FindNext1Click(grid, nullptr); }, "Text not found");
    CheckMessageBox([] { ShowErrorBox(nullptr, "Error 5 : Access is denied"); }, "error box");
}
