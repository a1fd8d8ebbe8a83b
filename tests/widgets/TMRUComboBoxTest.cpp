#include "widgets/TMRUComboBox.h"
#include "settings/KeyValueStore.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/ConfigHome.h"

using namespace kolmaro;

// How test failures show texts.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

const std::string kKey = "Software\\Kolmaro\\MRU";
using Values = std::map<std::string, std::string>;

Values StoredList(const QStringList& entries) {
    Values v{{"Domain_Count", std::to_string(entries.size())}};
    for (qsizetype i = 0; i < entries.size(); ++i)
        v["Domain_Item" + std::to_string(i)] = entries[i].toStdString();
    return v;
}

void SetUpAsDomainbox(TMRUComboBox& box) {
    box.SetMruPath("Software\\Kolmaro");
    box.SetMruSection("MRU");
    box.SetMruID("Domain");
}

// The domain box in a shown, active window, next to another control to move the focus to. The
// box's failures are collected instead of shown.
class DomainBox : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(400, 120);
        box = new TMRUComboBox(&window, store);
        box->setGeometry(10, 10, 257, 21);
        SetUpAsDomainbox(*box);
        box->SetCommandRunner([this](const std::function<void()>& command) {
            try {
                command();
            } catch (const std::exception& e) {
                errors.push_back(e.what());
            }
        });
        other = new QLineEdit(&window);
        other->setGeometry(10, 50, 100, 21);
        QWidget::setTabOrder(box, other);
    }

    // Stores `entries`, lets the box load them, shows the window and clicks into the box.
    void Show(const QStringList& entries = {}) {
        if (!entries.isEmpty())
            for (const auto& [name, value] : StoredList(entries))
                store->WriteString(kKey, name, value);
        box->Loaded();
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
        ASSERT_TRUE(box->hasFocus());
    }

    void Leave() {
        QTest::keyClick(box, Qt::Key_Tab);
        ASSERT_TRUE(other->hasFocus());
    }

    QString Text() const { return box->currentText(); }
    QString Selected() const { return box->lineEdit()->selectedText(); }
    QStringList Entries() const { return box->History().Entries(); }
    Values Stored() const { return store->Values(kKey); }

    QMenu* RightClick() {
        // Through the window, which turns a right click into a context menu request.
        const QPoint at = box->lineEdit()->mapTo(&window, QPoint(5, 5));
        QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, at);
        QMenu* menu = box->PopupMenu();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
        return menu;
    }

    void Choose(QMenu* menu, int position) {
        QAction* item = menu->actions().at(position);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        QApplication::processEvents();
    }

    void Wheel(int delta) {
        const QPointF at(20, 10);
        QWheelEvent event(at, box->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &event);
    }

    std::shared_ptr<MemoryKeyValueStore> store = std::make_shared<MemoryKeyValueStore>();
    QWidget window;
    TMRUComboBox* box = nullptr;
    QLineEdit* other = nullptr;
    std::vector<std::string> errors;
};

} // namespace

