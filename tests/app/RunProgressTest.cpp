#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "app/UKolmaro.h"
#include "sample/SampleDirectory.h"
#include "settings/KeyValueStore.h"

using namespace kolmaro;

namespace {

// Counts the changes of a window's caption and of a line's text.
class ChangeCounter : public QObject {
public:
    ChangeCounter(QWidget* window, QLineEdit* line) {
        window->installEventFilter(this);
        QObject::connect(line, &QLineEdit::textChanged, this, [this] { ++texts; });
    }
    int captions = 0;
    int texts = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::WindowTitleChange)
            ++captions;
        return false;
    }
};

// CORP with one group of `members` plain accounts.
SampleDirectory CrowdedDomain(int members) {
    SampleDirectory d;
    d.AddDomain("CORP", "\\\\DC1");
    d.SetLocalComputer(std::nullopt, std::vector<std::string>{"CORP"});
    d.AddGroup("CORP", "Crowd");
    for (int i = 0; i < members; ++i) {
        UserInfo3 u;
        u.name = "user" + std::to_string(i);
        u.priv = 1;
        u.flags = 0x201;
        d.AddUser("CORP", u);
        d.AddGroupMember("CORP", "Crowd", u.name);
    }
    return d;
}

} // namespace

TEST(RunProgress, ALargeRunChangesTheCaptionAFewTimesAndEndsOnTheFinalTexts) {
    SampleDirectory sample = CrowdedDomain(20000);
    TKolmaroForm form{sample, RegionalSettings::UnitedStates(),
                      std::make_shared<MemoryKeyValueStore>()};
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.Domainbox->lineEdit()->selectAll();
    QTest::keyClicks(form.Domainbox->lineEdit(), "CORP");
    form.GroupList->showPopup();
    form.GroupList->hidePopup();
    form.GroupList->setCurrentIndex(form.GroupList->findText("Crowd"));
    ASSERT_EQ(form.GroupList->currentText(), "Crowd");

    ChangeCounter changes(&form, form.Statusbar1);
    form.RunReport1->trigger();
    EXPECT_EQ(form.windowTitle(), "Domain Kolmaro");
    EXPECT_EQ(form.Statusbar1->text(), "Displayed 20000 of 20000 users (from DC1).");
    // However fast the rows come, the window shows a handful of captions a second.
    EXPECT_LE(changes.captions, 40);
    EXPECT_LE(changes.texts, 40);
    // Nothing left over shows an older text once the messages run.
    QTest::qWait(300);
    EXPECT_EQ(form.windowTitle(), "Domain Kolmaro");
    EXPECT_EQ(form.Statusbar1->text(), "Displayed 20000 of 20000 users (from DC1).");
}
