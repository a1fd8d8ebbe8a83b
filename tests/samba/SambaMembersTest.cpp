// Server reports of local groups against the Samba test servers: members no server can name, and
// a domain controller's local groups, held against what rpcclient lists.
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
#include <sstream>

#include "directory/DirectoryAccess.h"
#include "directory/UserReport.h"
#include "samba/SambaDirectory.h"
#include "table/ReportTable.h"

using namespace kolmaro;

namespace {

std::string Env(const std::string& key) {
    return test::SambaEnv(key);
}

std::string Rpc(const std::string& host, const std::string& auth, const std::string& commands) {
    QProcess p;
    p.start("rpcclient", {"-A", QString::fromStdString(auth), QString::fromStdString(host), "-c",
                          QString::fromStdString(commands)});
    p.waitForFinished(120000);
    return p.readAllStandardOutput().toStdString();
}

// The SIDs rpcclient's queryaliasmem lists, as "sid:[S-1-…]".
std::vector<std::string> AliasMemberSids(const std::string& host, const std::string& auth,
                                         const std::string& domain, const std::string& rid) {
    std::vector<std::string> sids;
    const std::string out = Rpc(host, auth, "queryaliasmem " + domain + " " + rid);
    for (auto at = out.find("sid:["); at != std::string::npos; at = out.find("sid:[", at + 1))
        sids.push_back(out.substr(at + 5, out.find(']', at) - at - 5));
    return sids;
}

// rpcclient's lookupsids line for one SID: "S-1-… DOMAIN\name (type)".
std::string LookedUp(const std::string& host, const std::string& auth, const std::string& sid) {
    std::istringstream in(Rpc(host, auth, "lookupsids " + sid));
    for (std::string line; std::getline(in, line);)
        if (line.rfind(sid + " ", 0) == 0)
            return line.substr(sid.size() + 1);
    return {};
}

SambaCredentials FromFile(const std::string& key) {
    std::string error;
    auto c = SambaCredentials::FromAuthFile(Env(key), error);
    EXPECT_TRUE(c.has_value()) << error;
    return c ? std::move(*c) : SambaCredentials::Password("", "", "");
}

// A server-mode report as the window runs it, on `target` with the logon of `authKey`.
struct ServerReport {
    ServerReport(const std::string& target, const std::string& authKey)
        : backend(FromFile(authKey)) {
        dir.QueryTarget = target;
        controls.domainMode = false;
    }
    void Run(const std::string& group) {
        controls.groupName = group;
        report.Run(controls, host);
    }
    std::vector<std::string> Row(int row) const {
        std::vector<std::string> cells;
        for (int c = 0; c < kReportColumnCount; ++c)
            cells.push_back(table.Cell(c, row));
        return cells;
    }
    std::vector<std::string> Users() const {
        std::vector<std::string> names;
        for (int r = 1; r < table.RowCount(); ++r)
            names.push_back(table.Cell(0, r));
        return names;
    }

    SambaDirectory backend;
    NoCursor cursor;
    DirectoryAccess dir{backend, cursor};
    ReportTable table;
    UserReport report{dir, table, cursor, RegionalSettings::UnitedStates()};
    test::StatusHost host;
    FixedReportControls controls;
};

std::vector<std::string> OnlySid(const std::string& sid) {
    std::vector<std::string> row(kReportColumnCount);
    row[0] = sid;
    return row;
}

class SambaMembers : public ::testing::Test {
protected:
    void SetUp() override {
        if (Env("DC_HOST").empty())
            GTEST_SKIP() << "the Samba test servers are not running (bash "
                            "scripts/samba-test-servers.sh start)";
    }
};

TEST_F(SambaMembers, ADeletedAccountsSidIsARowOfItsOwn) {
    // Orphans: ktalice, ktcarol and the SID ktgone left behind when it was deleted.
    const std::string gone = Env("GONE_SID");
    EXPECT_EQ(LookedUp(Env("SA_HOST"), Env("SA_AUTH"), gone), "*unknown*\\*unknown* (8)");
    ServerReport fs("\\\\" + Env("SA_NAME"), "SA_AUTH");
    AccountName name;
    EXPECT_EQ(fs.backend.LookupAccountSid(Env("SA_NAME"), Sid{gone}, name), net_status::NoneMapped);

    // The rows come in the server's order, as rpcclient lists the members.
    const std::string groups = Rpc(Env("SA_HOST"), Env("SA_AUTH"), "enumalsgroups domain");
    const auto at = groups.find("group:[Orphans] rid:[");
    ASSERT_NE(at, std::string::npos) << groups;
    const std::string rid = groups.substr(at + 21, groups.find(']', at + 21) - at - 21);
    std::vector<std::string> all, accounts;
    for (const std::string& sid : AliasMemberSids(Env("SA_HOST"), Env("SA_AUTH"), "domain", rid)) {
        const std::string named = LookedUp(Env("SA_HOST"), Env("SA_AUTH"), sid);
        const std::string prefix = Env("SA_NAME") + "\\";
        all.push_back(sid == gone ? sid
                                  : named.substr(prefix.size(), named.find(' ') - prefix.size()));
        if (sid != gone)
            accounts.push_back(all.back());
    }
    std::vector<std::string> sorted = accounts;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, (std::vector<std::string>{"ktalice", "ktcarol"}));

