#include <gtest/gtest.h>

#include "netapi/ForwardingDirectory.h"
#include "samba/LogonDirectory.h"
#include "sample/SampleDirectory.h"

using namespace kolmaro;

namespace {

// A backend whose member listings lack the primary-group members, for `status`.
class ShortListings final : public ForwardingDirectory {
public:
    ShortListings(std::unique_ptr<NetApi> inner, NetStatus status)
        : ForwardingDirectory(std::move(inner)), status_(status) {}
    NetStatus PrimaryGroupStatus() const override { return status_; }

private:
    NetStatus status_;
};

// Connects to the built-in sample; a logon as "bad" is refused by every call, as a server would.
struct Fixture {
    std::vector<std::string> asked; // "server|reason" per question
    std::vector<std::string> answers;
    std::vector<std::string> logons;
    NetStatus ticketRefusal = 0; // what every call answers a Kerberos ticket, 0 for nothing
    NetStatus ticketPrimary = 0; // why the ticket's member listings lack the primary group's

    LogonDirectory Directory(std::optional<SambaCredentials> ticket = std::nullopt) {
        return LogonDirectory(
            std::move(ticket),
            [this](const std::string& server,
                   const std::string& reason) -> std::optional<SambaCredentials> {
                asked.push_back(server + "|" + reason);
                if (answers.empty())
                    return std::nullopt;
                const std::string user = answers.front();
                answers.erase(answers.begin());
                return SambaCredentials::Password("CORP", user, "secret");
            },
            [this](SambaCredentials c) -> std::unique_ptr<NetApi> {
                logons.push_back(c.UsesTicketCache() ? "ticket" : c.User());
                auto d = std::make_unique<SampleDirectory>(SampleDirectory::BuiltIn());
                const NetStatus refusal = c.UsesTicketCache() ? ticketRefusal
                                          : c.User() == "bad" ? 1326
                                                              : 0;
                if (refusal != 0)
                    for (std::size_t k = 0; k < NetCallKinds; ++k)
                        d->InjectFault(static_cast<NetCall>(k), refusal);
                if (c.UsesTicketCache() && ticketPrimary != 0)
                    return std::make_unique<ShortListings>(std::move(d), ticketPrimary);
                return d;
            },
            std::make_unique<SampleDirectory>(SampleDirectory::BuiltIn()));
    }
};

TEST(LogonDirectoryTest, AsksAtTheFirstCallAndAgainAfterARefusal) {
    Fixture f;
    f.answers = {"bad", "good"};
    LogonDirectory dir = f.Directory();
    EXPECT_TRUE(f.asked.empty()) << "nothing is asked before the first call";
    std::vector<std::string> groups;
    EXPECT_EQ(dir.GroupEnum("\\\\DC1", 0, groups), 0);
    EXPECT_FALSE(groups.empty());
    EXPECT_EQ(
        f.asked,
        (std::vector<std::string>{
            "\\\\DC1|", "\\\\DC1|Error 1326 : Logon failure: Unknown user name or bad password."}));
    EXPECT_EQ(f.logons, (std::vector<std::string>{"bad", "good"}));
    // Later calls keep the logon.
    EXPECT_EQ(dir.GroupEnum("\\\\DC1", 0, groups), 0);
    EXPECT_EQ(f.asked.size(), 2u);
}

TEST(LogonDirectoryTest, CancellingFailsTheCall) {
    Fixture f;
    LogonDirectory dir = f.Directory();
    std::vector<std::string> groups;
    EXPECT_EQ(dir.GroupEnum("\\\\DC1", 0, groups), kCancelledByUser);
    f.answers = {"bad"};
    EXPECT_EQ(dir.GroupEnum("\\\\DC1", 0, groups), 1326)
        << "a refusal the user gives up on keeps its status";
    EXPECT_TRUE(groups.empty());
}

// A question asked again after a refusal and cancelled: in the window the user's choice, which
// ends the call as cancelled; without a user to ask, the refusal the run ends with.
TEST(LogonDirectoryTest, ARetryLeftUnansweredEndsAsTheAskerSays) {
    struct Case {
        const char* what;
        bool ticket;
        bool retryIsCancel;
        NetStatus expected;
    } cases[] = {
        {"refused password, command line", false, false, 1326},
        {"refused password, window", false, true, kCancelledByUser},
        {"expired ticket, command line", true, false, 1312},
        {"expired ticket, window", true, true, kCancelledByUser},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.ticketRefusal = 1312;
        if (!c.ticket)
            f.answers = {"bad"};
        LogonDirectory dir = c.ticket
                                 ? f.Directory(SambaCredentials::TicketCache("FILE:/tmp/krb5cc_x"))
                                 : f.Directory();
        dir.SetRetryLeftUnansweredIsCancel(c.retryIsCancel);
        std::vector<std::string> groups;
        EXPECT_EQ(dir.GroupEnum("\\\\DC1", 0, groups), c.expected) << c.what;
        EXPECT_TRUE(groups.empty()) << c.what;
        // The refusal was shown with the question that the user left.
        ASSERT_FALSE(f.asked.empty()) << c.what;
        const std::string shown = c.ticket
                                      ? "Kerberos ticket (KRB5CCNAME) not accepted: Error 1312 : "
                                      : "|Error 1326 : ";
        EXPECT_NE(f.asked.back().find(shown), std::string::npos)
            << c.what << ": " << f.asked.back();
    }
}

TEST(LogonDirectoryTest, ATicketIsUsedWithoutAsking) {
    Fixture f;
    LogonDirectory dir = f.Directory(SambaCredentials::TicketCache("FILE:/tmp/krb5cc_test"));
    std::vector<std::string> groups;
    EXPECT_EQ(dir.GroupEnum("\\\\DC1", 0, groups), 0);
    EXPECT_FALSE(groups.empty());
    EXPECT_TRUE(f.asked.empty());
    EXPECT_EQ(f.logons, (std::vector<std::string>{"ticket"}));
}

// Finding a controller contacts no server with a logon: nobody is asked, with or without an
// answer, and the first call to the controller found asks.
TEST(LogonDirectoryTest, TheControllerIsLookedUpBeforeAnyLogon) {
    struct Case {
        const char* domain;
        NetStatus status;
        const char* dc;
    } cases[] = {{"NOWHERE", net_status::DCNotFound, ""}, {"CORP", 0, "\\\\DC1"}};
    Fixture f;
    LogonDirectory dir = f.Directory();
    for (const Case& c : cases) {
        std::string dc = "old";
        EXPECT_EQ(dir.GetDCName("", c.domain, dc), c.status) << c.domain;
        EXPECT_EQ(dc, c.dc) << c.domain;
    }
    EXPECT_TRUE(f.asked.empty());
    EXPECT_TRUE(f.logons.empty());
    f.answers = {"good"};
    std::vector<std::string> groups;
    EXPECT_EQ(dir.GroupEnum("\\\\DC1", 0, groups), 0);
    EXPECT_EQ(f.asked, (std::vector<std::string>{"\\\\DC1|"}));
}

TEST(LogonDirectoryTest, LogonNames) {
    struct Case {
        const char* typed;
        const char* domain;
        const char* user;
    } cases[] = {{"CORP\\anna", "CORP", "anna"},
                 {"anna@CORP.EXAMPLE", "", "anna@CORP.EXAMPLE"},
                 {"anna", "", "anna"}};
    for (const Case& c : cases) {
        std::string domain, user;
        SplitLogonName(c.typed, domain, user);
        EXPECT_EQ(domain, c.domain) << c.typed;
        EXPECT_EQ(user, c.user) << c.typed;
    }
}

} // namespace

