// A controller's local group with members of a trusted domain, against the test servers' two
// domains: SAMDOM's PartnerAccess holds OTHERDOM\PartnerStaff, OTHERDOM's olaf and SAMDOM's
// plead. What OTHERDOM holds is read from ODC1's own database, not through the program.
#include "samba/SambaReportFixtures.h"
#include "samba/SambaTestEnv.h"
#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <unistd.h>

#include "base/CursorControl.h"
#include "directory/DirectoryAccess.h"
#include "directory/UserReport.h"
#include "netapi/NamedControllerDirectory.h"
#include "samba/SambaDirectory.h"
#include "table/ReportColumns.h"
#include "table/ReportTable.h"

using namespace kolmaro;

namespace {

constexpr int kCommentColumn = 5;
constexpr int kFullNameColumn = 7;

std::string Env(const std::string& key) {
    return test::SambaEnv(key);
}

using Record = std::map<std::string, std::string>;

// The records ODC1's database holds for `filter`, with their dn and `attributes` (base64 values
// decoded).
std::vector<Record> OtherDomainSearch(const std::string& filter, const QStringList& attributes) {
    const std::string out =
        test::RunTool(QStringList{"ldbsearch", "-H", QString::fromStdString(Env("OD_SAMDB")),
                                  QString::fromStdString(filter)} +
                      attributes);
    std::vector<Record> records;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const auto colon = line.find(':');
        if (line.empty() || line[0] == '#' || colon == std::string::npos)
            continue;
        const std::string key = line.substr(0, colon);
        if (key == "dn")
            records.emplace_back();
        if (records.empty())
            continue;
        if (line.compare(colon, 3, ":: ") == 0)
            records.back()[key] =
                QByteArray::fromBase64(QByteArray::fromStdString(line.substr(colon + 3)))
                    .toStdString();
        else if (line.compare(colon, 2, ": ") == 0)
            records.back()[key] = line.substr(colon + 2);
    }
    return records;
}

std::string OtherDomainSid(const std::string& account) {
    const auto found = OtherDomainSearch("(sAMAccountName=" + account + ")", {"objectSid"});
    return found.size() == 1 ? found[0].at("objectSid") : std::string();
}

struct Row {
    std::string through;
    std::string fullName;
    std::string comment;
    friend bool operator==(const Row&, const Row&) = default;
};

void PrintTo(const Row& r, std::ostream* os) {
    *os << "{" << r.through << " | " << r.fullName << " | " << r.comment << "}";
}

// A server-mode report of PartnerAccess on DC1 through `api`.
struct PartnerAccessReport {
    explicit PartnerAccessReport(NetApi& api, bool nested) : dir(api, cursor) {
        dir.QueryTarget = "\\\\" + Env("DC_HOST");
        controls.domainMode = false;
        controls.includeNested = nested;
        controls.groupName = "PartnerAccess";
    }
    // User -> its cells.
    std::map<std::string, Row> Run() {
        report.Run(controls, host);
        std::map<std::string, Row> rows;
        const bool nested = controls.includeNested;
        for (int r = 1; r < table.RowCount(); ++r)
            rows[table.Cell(0, r)] = {nested ? table.Cell(kMemberThroughColumn, r) : "",
                                      table.Cell(kFullNameColumn, r),
                                      table.Cell(kCommentColumn, r)};
        return rows;
    }

    NoCursor cursor;
    DirectoryAccess dir;
    ReportTable table;
    UserReport report{dir, table, cursor, RegionalSettings::UnitedStates()};
    test::StatusHost host;
    FixedReportControls controls;
};

class SambaTrust : public ::testing::Test {
protected:
    void SetUp() override {
        if (Env("DC_HOST").empty())
            GTEST_SKIP() << "the Samba test servers are not running (bash "
                            "scripts/samba-test-servers.sh start)";
        if (Env("OD_DOMAIN").empty())
            GTEST_SKIP() << "the test servers run without the trusted domain "
                            "(KOLMARO_SAMBA_TRUST=no)";
        // A SAMDOM ticket, which ODC1 takes through the trust.
        setenv("KRB5_CONFIG", Env("KRB5_CONFIG").c_str(), 1);
        char cache[] = "/tmp/kolmaro-trust-cc-XXXXXX";
        const int fd = mkstemp(cache);
        ASSERT_GE(fd, 0);
        close(fd);
        cacheFile_ = cache;
        std::string error;
        ASSERT_TRUE(test::Kinit("u05@" + Env("DC_REALM"), Env("DC_USERPASS"), "FILE:" + cacheFile_,
                                {}, &error))
            << error;
    }
    void TearDown() override {
        if (!cacheFile_.empty())
            unlink(cacheFile_.c_str());
    }

    SambaCredentials Ticket() const { return SambaCredentials::TicketCache("FILE:" + cacheFile_); }

