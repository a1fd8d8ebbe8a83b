// The window over the network directory's logon: what the user sees when a logon is asked for.
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "app/UKolmaro.h"
#include "samba/LogonDirectory.h"
#include "sample/SampleDirectory.h"
#include "support/MessageBoxWatcher.h"
#include "table/view/TReportGrid.h"

using namespace kolmaro;

namespace {

// The built-in sample behind a logon that the user cancels, or answers when `answer` is set.
struct LogonWindow {
    std::vector<std::string> asked;
    bool answer = false;
    SampleDirectory* sample = nullptr;
    LogonDirectory directory{
        std::nullopt,
        [this](const std::string& server, const std::string&) -> std::optional<SambaCredentials> {
            asked.push_back(server);
            if (!answer)
                return std::nullopt;
            return SambaCredentials::Password("CORP", "anna", "secret");
        },
        [this](SambaCredentials) -> std::unique_ptr<NetApi> {
            auto d = std::make_unique<SampleDirectory>(SampleDirectory::BuiltIn());
            sample = d.get();
            return d;
        },
        std::make_unique<SampleDirectory>(SampleDirectory::BuiltIn())};
    std::shared_ptr<MemoryKeyValueStore> history = std::make_shared<MemoryKeyValueStore>();
    TKolmaroForm form{directory, RegionalSettings::UnitedStates(), history};

    void TypeDomain(const QString& text) {
        form.Domainbox->lineEdit()->selectAll();
        QTest::keyClicks(form.Domainbox->lineEdit(), text);
    }
    void OpenGroupList() {
        form.GroupList->showPopup();
        form.GroupList->hidePopup();
    }
};

// Cancel is the user's choice, not an error: no error box, and the state a failed call leaves.
TEST(LogonWindowTest, CancellingTheLogonShowsNoErrorAndLeavesTheStateOfAFailedCall) {
    LogonWindow w;
    w.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.form));
    test::MessageBoxWatcher boxes(test::Windows::Every);

    w.TypeDomain("CORP");
    w.OpenGroupList();
    EXPECT_EQ(w.asked, (std::vector<std::string>{"\\\\DC1"}))
        << "asked when the controller found is contacted";
    EXPECT_EQ(w.form.Directory().DCName, "\\\\DC1");
    EXPECT_EQ(w.form.GroupList->count(), 0);
    EXPECT_FALSE(w.form.Directory().GroupListFilled);
    EXPECT_FALSE(w.history->ReadString("Software\\Kolmaro\\MRU", "Domain_Count").has_value());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass is gone";

    // A report asks again; cancelled, it ends as a failed member listing ends.
    w.form.GroupList->setEditText(QStringLiteral("Sales"));
    w.form.RunReport1->trigger();
    EXPECT_EQ(w.asked.size(), 2u);
    EXPECT_EQ(w.form.Statusbar1->text().toStdString().rfind("Report failed: Error 1223 : ", 0), 0u)
        << w.form.Statusbar1->text().toStdString();
    EXPECT_EQ(w.form.StringGrid->Table().Cell(0, 0), "UserID");
    EXPECT_TRUE(w.form.RunReport1->isEnabled());

    // The next opening asks again and, answered, fills the list.
    w.answer = true;
    w.OpenGroupList();
    EXPECT_EQ(w.asked.size(), 3u);
    EXPECT_TRUE(w.form.Directory().GroupListFilled);
    EXPECT_GT(w.form.GroupList->count(), 0);
    EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front();
}

// An unknown domain says so before any logon is asked for.
TEST(LogonWindowTest, AnUnknownDomainIsReportedWithoutAskingForALogon) {
    LogonWindow w;
    w.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.form));
    test::MessageBoxWatcher boxes(test::Windows::Every);
    w.TypeDomain("NOWHERE");
    w.OpenGroupList();
    EXPECT_TRUE(w.asked.empty());
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts().front().rfind(
                  "Error 2453 : Could not find the domain controller for this domain.\n"
                  "Name the controller of NOWHERE ",
                  0),
              0u)
        << boxes.Texts().front();
}

} // namespace