TEST_F(DomainBox, OnTheFirstRunTypingCorpAndLeavingStoresIt) {
    Show();
    EXPECT_EQ(box->count(), 0);
    EXPECT_EQ(Text(), "");
    QTest::keyClicks(box, "Corp");
    EXPECT_TRUE(Stored().empty());
    Leave();
    EXPECT_EQ(Entries(), QStringList{"Corp"});
    EXPECT_EQ(Stored(), (Values{{"Domain_Count", "1"}, {"Domain_Item0", "Corp"}}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(DomainBox, CORPFindsCorpWhichMovesUpKeepingItsSpelling) {
    Show({"alpha", "Corp"});
    QTest::keyClicks(box, "CORP");
    // Completion shows the stored spelling as soon as it matches.
    EXPECT_EQ(Text(), "Corp");
    Leave();
    EXPECT_EQ(Entries(), (QStringList{"Corp", "alpha"}));
    EXPECT_EQ(Stored(), StoredList({"Corp", "alpha"}));

    // The window records an edit text that differs in case: the text stays as it was.
    box->lineEdit()->setText("ALPHA");
    box->RecordCurrentText();
    EXPECT_EQ(Text(), "ALPHA");
    EXPECT_EQ(Entries(), (QStringList{"alpha", "Corp"}));
    EXPECT_EQ(Stored(), StoredList({"alpha", "Corp"}));
}

TEST_F(DomainBox, With25StoredANewNameMakes26AndThe25MostRecentAreStored) {
    QStringList names;
    for (int i = 0; i < 25; ++i)
        names.append(QStringLiteral("name%1").arg(i));
    Show(names);
    QTest::keyClicks(box, "new");
    ASSERT_EQ(Text(), "new");
    Leave();
    EXPECT_EQ(box->count(), 26);
    QStringList kept = names.mid(0, 24);
    kept.prepend("new");
    EXPECT_EQ(Stored(), StoredList(kept));

    TMRUComboBox restarted(nullptr, store);
    SetUpAsDomainbox(restarted);
    restarted.Loaded();
    EXPECT_EQ(restarted.History().Entries(), kept);
}

TEST_F(DomainBox, TypingCompletesFromTheFirstMatchingEntryInListOrder) {
    Show({"alpha", "alps"});
    QSignalSpy matches(box, &TMRUComboBox::OnMatch);
    QSignalSpy changes(box, &TMRUComboBox::OnChange);
    struct Step {
        const char* key;
        const char* text;
        const char* selected;
    };
    const Step steps[] = {
        {"a", "alpha", "lpha"}, {"l", "alpha", "pha"}, {"p", "alpha", "ha"}, {"s", "alps", ""}};
    for (const Step& s : steps) {
        QTest::keyClicks(box, s.key);
        EXPECT_EQ(Text(), s.text) << s.key;
        EXPECT_EQ(Selected(), s.selected) << s.key;
    }
    EXPECT_EQ(matches.size(), 4);
    EXPECT_GE(changes.size(), 4);
    EXPECT_EQ(box->currentIndex(), 1);
}

TEST_F(DomainBox, BackspaceShortensTheTypedTextAndCompletesAgain) {
    Show({"alpha", "alps"});
    QTest::keyClicks(box, "al");
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->TypedText(), "a");
    EXPECT_EQ(Text(), "alpha");
    EXPECT_EQ(Selected(), "lpha");
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(box->currentIndex(), -1);

    // Without a match the edit field deletes as usual.
    QTest::keyClicks(box, "xyz");
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(Text(), "xy");
    EXPECT_EQ(box->TypedText(), "xy");
}

TEST_F(DomainBox, ACharacterWithoutMatchDropsTheCompletionAndReplacesAUserSelection) {
    Show({"alpha"});
    QTest::keyClicks(box, "alx");
    EXPECT_EQ(Text(), "alx");
    EXPECT_EQ(Selected(), "");
    EXPECT_EQ(box->lineEdit()->cursorPosition(), 3);

    QTest::keyClick(box, Qt::Key_Home, Qt::ShiftModifier);
    ASSERT_EQ(box->lineEdit()->cursorPosition(), 0);
    ASSERT_EQ(Selected(), "alx");
    QTest::keyClicks(box, "q");
    EXPECT_EQ(Text(), "q");
    EXPECT_EQ(box->TypedText(), "q");
}

TEST_F(DomainBox, EnterDoesNotRecordButLeavingDoes) {
    Show({"alpha"});
    QSignalSpy enter(box, &TMRUComboBox::OnEnterKeyPressed);
    QTest::keyClicks(box, "beta");
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(enter.size(), 2);
    EXPECT_EQ(Text(), "beta");
    EXPECT_EQ(Entries(), QStringList{"alpha"});
    EXPECT_EQ(Stored(), StoredList({"alpha"}));
    Leave();
    EXPECT_EQ(Stored(), StoredList({"beta", "alpha"}));
}

TEST_F(DomainBox, EscapeClearsTheTextAndTheChoice) {
    Show({"alpha"});
    QSignalSpy escape(box, &TMRUComboBox::OnEscapeKeyPressed);
    QSignalSpy changes(box, &TMRUComboBox::OnChange);
    QTest::keyClicks(box, "al");
    changes.clear();
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_EQ(box->TypedText(), "");
    EXPECT_EQ(escape.size(), 1);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(Entries(), QStringList{"alpha"});
}

TEST_F(DomainBox, RemovingTheShownEntryStoresTheShorterListAndClearsTheText) {
    Show({"alpha", "alps", "beta"});
    QTest::keyClicks(box, "alps");
    ASSERT_EQ(Text(), "alps");
    QSignalSpy changes(box, &TMRUComboBox::OnChange);
    QMenu* menu = RightClick();
    ASSERT_TRUE(menu->actions().at(9)->isEnabled());
    Choose(menu, 9);
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(Entries(), (QStringList{"alpha", "beta"}));
    EXPECT_EQ(box->count(), 2);
    EXPECT_EQ(Stored(), StoredList({"alpha", "beta"}));
    EXPECT_EQ(changes.size(), 1);
}

TEST_F(DomainBox, TheRemoveCommandNeedsATextAndClearsOneThatIsNoEntry) {
    Show({"alpha"});
    QMenu* menu = RightClick();
    EXPECT_FALSE(menu->actions().at(9)->isEnabled());
    menu->close();
    QTest::keyClicks(box, "zzz");
    menu = RightClick();
    ASSERT_TRUE(menu->actions().at(9)->isEnabled());
    Choose(menu, 9);
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(Entries(), QStringList{"alpha"});
    // Neither the menu nor the command took the focus away, so nothing was recorded.
    EXPECT_EQ(Stored(), StoredList({"alpha"}));
}

TEST_F(DomainBox, TheMenuHasTenItemsEnabledByTheStateOfTheText) {
    Show();
    QTest::keyClicks(box, "abc");
    QTest::keyClick(box, Qt::Key_Left, Qt::ShiftModifier);
    QGuiApplication::clipboard()->setText("clip");
    QMenu* menu = RightClick();
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 10);
    const char* captions[] = {
        "&Undo",  "", "Cu&t",       "&Copy", "&Paste",
        "Delete", "", "Select All", "",      "&Remove item from history list"};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(items[i]->data().toInt(), i);
        EXPECT_EQ(items[i]->isSeparator(), i == 1 || i == 6 || i == 8) << i;
        EXPECT_EQ(items[i]->text(), captions[i]) << i;
        if (!items[i]->isSeparator()) {
            EXPECT_TRUE(items[i]->isEnabled()) << i;
        }
    }
    Choose(menu, 2);
    EXPECT_EQ(Text(), "ab");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "c");

    // Nothing selected, and the remove command renamed.
    box->SetRemoveItemCaption("&Forget");
    menu = RightClick();
    for (int i : {2, 3, 5})
        EXPECT_FALSE(items[i]->isEnabled()) << i;
    EXPECT_TRUE(items[4]->isEnabled());
    EXPECT_EQ(items[9]->text(), "&Forget");
    menu->close();
}

