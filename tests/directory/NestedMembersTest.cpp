#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "directory/DirectoryFixtures.h"
#include "directory/NestedMembers.h"
#include "directory/UserReport.h"
#include "netapi/DirectoryThread.h"
#include "support/ColumnTitles.h"
#include "table/ReportTable.h"

using namespace kolmaro;
using namespace kolmaro::testing;

namespace {

// A domain of groups holding users and groups; the first group is the one reported.
struct Graph {
    const char* name;
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    std::vector<std::pair<std::string, std::string>> primary; // user, its primary group
    std::vector<std::string> unreadable; // groups whose listing is refused (access denied)
    std::vector<std::pair<std::string, std::string>> expected; // user, member through
    std::vector<GroupNotExpanded> notExpanded;
};

std::vector<Graph> Graphs() {
    return {
        {"direct members only", {{"Top", {"a", "b"}}}, {}, {}, {{"a", ""}, {"b", ""}}, {}},
        {"three levels deep",
         {{"Top", {"a", "L1"}}, {"L1", {"b", "L2"}}, {"L2", {"c", "L3"}}, {"L3", {"d"}}},
         {},
         {},
         {{"a", ""}, {"b", "L1"}, {"c", "L1 > L2"}, {"d", "L1 > L2 > L3"}},
         {}},
        {"a cycle, and back to the top",
         {{"Top", {"A"}}, {"A", {"x", "B"}}, {"B", {"y", "A", "Top"}}},
         {},
         {},
         {{"x", "A"}, {"y", "A > B"}},
         {}},
        {"a diamond: the first path found stays",
         {{"Top", {"L", "R"}},
          {"L", {"shared", "left"}},
          {"R", {"shared", "right", "Deep"}},
          {"Deep", {"left", "L"}}},
         {},
         {},
         {{"shared", "L"}, {"left", "L"}, {"right", "R"}},
         {}},
        {"breadth first: a shallow group before a deeper one",
         {{"Top", {"G1", "G2"}}, {"G1", {"a", "G3"}}, {"G2", {"b"}}, {"G3", {"c"}}},
         {},
         {},
         {{"a", "G1"}, {"b", "G2"}, {"c", "G1 > G3"}},
         {}},
        {"a direct member is direct, also when nested too",
         {{"Top", {"G", "a"}}, {"G", {"a", "b"}}},
         {},
         {},
         {{"a", ""}, {"b", "G"}},
         {}},
        {"primary group at the second level",
         {{"Top", {"G"}}, {"G", {"H"}}, {"H", {}}},
         {{"p", "H"}, {"q", "Top"}},
         {},
         {{"q", ""}, {"p", "G > H"}},
         {}},
        {"computer accounts are left out at every level",
         {{"Top", {"WS1$", "G"}}, {"G", {"WS2$", "u"}}},
         {},
         {},
         {{"u", "G"}},
         {}},
        {"an unreadable group is named, the others expanded",
         {{"Top", {"a", "Secret", "Open"}},
          {"Secret", {"s", "Deeper"}},
          {"Deeper", {"d"}},
          {"Open", {"o"}}},
         {},
         {"Secret"},
         {{"a", ""}, {"o", "Open"}},
         {{"Top > Secret", net_status::AccessDenied}}},
    };
}

SampleDirectory DomainOf(const Graph& g) {
    SampleDirectory d;
    d.AddDomain("CORP", "\\\\DC1");
    d.SetLocalComputer(std::nullopt, std::vector<std::string>{"CORP"});
    std::set<std::string> groups, users;
    for (const auto& [group, members] : g.groups)
        groups.insert(group);
    for (const auto& [group, members] : g.groups)
        for (const std::string& m : members)
            if (!groups.contains(m) && users.insert(m).second)
                d.AddUser("CORP", User(m));
    constexpr std::uint32_t kFirstGroupRid = 2000;
    for (std::size_t i = 0; i < g.groups.size(); ++i)
        d.AddGroup("CORP", g.groups[i].first, kFirstGroupRid + static_cast<std::uint32_t>(i));
    for (const auto& [group, members] : g.groups)
        for (const std::string& m : members)
            d.AddGroupMember("CORP", group, m);
    for (const auto& [user, group] : g.primary) {
        UserInfo3 u = User(user);
        const auto at = std::find_if(g.groups.begin(), g.groups.end(),
                                     [&](const auto& entry) { return entry.first == group; });
        u.primary_group_id = kFirstGroupRid + static_cast<std::uint32_t>(at - g.groups.begin());
        d.AddUser("CORP", u);
    }
    for (const std::string& group : g.unreadable)
        d.InjectFault(NetCall::GroupGetUsers, net_status::AccessDenied, {.argument = group});
    return d;
}

std::vector<std::pair<std::string, std::string>> Found(const NestedListing& listing) {
    std::vector<std::pair<std::string, std::string>> found;
    for (const NestedMember& m : listing.members)
        found.emplace_back(m.name, m.through);
    return found;
}

TEST(NestedMembers, EachUserOnceWithTheFirstPathBreadthFirst) {
    for (const Graph& g : Graphs()) {
        SCOPED_TRACE(g.name);
        SampleDirectory sample = DomainOf(g);
        CountingCursor cursor;
        DirectoryAccess dir(sample, cursor);
        dir.DCName = "\\\\DC1";
        std::vector<std::size_t> counts;
        const NestedListing listing =
            ExpandGlobalGroup(dir, g.groups.front().first, [&](std::size_t n) {
                counts.push_back(n);
                return true;
            });
        EXPECT_EQ(Found(listing), g.expected);
        EXPECT_EQ(listing.notExpanded, g.notExpanded);
        ASSERT_FALSE(counts.empty());
        EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
        EXPECT_EQ(counts.back(), g.expected.size());
        // Each group is read once, however many paths lead to it.
        EXPECT_LE(sample.CallCount(NetCall::GroupGetUsers), g.groups.size());
    }
}

// What a bulk read of the graph's nesting gives: the top group first, the others in reverse (a
// bulk read keeps no order), none of those it could not read.
std::vector<GroupListing> ListingsOf(const Graph& g) {
    std::set<std::string> groups;
    for (const auto& [group, members] : g.groups)
        groups.insert(group);
    std::vector<GroupListing> listings;
    for (const auto& [group, members] : g.groups) {
        if (std::find(g.unreadable.begin(), g.unreadable.end(), group) != g.unreadable.end())
            continue;
        GroupListing& l = listings.emplace_back();
        l.name = group;
        for (const std::string& m : members)
            if (groups.contains(m))
                l.groups.push_back({m, {}, SidType::Group});
            else
                l.users.push_back(m);
        for (const auto& [user, primary] : g.primary)
            if (primary == group)
                l.users.push_back(user);
    }
    if (!listings.empty())
        std::reverse(listings.begin() + 1, listings.end());
    return listings;
}

TEST(NestedMembers, ListingsReadInBulkGiveTheSameWalkAndOnlyTheOthersAreAsked) {
    for (const Graph& g : Graphs()) {
        SCOPED_TRACE(g.name);
        SampleDirectory sample = DomainOf(g);
        CountingCursor cursor;
        DirectoryAccess dir(sample, cursor);
        dir.DCName = "\\DC1";
        const std::vector<GroupListing> listings = ListingsOf(g);
        const NestedListing listing = ExpandGlobalGroup(
            dir, g.groups.front().first, [](std::size_t) { return true; }, &listings);
        EXPECT_EQ(Found(listing), g.expected);
        EXPECT_EQ(listing.notExpanded, g.notExpanded);
        // An unreadable group is asked, and refuses, as without the listings.
        EXPECT_EQ(sample.CallCount(NetCall::GroupGetUsers), g.unreadable.size());
        EXPECT_EQ(sample.CallCount(NetCall::GroupGetMemberGroups), 0u);
    }
}

TEST(NestedMembers, StoppingEndsTheWalkBetweenGroups) {
    const Graph g = Graphs()[1]; // three levels deep
    SampleDirectory sample = DomainOf(g);
    CountingCursor cursor;
    DirectoryAccess dir(sample, cursor);
    dir.DCName = "\\\\DC1";
    int reports = 0;
    EXPECT_THROW(ExpandGlobalGroup(dir, "Top", [&](std::size_t) { return ++reports < 2; }),
                 ECallStopped);
    EXPECT_EQ(reports, 2);
    EXPECT_EQ(sample.CallCount(NetCall::GroupGetUsers), 2u); // Top and L1; L2 never asked
}

TEST(NestedMembers, ALocalGroupOfAControllerExpandsItsDomainGroups) {
    SampleDirectory d;
    d.AddDomain("CORP", "\\\\DC1");
    d.SetLocalComputer(std::nullopt, std::vector<std::string>{"CORP"});
    for (const char* u : {"direct", "inner", "deep", "DC1$"})
        d.AddUser("CORP", User(u));
    d.AddGroup("CORP", "Team");
    d.AddGroup("CORP", "Core");
    d.AddGroupMember("CORP", "Team", "inner");
    d.AddGroupMember("CORP", "Team", "DC1$");
    d.AddGroupMember("CORP", "Team", "Core");
    d.AddGroupMember("CORP", "Core", "deep");
    d.AddGroupMember("CORP", "Core", "direct");
    d.AddLocalGroup("CORP", "Access");
    for (const char* m : {"Team", "direct", "S-1-5-21-9-9-9-1199"})
        d.AddLocalGroupMember("CORP", "Access", m);
    CountingCursor cursor;
    DirectoryAccess dir(d, cursor);
    dir.QueryTarget = "\\\\DC1";
    const NestedListing listing = ExpandLocalGroup(dir, "Access", [](std::size_t) { return true; });
    EXPECT_EQ(listing.members, (std::vector<NestedMember>{{"direct", true, ""},
                                                          {"S-1-5-21-9-9-9-1199", false, ""},
                                                          {"inner", true, "Team"},
                                                          {"deep", true, "Team > Core"}}));
    EXPECT_TRUE(listing.notExpanded.empty());
}

TEST(NestedMembers, AMemberServerAsksTheDomainsControllerForItsGroups) {
    SampleDirectory sample = SampleDirectory::BuiltIn();
    CountingCursor cursor;
    DirectoryAccess dir(sample, cursor);
    dir.QueryTarget = "\\\\FS1";
    const NestedListing listing =
        ExpandLocalGroup(dir, "Share Editors", [](std::size_t) { return true; });
    // Its own accounts, then its direct member CORP\jmueller, then those of CORP\Finance (where
    // jmueller is not repeated): all of CORP's records are on CORP's controller, asked once.
    EXPECT_EQ(listing.members,
              (std::vector<NestedMember>{{"scanner", true, "", ""},
                                         {"kasse", true, "", ""},
                                         {"jmueller", true, "", "\\\\DC1"},
                                         {"anna.schmidt", true, "CORP\\Finance", "\\\\DC1"},
                                         {"siobhan.oconnor", true, "CORP\\Finance", "\\\\DC1"}}));
    EXPECT_TRUE(listing.notExpanded.empty());
    EXPECT_EQ(sample.CallCount(NetCall::GetDCName), 1u);

    // A domain whose controller cannot be found is named, and the rest stands.
    sample.InjectFault(NetCall::GetDCName, net_status::DCNotFound);
    const NestedListing lost =
        ExpandLocalGroup(dir, "Share Editors", [](std::size_t) { return true; });
    EXPECT_EQ(lost.members.size(), 2u);
    EXPECT_EQ(lost.notExpanded, (std::vector<GroupNotExpanded>{
                                    {"Share Editors > CORP\\jmueller", net_status::DCNotFound},
                                    {"Share Editors > CORP\\Finance", net_status::DCNotFound}}));
}

TEST(NestedMembers, TheNoticeNamesEachPathAndItsError) {
    EXPECT_EQ(NotExpandedNotice({}), "");
    EXPECT_EQ(NotExpandedNotice({{"AllStaff > Secret", net_status::AccessDenied}}),
              " Not expanded: AllStaff > Secret (Error 5 : Access is denied.)");
    EXPECT_EQ(NotExpandedNotice({{"A > B", 5}, {"A > C > D", 1722}}),
              " Not expanded: A > B (Error 5 : Access is denied.); A > C > D (Error 1722 : The "
              "RPC server is unavailable.)");
}

class NestedReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "America/New_York", 1);
        ReloadTimeZone();
        dir.QueryTarget = "CORP";
        dir.DCName = "\\\\DC1";
        controls.groupName = "All Company";
        controls.includeNested = true;
    }
    std::vector<std::string> Column(int storedCol) const {
        std::vector<std::string> texts;
        for (int r = 1; r < table.RowCount(); ++r)
            texts.push_back(table.Cell(storedCol, r));
        return texts;
    }

    SampleDirectory sample = SampleDirectory::BuiltIn();
    CountingCursor cursor;
    DirectoryAccess dir{sample, cursor};
    ReportTable table;
    UserReport report{dir, table, cursor, RegionalSettings::UnitedStates()};
    FixedReportControls controls;
    RecordingHost host;
};

