// Server reports of the test member server FS2, whose local groups hold SAMDOM's groups and
// users, held against what the DC's directory service says: an LDAP in-chain search (every user
// below a group through any depth of nesting) plus the accounts whose primary group is the group
// or one nested in it.
#include "base/AsciiCase.h"
#include "base/CursorControl.h"
#include "samba/SambaReportFixtures.h"
#include "samba/SambaTestEnv.h"
#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <map>
#include <sstream>

#include "directory/DirectoryAccess.h"
#include "directory/UserReport.h"
#include "samba/SambaDirectory.h"
#include "table/ReportTable.h"

using namespace kolmaro;

namespace {

constexpr int kFullNameColumn = 7;
constexpr int kCommentColumn = 5;

std::string Env(const std::string& key) {
    return test::SambaEnv(key);
}

// A server-mode report on FS2, logged on as the domain's administrator.
struct MemberServerReport {
    MemberServerReport() : backend(test::Administrator()) {
        controls.domainMode = false;
        dir.QueryTarget = "\\\\" + Env("FS2_HOST");
    }
    void Run(const std::string& group, bool nested) {
        controls.groupName = group;
        controls.includeNested = nested;
        report.Run(controls, host);
        users.clear();
        // A run that displays nobody leaves the table's rows as they were, emptied.
        if (host.status.rfind("Displayed ", 0) != 0)
            return;
        for (int r = 1; r < table.RowCount(); ++r)
            users.push_back(table.Cell(0, r));
    }
    // The cell of `column` in the row of `user`; empty when no row is the user's.
    std::string Cell(const std::string& user, int column) const {
        for (int r = 1; r < table.RowCount(); ++r)
            if (table.Cell(0, r) == user)
                return table.Cell(column, r);
        return {};
    }

    SambaDirectory backend;
    NoCursor cursor;
    DirectoryAccess dir{backend, cursor};
    ReportTable table;
    UserReport report{dir, table, cursor, RegionalSettings::UnitedStates()};
    test::StatusHost host;
    FixedReportControls controls;
    std::vector<std::string> users;
};

class SambaMemberServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (Env("DC_HOST").empty())
            GTEST_SKIP() << "the Samba test servers are not running (bash "
                            "scripts/samba-test-servers.sh start)";
        if (Env("FS2_HOST").empty())
            GTEST_SKIP() << "the test servers run without the member server FS2";
    }
};

TEST_F(SambaMemberServer, ALocalGroupHoldsItsDomainMembersOnlyWithNestedGroups) {
    struct Case {
        std::string group;
        bool nested;
        std::vector<std::string> expected; // before sorting
    };
    std::vector<std::string> share = {"ktdave", "dave"}; // FS2's own account, a domain user
    for (const char* g : {"Engineering", "NestMid"})
        for (std::string& u : test::InChainUsers(g))
            share.push_back(std::move(u));
    const std::vector<Case> cases = {
        // Without the option the server's own accounts alone, as in any server report.
        {"ShareAccess", false, {"ktdave"}},
        {"Administrators", false, {}},
        {"ShareAccess", true, share},
        {"Administrators", true, test::InChainUsers("Domain Admins")},
    };
    MemberServerReport fs2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group + (c.nested ? " nested" : ""));
        fs2.Run(c.group, c.nested);
        const std::vector<std::string> expected = test::Sorted(c.expected);
        EXPECT_EQ(test::Sorted(fs2.users), expected);
        EXPECT_EQ(fs2.users.size(), expected.size()) << "a user twice";
        const std::string n = std::to_string(expected.size());
        EXPECT_EQ(fs2.host.status, expected.empty() ? "No users are in the " + c.group + " group."
                                                    : "Displayed " + n + " of " + n + " users.");
    }
}

TEST_F(SambaMemberServer, DomainMembersComeWithTheirPathsAndTheirControllersRecords) {
    MemberServerReport fs2;
    fs2.Run("ShareAccess", true);
    ASSERT_GE(fs2.users.size(), 2u);
    // The direct members first, the server's own before the domain's, then the groups' users.
    EXPECT_EQ(fs2.users[0], "ktdave");
    EXPECT_EQ(fs2.users[1], "dave");
    // FS2 names SAMDOM's groups in the case its winbindd keeps them in, which need not be the
    // DC's; the groups below them are named by the DC.
    const std::map<std::string, std::string> paths = {
        {"ktdave", ""},
        {"dave", ""},
        {"alice", "SAMDOM\\Engineering"},
        {"u12", "SAMDOM\\NestMid"},
        {"nestpg", "SAMDOM\\NestMid"}, // through its primary group
        {"heidi", "SAMDOM\\NestMid > NestDeep"},
        {"u08", "SAMDOM\\NestMid > NestDeep > CycleA > CycleB"},
    };
    for (const auto& [user, path] : paths) {
        SCOPED_TRACE(user);
        EXPECT_EQ(AsciiUpper(fs2.Cell(user, kMemberThroughColumn)), AsciiUpper(path));
    }
    // FS2's ktdave is its own account; SAMDOM's dave and alice are read from the DC.
    EXPECT_EQ(fs2.Cell("ktdave", kFullNameColumn), "Dave Member");
    EXPECT_EQ(fs2.Cell("dave", kFullNameColumn), "Dave Davis");
    EXPECT_EQ(fs2.Cell("dave", kCommentColumn), "account expires in 30 days");
    EXPECT_EQ(fs2.Cell("alice", kCommentColumn), "Alice description");

    fs2.Run("Administrators", true);
    EXPECT_EQ(AsciiUpper(fs2.Cell("Administrator", kMemberThroughColumn)), "SAMDOM\\DOMAIN ADMINS");
}

} // namespace