TEST_F(DomainBox, PastingCompletesFromThePastedText) {
    Show({"alpha"});
    QGuiApplication::clipboard()->setText("al");
    QTest::keySequence(box, QKeySequence::Paste);
    EXPECT_EQ(Text(), "alpha");
    EXPECT_EQ(Selected(), "pha");
}

TEST_F(DomainBox, TheWheelStepsThroughTheEntriesWithTheListClosed) {
    Show({"one", "two", "three"});
    QSignalSpy clicks(box, &TMRUComboBox::OnClick);
    struct Step {
        int delta;
        int index;
    };
    // Down from no entry takes the first; up at the first stays there.
    const Step steps[] = {{-120, 0}, {-120, 1}, {-120, 2}, {-120, 2}, {120, 1}, {120, 0}, {120, 0}};
    for (const Step& s : steps) {
        Wheel(s.delta);
        EXPECT_EQ(box->currentIndex(), s.index) << s.delta;
        EXPECT_EQ(Text(), box->itemText(s.index));
    }
    EXPECT_EQ(clicks.size(), 6);
}

TEST_F(DomainBox, AnEntryChosenWithTheArrowKeysIsReplacedByTyping) {
    Show({"one", "two"});
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(Text(), "one");
    EXPECT_EQ(Selected(), "one");
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(Text(), "two");
    QTest::keyClicks(box, "x");
    EXPECT_EQ(Text(), "x");
}