    // The rows the nested report must give: plead directly, PartnerStaff's members as ODC1's
    // directory holds them, with the records ODC1 keeps.
    static std::map<std::string, Row> NestedRows() {
        std::map<std::string, Row> rows = {{"plead", {"", "", "in PartnerAccess"}}};
        const auto staff = OtherDomainSearch("(sAMAccountName=PartnerStaff)", {"dn"});
        EXPECT_EQ(staff.size(), 1u);
        if (staff.size() != 1)
            return rows;
        const auto members = OtherDomainSearch("(memberOf=" + staff[0].at("dn") + ")",
                                               {"sAMAccountName", "displayName", "description"});
        EXPECT_EQ(members.size(), 2u);
        for (const Record& m : members)
            rows[m.at("sAMAccountName")] = {Env("OD_DOMAIN") + "\\PartnerStaff",
                                            m.at("displayName"), m.at("description")};
        return rows;
    }

private:
    std::string cacheFile_;
};

TEST_F(SambaTrust, TheControllerNamesTheTrustedDomainsMembersAndTheReportLeavesThemOut) {
    SambaDirectory dc(test::Administrator());
    std::vector<Sid> sids;
    ASSERT_EQ(dc.LocalGroupGetMembers("\\\\" + Env("DC_HOST"), "PartnerAccess", 0, sids), 0);
    std::map<std::string, std::pair<std::string, SidType>> named;
    for (const Sid& sid : sids) {
        AccountName name;
        ASSERT_EQ(dc.LookupAccountSid(Env("DC_HOST"), sid, name), 0) << sid.text;
        named[sid.text] = {name.domain + "\\" + name.account, name.type};
    }
    const std::string od = Env("OD_DOMAIN");
    EXPECT_EQ(named.size(), 3u);
    EXPECT_EQ(named[OtherDomainSid("PartnerStaff")],
              std::make_pair(od + "\\PartnerStaff", SidType::Group));
    EXPECT_EQ(named[OtherDomainSid("olaf")], std::make_pair(od + "\\olaf", SidType::User));

    // Without nested groups a controller's local group lists its own domain's users only, with
    // either logon.
    for (const bool ticket : {false, true}) {
        SCOPED_TRACE(ticket ? "ticket" : "password");
        SambaDirectory api(ticket ? Ticket() : test::Administrator());
        PartnerAccessReport report(api, false);
        EXPECT_EQ(report.Run(),
                  (std::map<std::string, Row>{{"plead", {"", "", "in PartnerAccess"}}}));
        EXPECT_EQ(report.host.status, "Displayed 1 of 1 users.");
    }
}

TEST_F(SambaTrust, NestedGroupsOfTheTrustedDomainAreReadAtItsController) {
    SambaDirectory api(Ticket());
    PartnerAccessReport report(api, true);
    std::map<std::string, Row> rows = report.Run();
    // A user of the trusted domain in the group itself is no group to expand; should it come,
    // it comes directly and with OTHERDOM's record.
    if (const auto olaf = rows.find("olaf"); olaf != rows.end()) {
        EXPECT_EQ(olaf->second, (Row{"", "Olaf Outside", "in SAMDOM\\PartnerAccess itself"}));
        rows.erase(olaf);
    }
    const std::map<std::string, Row> expected = NestedRows();
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(rows.contains("björn")) << "a name beyond ASCII";
    const std::string n = std::to_string(report.table.RowCount() - 1);
    EXPECT_EQ(report.host.status, "Displayed " + n + " of " + n + " users.");
}

TEST_F(SambaTrust, ATrustedGroupThatCannotBeReadIsNamedAndTheRunGoesOn) {
    // Neither the trusted group nor the trusted user olaf, a direct member, can be read there:
    // both are named, and the run shows the rest.
    const std::string od = Env("OD_DOMAIN");
    struct Case {
        const char* name;
        bool ticket;
        std::string controller; // named for OTHERDOM; empty: discovered
        std::string reason;
    };
    const Case cases[] = {
        // ODC1 would check a SAMDOM password with DC1, which refuses it the anonymous session
        // that check starts on.
        {"password logon", false, "", "(Error 5 : Access is denied.)"},
        {"controller that does not answer", true, Env("UNREACHABLE_HOST"),
         "(Error 53 : The network path was not found.)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NamedControllers named;
        if (!c.controller.empty())
            named.Set(od, c.controller);
        NamedControllerDirectory api(
            std::make_unique<SambaDirectory>(c.ticket ? Ticket() : test::Administrator()), named);
        PartnerAccessReport report(api, true);
        EXPECT_EQ(report.Run(),
                  (std::map<std::string, Row>{{"plead", {"", "", "in PartnerAccess"}}}));
        EXPECT_EQ(report.host.status, "Displayed 1 of 2 users. Not expanded: PartnerAccess > " +
                                          od + "\\PartnerStaff " + c.reason +
                                          " Not read: PartnerAccess > olaf " + c.reason);
    }
}

} // namespace