TEST_F(NestedReportTest, TheLastColumnSaysThroughWhichGroupsAndGoesWithTheOption) {
    report.Run(controls, host);
    ASSERT_EQ(table.ColCount(), 19);
    EXPECT_EQ(table.Cell(18, 0), "Member Through");
    for (int c = 0; c < 18; ++c)
        EXPECT_EQ(table.Cell(c, 0), test::kColumnTitles[static_cast<std::size_t>(c)]);
    const std::vector<std::string> users = Column(0);
    const std::vector<std::string> through = Column(18);
    ASSERT_EQ(users.size(), 15u);
    EXPECT_EQ(host.status, "Displayed 15 of 15 users (from DC1).");
    const auto at = [&](const std::string& user) {
        return through[static_cast<std::size_t>(std::find(users.begin(), users.end(), user) -
                                                users.begin())];
    };
    EXPECT_EQ(users.front(), "it.admin");
    EXPECT_EQ(at("it.admin"), "");
    EXPECT_EQ(at("daniel.kim"), "Departments > Engineering"); // in R&D Team as well
    EXPECT_EQ(at("nina.berg"), "Departments > Core Team");    // through her primary group
    EXPECT_EQ(at("henry.ford"), "Departments > Core Team > Cycle A > Cycle B");
    EXPECT_EQ(std::count(users.begin(), users.end(), "WS02$"), 0);
    EXPECT_NE(
        std::find(host.captions.begin(), host.captions.end(), "Domain Kolmaro - Members found: 15"),
        host.captions.end());

    // Hidden, it stays hidden while the option is on; off, the table is as it always was.
    table.ConcealColumn(18);
    table.ConcealColumn(5);
    report.Run(controls, host);
    EXPECT_EQ(table.ColCount(), 17);
    EXPECT_TRUE(table.IsColumnConcealed(18));
    controls.includeNested = false;
    report.Run(controls, host);
    EXPECT_EQ(table.ColCount(), 17);
    EXPECT_FALSE(table.IsColumnConcealed(18));
    EXPECT_TRUE(table.IsColumnConcealed(5));
    EXPECT_EQ(table.Cell(18, 0), "");
    EXPECT_EQ(host.status,
              "Displayed 1 of 1 users (from DC1)."); // it.admin, the only direct member
}