// A directory service that refuses the ticket the named pipes took asks for a logon; the listing
// is made again on it, or keeps its explicit members and says why. Any other reason (the service
// is down) asks nothing.
TEST(LogonDirectoryTest, ListingShortOnTheTicketAsksForAPassword) {
    struct Case {
        const char* what;
        NetStatus primary;
        std::vector<std::string> answers;
        bool retryIsCancel;
        std::size_t questions;
        NetStatus primaryAfter;
        std::vector<std::string> logons;
    } cases[] = {
        {"password given", 1396, {"good"}, false, 1, 0, {"ticket", "good"}},
        {"none, command line", 1396, {}, false, 1, 1396, {"ticket"}},
        {"none, window", 1396, {}, true, 1, 1396, {"ticket"}},
        {"directory service down", 53, {"good"}, false, 0, 53, {"ticket"}},
    };
    std::vector<std::string> full;
    {
        Fixture f;
        f.answers = {"good"};
        ASSERT_EQ(f.Directory().GroupGetUsers("\\\\DC1", "Staff", 0, full), 0);
        ASSERT_FALSE(full.empty());
    }
    for (const Case& c : cases) {
        Fixture f;
        f.ticketPrimary = c.primary;
        f.answers = c.answers;
        LogonDirectory dir = f.Directory(SambaCredentials::TicketCache("FILE:/tmp/krb5cc_x"));
        dir.SetRetryLeftUnansweredIsCancel(c.retryIsCancel);
        std::vector<std::string> users;
        EXPECT_EQ(dir.GroupGetUsers("\\\\DC1", "Staff", 0, users), 0) << c.what;
        EXPECT_EQ(users, full) << c.what;
        EXPECT_EQ(dir.PrimaryGroupStatus(), c.primaryAfter) << c.what;
        EXPECT_EQ(f.asked.size(), c.questions) << c.what;
        EXPECT_EQ(f.logons, c.logons) << c.what;
    }
}
