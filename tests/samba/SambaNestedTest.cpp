// Reports that include nested groups against the Samba test DC, held against what its directory
// service says: an LDAP in-chain search (every user below the group through any depth of
// nesting) plus the accounts whose primary group is the group or one nested in it; and the
// report read over LDAP against the one read over SAMR, cell for cell.
#include "base/CursorControl.h"
#include "samba/SambaReportFixtures.h"
#include "samba/SambaTestEnv.h"
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "directory/DirectoryAccess.h"
#include "directory/ENTException.h"
#include "directory/UserReport.h"
#include "samba/SambaDirectory.h"
#include "table/ReportTable.h"

using namespace kolmaro;

namespace {

std::string Env(const std::string& key) {
    return test::SambaEnv(key);
}

// A report with nested groups on the test DC, in domain or server mode.
struct NestedReport {
    explicit NestedReport(bool domainMode) : backend(test::Administrator()) {
        controls.domainMode = domainMode;
        controls.includeNested = true;
        if (domainMode) {
            dir.QueryTarget = Env("DC_DOMAIN");
            dir.DCName = "\\\\" + Env("DC_HOST");
        } else {
            dir.QueryTarget = "\\\\" + Env("DC_HOST");
        }
    }
    // Every cell of every row, in row order.
    std::vector<std::vector<std::string>> Rows() const {
        std::vector<std::vector<std::string>> rows;
        for (int r = 1; r < table.RowCount(); ++r) {
            std::vector<std::string>& row = rows.emplace_back();
            for (int c = 0; c < table.ColCount(); ++c)
                row.push_back(table.Cell(c, r));
        }
        return rows;
    }
    // User -> Member Through, and the users in row order.
    std::map<std::string, std::string> Run(const std::string& group) {
        controls.groupName = group;
        report.Run(controls, host);
        through.clear();
        users.clear();
        for (int r = 1; r < table.RowCount(); ++r) {
            users.push_back(table.Cell(0, r));
            through[table.Cell(0, r)] = table.Cell(kMemberThroughColumn, r);
        }
        return through;
    }

    SambaDirectory backend;
    NoCursor cursor;
    DirectoryAccess dir{backend, cursor};
    ReportTable table;
    UserReport report{dir, table, cursor, RegionalSettings::UnitedStates()};
    test::StatusHost host;
    FixedReportControls controls;
    std::vector<std::string> users;
    std::map<std::string, std::string> through;
};

class SambaNested : public ::testing::Test {
protected:
    void SetUp() override {
        if (Env("DC_HOST").empty())
            GTEST_SKIP() << "the Samba test servers are not running (bash "
                            "scripts/samba-test-servers.sh start)";
    }
};

TEST_F(SambaNested, TheNestedReportHoldsWhatTheDirectoryCountsThroughTheChain) {
    NestedReport domain(true);
    NestedReport server(false);
    struct Case {
        NestedReport& report;
        std::string group;
    };
    const std::vector<Case> cases = {
        {domain, "AllStaff"},
        {domain, "NestTop"},
        {domain, "NestMid"},
        {domain, "CycleA"},
        {server, "NestLocal"},
        {server, "Administrators"},
        {server, "Remote Desktop Users"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        c.report.Run(c.group);
        const std::vector<std::string> expected = test::Sorted(test::InChainUsers(c.group));
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(test::Sorted(c.report.users), expected);
        EXPECT_EQ(c.report.users.size(), test::Sorted(c.report.users).size()) << "a user twice";
        // Then, in domain mode, where the records came from.
        const std::string n = std::to_string(expected.size());
        EXPECT_EQ(c.report.host.status.rfind("Displayed " + n + " of " + n + " users", 0), 0u)
            << c.report.host.status;
    }
}

TEST_F(SambaNested, OverLdapAndOverSamrTheReportIsTheSameCellForCell) {
    NestedReport ldap(true), samr(true);
    ldap.dir.Protocol = ReadProtocol::Ldap;
    samr.dir.Protocol = ReadProtocol::Samr;
    for (NestedReport* r : {&ldap, &samr})
        r->controls.getGlobalGroups = r->controls.getLocalGroups = true;
    const std::string from = " users (from " + Env("DC_HOST");
    for (const char* group : {"AllStaff", "NestTop", "NestMid", "CycleA", "CycleB", "PrimaryGrp",
                              "LdapRules", "NestBulk"}) {
        SCOPED_TRACE(group);
        samr.Run(group);
        ldap.Run(group);
        ASSERT_FALSE(samr.users.empty());
        EXPECT_EQ(ldap.Rows(), samr.Rows());
        const std::string n = std::to_string(samr.users.size());
        EXPECT_EQ(samr.host.status, "Displayed " + n + " of " + n + from + ").");
        EXPECT_EQ(ldap.host.status, "Displayed " + n + " of " + n + from + ", read over LDAP).");
    }
    // NestBulk's 49 groups hold BigGroup's users, each once.
    NestedReport direct(true);
    direct.controls.includeNested = false;
    direct.Run("BigGroup");
    EXPECT_EQ(test::Sorted(ldap.users), test::Sorted(direct.users));
    EXPECT_EQ(ldap.users.size(), static_cast<std::size_t>(std::stoi(Env("BULK"))));
    EXPECT_EQ(ldap.through[ldap.users.front()].rfind("NestBulk", 0), 0u);

    // A group that is none, and a name of no group, fail alike.
    for (const char* group : {"LocalRes", "NoSuchGroup"}) {
        SCOPED_TRACE(group);
        std::optional<NetStatus> overLdap, overSamr;
        try {
            ldap.Run(group);
        } catch (const ENTException& e) {
            overLdap = e.ErrorCode;
        }
        try {
            samr.Run(group);
        } catch (const ENTException& e) {
            overSamr = e.ErrorCode;
        }
        EXPECT_TRUE(overLdap.has_value());
        EXPECT_EQ(overLdap, overSamr);
    }
}

TEST_F(SambaNested, EachUserShowsTheFirstPathAndTheCycleEnds) {
    NestedReport domain(true);
    EXPECT_EQ(domain.Run("AllStaff").size(), 13u);
    EXPECT_EQ(domain.host.status,
              "Displayed 13 of 13 users (from " + Env("DC_HOST") + ", read over LDAP).");
    EXPECT_EQ(domain.users.front(), "frank");

    const std::map<std::string, std::string> nested = {
        {"u11", ""},
        {"u12", "NestMid"},
        {"nestpg", "NestMid"}, // through its primary group
        {"heidi", "NestMid > NestDeep"},
        {"u07", "NestMid > NestDeep > CycleA"},
        {"u08", "NestMid > NestDeep > CycleA > CycleB"},
    };
    EXPECT_EQ(domain.Run("NestTop"), nested);
    EXPECT_EQ(domain.users.front(), "u11");
    EXPECT_EQ(domain.users.back(), "u08");
    EXPECT_EQ(domain.table.Cell(kMemberThroughColumn, 0), "Member Through");

    // From inside the cycle it closes on itself.
    EXPECT_EQ(domain.Run("CycleB"), (std::map<std::string, std::string>{
                                        {"u08", ""}, {"u12", "CycleA"}, {"u07", "CycleA"}}));

    // A controller's domain-local group: the domain group in it, expanded the same way.
    NestedReport server(false);
    std::map<std::string, std::string> local = {{"u10", ""}};
    for (const auto& [user, path] : nested)
        if (user != "u11")
            local[user] = path; // NestMid is the first group below NestLocal too
    EXPECT_EQ(server.Run("NestLocal"), local);
}

} // namespace