TEST_F(NestedReportTest, AMemberServersDomainUsersComeWithTheirControllersRecords) {
    dir.QueryTarget = "\\\\FS1";
    controls.domainMode = false;
    controls.groupName = "Share Editors";
    report.Run(controls, host);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"scanner", "kasse", "jmueller", "anna.schmidt",
                                                   "siobhan.oconnor"}));
    EXPECT_EQ(Column(7)[2], "Jürgen Müller"); // a direct member, from CORP's controller
    EXPECT_EQ(Column(18)[2], "");
    EXPECT_EQ(Column(18)[3], "CORP\\Finance");
    EXPECT_EQ(host.status, "Displayed 5 of 5 users.");
}

TEST_F(NestedReportTest, ADomainUserWhoseControllerGivesNoRecordIsToldAndTheRunGoesOn) {
    // A trust that refuses the logon, or a controller that stopped answering after the listing.
    dir.QueryTarget = "\\\\FS1";
    controls.domainMode = false;
    controls.groupName = "Share Editors";
    sample.InjectFault(NetCall::UserGetInfo, net_status::AccessDenied,
                       {.argument = "jmueller", .server = "\\\\DC1"});
    sample.InjectFault(NetCall::UserGetInfo, 1722,
                       {.argument = "siobhan.oconnor", .server = "\\\\DC1"});
    report.Run(controls, host);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"scanner", "kasse", "anna.schmidt"}));
    EXPECT_EQ(host.status, "Displayed 3 of 5 users. Not read: Share Editors > jmueller (Error 5 : "
                           "Access is denied.); Share Editors > CORP\\Finance > siobhan.oconnor "
                           "(Error 1722 : The RPC server is unavailable.)");
}

TEST_F(NestedReportTest, AnUnreadableGroupIsToldAndTheRunGoesOn) {
    sample.InjectFault(NetCall::GroupGetUsers, net_status::AccessDenied, {.argument = "Sales"});
    sample.InjectFault(NetCall::GroupGetMemberGroups, 1722, {.argument = "Core Team"});
    report.Run(controls, host);
    EXPECT_EQ(host.status,
              "Displayed 8 of 8 users (from DC1). Not expanded: All Company > Departments > "
              "Sales (Error 5 : Access is denied.); All Company > Departments > Core "
              "Team (Error 1722 : The RPC server is unavailable.)");
    EXPECT_EQ(Column(0).back(), "nina.berg");
}

TEST_F(NestedReportTest, AStopDuringTheWalkEndsTheRunWithNoRows) {
    host.onPump = [this] { report.RequestStop(); };
    report.Run(controls, host);
    EXPECT_EQ(host.status, "Stopped.");
    EXPECT_EQ(host.caption, "Domain Kolmaro");
    EXPECT_FALSE(cursor.busy);
}

} // namespace