TEST_F(DomainBox, AFullTextRefusesMoreCharacters) {
    Show();
    box->SetMaxLength(3);
    QTest::keyClicks(box, "abcd");
    EXPECT_EQ(Text(), "abc");
}

TEST_F(DomainBox, TextSetByTheProgramIsCompletedWithoutEvents) {
    Show({"alpha"});
    QSignalSpy changes(box, &TMRUComboBox::OnChange);
    QSignalSpy matches(box, &TMRUComboBox::OnMatch);
    box->SetText("al");
    EXPECT_EQ(Text(), "alpha");
    EXPECT_EQ(Selected(), "pha");
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(changes.size() + matches.size(), 0);
}

TEST_F(DomainBox, AStoreThatCannotBeWrittenReportsAndKeepsTheList) {
    Show({"alpha"});
    store->SetWritable(false);
    QTest::keyClicks(box, "beta");
    Leave();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Cannot write the settings store in memory");
    EXPECT_EQ(Entries(), (QStringList{"beta", "alpha"}));
    // Called by the window, the failure reaches the window's handler.
    EXPECT_THROW(box->RecordCurrentText(), EKeyValueStoreError);
    EXPECT_EQ(Stored(), StoredList({"alpha"}));
}

TEST_F(DomainBox, ClosingTheWindowRecordsNothing) {
    Show({"alpha"});
    QTest::keyClicks(box, "beta");
    window.close();
    QApplication::processEvents();
    EXPECT_EQ(Stored(), StoredList({"alpha"}));
}

TEST_F(DomainBox, LoadingOnlyWithAllThreeNamesAndOnce) {
    store->WriteString(kKey, "Domain_Count", "1");
    store->WriteString(kKey, "Domain_Item0", "alpha");
    box->SetMruID("");
    box->Loaded();
    EXPECT_FALSE(box->IsHistoryLoaded());
    box->WriteHistory();
    EXPECT_EQ(Stored(), StoredList({"alpha"}));

    // Named later, the box loads when it is first shown.
    box->SetMruID("Domain");
    box->SetSelectFirstItemOnLoad(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(box->IsHistoryLoaded());
    EXPECT_EQ(Text(), "alpha");
    window.hide();
    window.show();
    EXPECT_EQ(box->count(), 1);
}

TEST(DomainBoxStore, WithoutAStoreTheBoxUsesTheUsersIniFile) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const test::ConfigHome config(home.path());
    {
        TMRUComboBox box;
        SetUpAsDomainbox(box);
        box.Loaded();
        box.lineEdit()->setText("Corp");
        box.RecordCurrentText();
    }
    IniKeyValueStore file(IniKeyValueStore::UserStorePath());
    EXPECT_EQ(file.ReadString(kKey, "Domain_Count"), "1");
    EXPECT_EQ(file.ReadString(kKey, "Domain_Item0"), "Corp");
    TMRUComboBox next;
    SetUpAsDomainbox(next);
    next.Loaded();
    EXPECT_EQ(next.History().Entries(), QStringList{"Corp"});
}
