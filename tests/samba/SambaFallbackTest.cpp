// A Kerberos ticket that a controller's name cannot take gives way to the password logon, on the
// command line and through the window's logon path, against the real test DC. Skips when the
// servers of scripts/samba-test-servers.sh are not running.
#include "samba/SambaTestEnv.h"
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "samba/LogonDirectory.h"
#include "samba/SambaCredentials.h"
#include "samba/SambaDirectory.h"

namespace kolmaro {
namespace {

std::string Env(const std::string& key) {
    return test::SambaEnv(key);
}

// PrimaryGrp: erin is an explicit member, pgu a member through its primary group (LDAP).
const std::vector<std::string> kPrimaryGrp{"erin", "pgu"};

// A private ticket cache holding the domain administrator's ticket, got with kinit.
class FallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (Env("DC_ALIAS").empty())
            GTEST_SKIP() << "the Samba test servers are not running (bash "
                            "scripts/samba-test-servers.sh start)";
        ASSERT_TRUE(dir_.isValid());
        cache_ = "FILE:" + dir_.filePath("ccache").toStdString();
        setenv("KRB5_CONFIG", Env("KRB5_CONFIG").c_str(), 1);
        const std::string failed = test::AdministratorTicket(cache_);
        ASSERT_TRUE(failed.empty()) << failed;
    }

    struct Run {
        int exitCode;
        std::string out, err;
    };
    // `kolmaro report` on PrimaryGrp of the domain through `controller`, on the ticket first.
    Run Report(const std::string& controller, const std::vector<std::string>& more) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KRB5CCNAME", QString::fromStdString(cache_));
        env.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
        p.setProcessEnvironment(env);
        QStringList args{"report",
                         "--domain",
                         QString::fromStdString(Env("DC_DOMAIN")),
                         "--controller",
                         QString::fromStdString(controller),
                         "--group",
                         "PrimaryGrp",
                         "--format",
                         "tsv"};
        for (const std::string& a : more)
            args << QString::fromStdString(a);
        p.start(KOLMARO_EXECUTABLE, args);
        p.waitForFinished(120000);
        return {p.exitCode(), p.readAllStandardOutput().toStdString(),
                p.readAllStandardError().toStdString()};
    }

    // The members of PrimaryGrp through the window's logon path: the ticket first, then the
    // logons `answers` gives, one per question; `asked` gets each question's reason.
    NetStatus ListThroughLogon(const std::string& host, std::vector<SambaCredentials> answers,
                               std::vector<std::string>& asked, std::vector<std::string>& users,
                               NetStatus* primary = nullptr) {
        std::size_t next = 0;
        LogonDirectory dir(
            SambaCredentials::TicketCache(cache_),
            [&](const std::string&, const std::string& reason) -> std::optional<SambaCredentials> {
                asked.push_back(reason);
                if (next >= answers.size())
                    return std::nullopt;
                return std::move(answers[next++]);
            },
            [](SambaCredentials c) -> std::unique_ptr<NetApi> {
                return std::make_unique<SambaDirectory>(std::move(c));
            },
            ControllerFinder());
        const NetStatus st = dir.GroupGetUsers("\\\\" + host, "PrimaryGrp", 0, users);
        std::sort(users.begin(), users.end());
        if (primary != nullptr)
            *primary = dir.PrimaryGroupStatus();
        return st;
    }

    static SambaCredentials AdminPassword() {
        std::string error;
        std::optional<SambaCredentials> c = SambaCredentials::FromAuthFile(Env("DC_AUTH"), error);
        EXPECT_TRUE(c) << error;
        return std::move(*c);
    }

    QTemporaryDir dir_;
    std::string cache_;
};

// Names of the controller that the ticket cannot serve: its address, a name without any service
// name, and one whose named pipes take the ticket but whose LDAP service does not.
std::vector<std::string> RefusingNames() {
    return {Env("DC_IP"), Env("DC_ALIAS"), Env("DC_SMB_ONLY")};
}

