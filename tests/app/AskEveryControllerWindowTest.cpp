// Options > Ask every controller in the window: a check box kept in the user's store, offered in
// domain mode only, and the status line that says which controllers a run asked.
#include <QAction>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/UKolmaro.h"
#include "netapi/ForwardingDirectory.h"
#include "sample/SampleDirectory.h"

using namespace kolmaro;

namespace {

// The built-in sample's CORP with a second controller, which answers when `dc2Answers`.
class TwoControllers final : public ForwardingDirectory {
public:
    using ForwardingDirectory::ForwardingDirectory;
    NetStatus GetDomainControllers(const std::string&,
                                   std::vector<DomainController>& list) override {
        list = {{"DC1", "dc1.corp.test", true}, {"DC2", "dc2.corp.test", false}};
        return net_status::Success;
    }
    NetStatus UserGetInfo(const std::string& server, const std::string& user, int level,
                          UserInfo3& info) override {
        if (server == "dc2.corp.test" && !dc2Answers)
            return net_status::BadNetPath;
        return Inner().UserGetInfo("\\\\DC1", user, level, info);
    }
    bool dc2Answers = true;
};

class AskEveryControllerWindow : public ::testing::Test {
protected:
    std::unique_ptr<TKolmaroForm> Form() {
        auto form = std::make_unique<TKolmaroForm>(fake, RegionalSettings::UnitedStates(), store);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }
    void Run(TKolmaroForm& form) {
        form.Domainbox->setEditText("CORP");
        form.GroupList->setEditText("Sales");
        form.RunReport1->trigger();
    }

    SampleDirectory sample = SampleDirectory::BuiltIn();
    TwoControllers fake{sample};
    std::shared_ptr<MemoryKeyValueStore> store = std::make_shared<MemoryKeyValueStore>();
};

TEST_F(AskEveryControllerWindow, TheItemIsKeptAndOfferedInDomainModeOnly) {
    {
        auto form = Form();
        ASSERT_TRUE(form->AskEveryController->isCheckable());
        EXPECT_EQ(form->AskEveryController->text(), "Ask &every controller");
        EXPECT_FALSE(form->AskEveryController->isChecked());
        EXPECT_TRUE(form->AskEveryController->isEnabled());
        form->QueryServer->click();
        EXPECT_FALSE(form->AskEveryController->isEnabled());
        form->QueryDomain->click();
        EXPECT_TRUE(form->AskEveryController->isEnabled());
        form->AskEveryController->trigger();
    }
    // The next window starts with it on, until it is switched off again.
    for (const bool on : {true, false}) {
        auto form = Form();
        EXPECT_EQ(form->AskEveryController->isChecked(), on);
        form->AskEveryController->trigger();
    }
}

TEST_F(AskEveryControllerWindow, TheStatusLineNamesTheControllersAndWarnsOfSilentOnes) {
    auto form = Form();
    struct Case {
        bool option, dc2Answers;
        QString status, tooltip;
        bool warning;
    };
    const Case cases[] = {
        {false, true, "Displayed 5 of 5 users (from DC1).", "Controller asked: DC1", false},
        {true, true, "Displayed 5 of 5 users (2 controllers asked).", "Controllers asked: DC1, DC2",
         false},
        {true, false,
         "Displayed 5 of 5 users (2 controllers asked). 1 of 2 controllers did not answer: DC2.",
         "Controllers asked: DC1, DC2\nDid not answer: DC2", true},
        // The next run looks plain again.
        {false, false, "Displayed 5 of 5 users (from DC1).", "Controller asked: DC1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        form->AskEveryController->setChecked(c.option);
        fake.dc2Answers = c.dc2Answers;
        Run(*form);
        EXPECT_EQ(form->Statusbar1->text(), c.status);
        EXPECT_EQ(form->Statusbar1->toolTip(), c.tooltip);
        EXPECT_EQ(form->Statusbar1->property("warning").toBool(), c.warning);
        EXPECT_EQ(form->Statusbar1->styleSheet().isEmpty(), !c.warning);
    }
}

} // namespace