    struct Case {
        ReportFilter filter;
        std::vector<std::string> users;
    };
    const std::vector<Case> cases = {
        {ReportFilter::None, all},
        {ReportFilter::DisabledOnly, {}},
        {ReportFilter::BadPasswordsOnly, accounts}, // 0 or more: every account
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.filter));
        fs.controls.filter = c.filter;
        fs.Run("Orphans");
        std::vector<std::string> users = fs.Users();
        EXPECT_EQ(users, c.users);
        EXPECT_EQ(fs.host.status, "Displayed " + std::to_string(c.users.size()) + " of 3 users.");
        if (c.filter == ReportFilter::None) {
            const auto row = std::find(all.begin(), all.end(), gone) - all.begin() + 1;
            EXPECT_EQ(fs.Row(static_cast<int>(row)), OnlySid(gone));
        }
    }
}

TEST_F(SambaMembers, AControllersLocalGroupsHoldItsDomainsUsers) {
    // rpcclient names each member; the report keeps the users of the DC's domain, and lists what
    // no one can name by its SID. Groups (Domain Admins) are no users.
    ServerReport dc("\\\\" + Env("DC_HOST"), "DC_AUTH");
    PrimaryDomainInfo role;
    ASSERT_EQ(dc.backend.GetPrimaryDomainInfo(dc.dir.QueryTarget, role), 0);
    EXPECT_TRUE(IsDomainController(role.role));
    EXPECT_EQ(role.domainNameFlat, Env("DC_DOMAIN"));

    struct Case {
        std::string group, rid;
        std::vector<std::string> atLeast; // besides what rpcclient shows
    };
    const std::vector<Case> cases = {
        {"Administrators", "0x220", {"Administrator", "u09"}},
        {"Remote Desktop Users", "0x22b", {"u10", "alice"}},
        {"Backup Operators", "0x227", {"heidi", Env("FOREIGN_SID")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        std::vector<std::string> expected;
        for (const std::string& sid :
             AliasMemberSids(Env("DC_HOST"), Env("DC_AUTH"), "builtin", c.rid)) {
            const std::string named = LookedUp(Env("DC_HOST"), Env("DC_AUTH"), sid);
            const std::string prefix = Env("DC_DOMAIN") + "\\";
            if (named.starts_with("*unknown*"))
                expected.push_back(sid);
            else if (named.starts_with(prefix) && named.ends_with(" (1)") &&
                     named.find('$') == std::string::npos)
                expected.push_back(named.substr(prefix.size(), named.size() - prefix.size() - 4));
        }
        dc.Run(c.group);
        std::vector<std::string> users = dc.Users();
        std::sort(users.begin(), users.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(users, expected);
        for (const std::string& u : c.atLeast)
            EXPECT_NE(std::find(users.begin(), users.end(), u), users.end()) << u;
        EXPECT_EQ(dc.host.status, "Displayed " + std::to_string(expected.size()) + " of " +
                                      std::to_string(expected.size()) + " users.");
    }
    // A domain-local group of the domain itself behaves the same; its computer account is
    // left out as in a domain group.
    dc.Run("LocalRes");
    std::vector<std::string> users = dc.Users();
    std::sort(users.begin(), users.end());
    EXPECT_EQ(users, (std::vector<std::string>{"alice", "u08"}));
}

} // namespace