TEST_F(FallbackTest, CommandLineFallsBackToTheAuthenticationFile) {
    for (const std::string& host : RefusingNames()) {
        SCOPED_TRACE(host);
        const Run r = Report(host, {"--authentication-file", Env("DC_AUTH")});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("\nerin\t"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\npgu\t"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("Kerberos ticket (KRB5CCNAME) not accepted: Error 1396"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("Displayed 2 of 2 users (from " + host), std::string::npos) << r.err;
    }
}

TEST_F(FallbackTest, WindowLogonPathFallsBackToThePassword) {
    for (const std::string& host : RefusingNames()) {
        SCOPED_TRACE(host);
        std::vector<SambaCredentials> answers;
        answers.push_back(AdminPassword());
        std::vector<std::string> asked, users;
        NetStatus primary = -1;
        EXPECT_EQ(ListThroughLogon(host, std::move(answers), asked, users, &primary), 0);
        EXPECT_EQ(users, kPrimaryGrp);
        EXPECT_EQ(primary, 0);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], "Kerberos ticket (KRB5CCNAME) not accepted: Error 1396 : Logon "
                            "failure: The target account name is incorrect.");
    }
}

TEST_F(FallbackTest, RefusedTicketWithoutPasswordSaysSo) {
    const Run r = Report(Env("DC_IP"), {});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("Error 1396"), std::string::npos) << r.err;
}

// Where the directory service cannot be read, the report has the explicit members (erin) and
// says what it lacks: the ticket refused by LDAP alone, or an LDAP service that drops every
// connection.
TEST_F(FallbackTest, UnreadablePrimaryGroupMembersLeaveTheExplicitOnesAndANotice) {
    const struct {
        std::string host;
        std::vector<std::string> logon;
        std::string status;
    } cases[] = {
        {Env("DC_SMB_ONLY"),
         {},
         "Displayed 1 of 1 users (from " + Env("DC_SMB_ONLY") +
             "). Primary-group members could not be read: Error 1396 : Logon failure: The target "
             "account name is incorrect."},
        {Env("DC_LDAP_DOWN_IP"),
         {"--authentication-file", Env("DC_AUTH")},
         "Displayed 1 of 1 users (from " + Env("DC_LDAP_DOWN_IP") +
             "). Primary-group members could not be read: Error 53 : The network path was not "
             "found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const Run r = Report(c.host, c.logon);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("\nerin\t"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("\npgu\t"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.status + "\n"), std::string::npos) << r.err;
    }

    // The window's path: asked once for the password; without one the explicit members stand.
    std::vector<std::string> asked, users;
    NetStatus primary = 0;
    EXPECT_EQ(ListThroughLogon(Env("DC_SMB_ONLY"), {}, asked, users, &primary), 0);
    EXPECT_EQ(users, std::vector<std::string>{"erin"});
    EXPECT_EQ(primary, 1396);
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(FallbackTest, StandaloneServerHasNoPrimaryGroupMembersToMiss) {
    std::string error;
    std::optional<SambaCredentials> logon = SambaCredentials::FromAuthFile(Env("SA_AUTH"), error);
    ASSERT_TRUE(logon) << error;
    SambaDirectory fs(std::move(*logon));
    std::vector<std::string> users;
    ASSERT_EQ(fs.GroupGetUsers("\\\\" + Env("SA_NAME"), "FsGlobal", 0, users), 0);
    EXPECT_EQ(fs.PrimaryGroupStatus(), 0);
}

TEST_F(FallbackTest, GoodTicketAtTheDnsNameNeedsNoPassword) {
    const Run r = Report(Env("DC_HOST"), {});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\npgu\t"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("refused"), std::string::npos) << r.err;

    std::vector<std::string> asked, users;
    EXPECT_EQ(ListThroughLogon(Env("DC_HOST"), {}, asked, users), 0);
    EXPECT_EQ(users, kPrimaryGrp);
    EXPECT_TRUE(asked.empty()) << asked[0];
}

} // namespace
} // namespace kolmaro
