// The choice between the bulk read and the call-by-call read of a domain report, and the paged
// read itself, against a directory that offers (or does not offer) the bulk calls.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DirectoryFixtures.h"
#include "directory/ENTException.h"
#include "directory/PagedRecords.h"
#include "netapi/DirectoryThread.h"
#include "netapi/ForwardingDirectory.h"
#include "table/ReportTable.h"

namespace kolmaro {
namespace {

using namespace kolmaro::testing;

// The sample directory with bulk calls built from its own call-by-call answers, so both paths
// must show the same table; it counts the pages asked for and fails where told.
class BulkDirectory final : public ForwardingDirectory {
public:
    explicit BulkDirectory(std::unique_ptr<SampleDirectory> sample)
        : ForwardingDirectory(std::move(sample)) {}

    NetStatus GroupGetUsersInBulk(const std::string& server, const std::string& group,
                                  bool required, std::vector<std::string>& users) override {
        users.clear();
        ++listings;
        if (listingStatus == net_status::NotSupported && required)
            return net_status::NotSupported;
        if (listingStatus != net_status::Success)
            return listingStatus;
        return Inner().GroupGetUsers(server, group, 0, users);
    }
    // The group's listing first, then every other global group's, as a bulk read may give more.
    NetStatus GroupGetNestedInBulk(const std::string& server, const std::string& group,
                                   bool required, std::vector<GroupListing>& listings) override {
        listings.clear();
        std::vector<std::string> users;
        if (const NetStatus st = GroupGetUsersInBulk(server, group, required, users);
            st != net_status::Success)
            return st;
        std::vector<std::string> names;
        Inner().GroupEnum(server, 0, names);
        std::erase(names, group);
        names.insert(names.begin(), group);
        for (const std::string& name : names) {
            GroupListing& l = listings.emplace_back();
            l.name = name;
            Inner().GroupGetUsers(server, name, 0, l.users);
            Inner().GroupGetMemberGroups(server, name, 0, l.groups);
        }
        return net_status::Success;
    }
    NetStatus UserGetInfoInBulk(const std::string& server, const std::vector<std::string>& users,
                                bool groups, std::vector<UserRecord>& records) override {
        records.clear();
        pageSizes.push_back(users.size());
        ++pagesAsked;
        if (pageSizes.size() == failingPage)
            return pageStatus;
        for (const std::string& user : users) {
            UserRecord r;
            r.status = user == failingUser ? net_status::UserNotFound
                                           : Inner().UserGetInfo(server, user, 3, r.info);
            if (groups) {
                Inner().UserGetGroups(server, user, 0, r.globalGroups);
                Inner().UserGetLocalGroups(server, user, 0, 0, r.localGroups);
                r.groupsRead = true;
            }
            records.push_back(std::move(r));
        }
        return net_status::Success;
    }

    NetStatus listingStatus = net_status::Success;
    int listings = 0;
    std::vector<std::size_t> pageSizes;
    std::atomic<int> pagesAsked{0}; // read while a run goes on
    std::size_t failingPage = 0;    // 1-based; 0: none
    NetStatus pageStatus = net_status::Success;
    std::string failingUser;
};

// CORP's small directory with `extra` more members in group "Five".
std::unique_ptr<SampleDirectory> Sample(int extra = 0) {
    auto d = std::make_unique<SampleDirectory>(SmallDirectory());
    for (int i = 0; i < extra; ++i) {
        const std::string name = "user" + std::to_string(i);
        d->AddUser("CORP", User(name));
        d->AddGroupMember("CORP", "Five", name);
    }
    return d;
}

// A report run, directly on the directory or (`onThread`) through a directory thread, where the
// records are read ahead.
struct ReportRun {
    explicit ReportRun(std::unique_ptr<SampleDirectory> sample, ReadProtocol protocol,
                       bool onThread = false)
        : api(std::move(sample)),
          thread(onThread ? std::make_unique<DirectoryThread>(api) : nullptr),
          dir(thread ? static_cast<NetApi&>(*thread) : api, cursor) {
        dir.QueryTarget = "CORP";
        dir.DCName = "\\\\DC1";
        dir.Protocol = protocol;
        controls.groupName = "Five";
        controls.getGlobalGroups = true;
        controls.getLocalGroups = true;
    }
    std::vector<std::vector<std::string>> Rows() const {
        std::vector<std::vector<std::string>> rows;
        for (int r = 0; r < table.RowCount(); ++r) {
            rows.emplace_back();
            for (int c = 0; c < kReportColumnCount; ++c)
                rows.back().push_back(table.Cell(c, r));
        }
        return rows;
    }
    void Go() { report.Run(controls, host); }

    BulkDirectory api;
    std::unique_ptr<DirectoryThread> thread;
    CountingCursor cursor;
    DirectoryAccess dir;
    ReportTable table;
    UserReport report{dir, table, cursor, RegionalSettings::UnitedStates()};
    FixedReportControls controls;
    RecordingHost host;
};

TEST(PagedRecords, TheProtocolAndWhatTheControllerOffersChooseThePath) {
    struct Case {
        const char* name;
        ReadProtocol protocol;
        bool domainMode;
        NetStatus offered; // what the bulk listing answers
        bool inBulk;
        NetStatus failure; // 0: the run succeeds
    };
    const Case cases[] = {
        {"auto, offered", ReadProtocol::Auto, true, net_status::Success, true, 0},
        {"auto, not offered", ReadProtocol::Auto, true, net_status::NotSupported, false, 0},
        {"auto, listing fails", ReadProtocol::Auto, true, net_status::BadNetPath, true, 53},
        {"samr, offered", ReadProtocol::Samr, true, net_status::Success, false, 0},
        {"ldap, offered", ReadProtocol::Ldap, true, net_status::Success, true, 0},
        {"ldap, not offered", ReadProtocol::Ldap, true, net_status::NotSupported, true, 50},
        {"server mode", ReadProtocol::Ldap, false, net_status::Success, false, 0},
    };
    ReportRun reference(Sample(), ReadProtocol::Samr);
    reference.Go();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportRun run(Sample(), c.protocol);
        run.api.listingStatus = c.offered;
        run.controls.domainMode = c.domainMode;
        if (!c.domainMode) {
            run.dir.QueryTarget = "\\\\FS1";
            run.controls.groupName = "Share Editors";
        }
        if (c.failure != 0) {
            try {
                run.Go();
                ADD_FAILURE() << "the run succeeded";
            } catch (const ENTException& e) {
                EXPECT_EQ(e.ErrorCode, c.failure);
            }
            EXPECT_TRUE(run.api.pageSizes.empty());
            continue;
        }
        run.Go();
        EXPECT_EQ(run.api.pageSizes.empty(), !c.inBulk);
        if (!c.domainMode) {
            EXPECT_EQ(run.api.listings, 0);
            EXPECT_EQ(run.host.status, "Displayed 2 of 2 users.");
            continue;
        }
        EXPECT_EQ(run.host.status, std::string("Displayed 5 of 5 users (from DC1") +
                                       (c.inBulk ? ", " + kReadOverLdapText : "") + ").");
        EXPECT_EQ(run.Rows(), reference.Rows());
    }
}

TEST(PagedRecords, NestedGroupsAreReadInBulkWhereTheMembersWouldBe) {
    struct Case {
        const char* name;
        ReadProtocol protocol;
        NetStatus offered;
        bool everyController;
        bool inBulk;
    };
    const Case cases[] = {
        {"auto, offered", ReadProtocol::Auto, net_status::Success, false, true},
        {"auto, not offered", ReadProtocol::Auto, net_status::NotSupported, false, false},
        {"ldap", ReadProtocol::Ldap, net_status::Success, false, true},
        {"samr", ReadProtocol::Samr, net_status::Success, false, false},
        {"every controller", ReadProtocol::Auto, net_status::Success, true, true},
    };
    const auto nested = [](ReadProtocol protocol) {
        auto run = std::make_unique<ReportRun>(
            std::make_unique<SampleDirectory>(SampleDirectory::BuiltIn()), protocol);
        run->dir.QueryTarget = "CORP";
        run->controls.groupName = "All Company";
        run->controls.includeNested = true;
        return run;
    };
    const auto cells = [](const ReportRun& run) {
        std::vector<std::vector<std::string>> rows;
        for (int r = 0; r < run.table.RowCount(); ++r) {
            rows.emplace_back();
            for (int c = 0; c < run.table.ColCount(); ++c)
                rows.back().push_back(run.table.Cell(c, r));
        }
        return rows;
    };
    const auto reference = nested(ReadProtocol::Samr);
    reference->Go();
    ASSERT_EQ(reference->table.ColCount(), kReportColumnCount + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = nested(c.protocol);
        run->api.listingStatus = c.offered;
        run->controls.askEveryController = c.everyController;
        run->Go();
        EXPECT_EQ(run->api.pageSizes.empty(), !c.inBulk);
        EXPECT_EQ(run->host.status.find(kReadOverLdapText) != std::string::npos, c.inBulk)
            << run->host.status;
        EXPECT_EQ(cells(*run), cells(*reference));
    }
}

TEST(PagedRecords, MembersAreReadAPageAtATimeWithTheirGroupsWhenShown) {
    struct Case {
        int members;
        bool groups;
        std::vector<std::size_t> pages;
    };
    const std::size_t full = PagedRecords::kPageSize;
    const int members = static_cast<int>(2 * full) + 45;
    for (const Case& c : {Case{5, true, {5}}, Case{members, true, {full, full, 45}},
                          Case{members, false, {full, full, 45}}}) {
        SCOPED_TRACE(c.members);
        ReportRun samr(Sample(c.members - 5), ReadProtocol::Samr);
        ReportRun ldap(Sample(c.members - 5), ReadProtocol::Ldap);
        ReportRun ahead(Sample(c.members - 5), ReadProtocol::Ldap, true);
        for (ReportRun* r : {&samr, &ldap, &ahead}) {
            r->controls.getGlobalGroups = c.groups;
            r->controls.getLocalGroups = c.groups;
            r->controls.filter = ReportFilter::BadPasswordsOnly;
            r->controls.passwordAttempts = 0;
            r->Go();
        }
        EXPECT_EQ(ldap.api.pageSizes, c.pages);
        EXPECT_EQ(ldap.Rows(), samr.Rows());
        EXPECT_EQ(ahead.api.pageSizes, c.pages);
        EXPECT_EQ(ahead.Rows(), samr.Rows());
    }
}

// On the directory thread the next page is asked for while the rows of the current one are
// written, and no page after it: a run holds two pages at most. Stopping while it is under way
// stops the run after the row.
TEST(PagedRecords, OnTheDirectoryThreadThePageAfterTheCurrentOneIsUnderWay) {
    const int full = static_cast<int>(PagedRecords::kPageSize);
    struct Case {
        int stopAtRow; // 0: not stopped
        int rowsShown;
    };
    for (const Case& c : {Case{0, 3 * full + 5}, Case{full / 2, full / 2}}) {
        SCOPED_TRACE(c.stopAtRow);
        ReportRun samr(Sample(3 * full), ReadProtocol::Samr);
        samr.Go();
        ReportRun run(Sample(3 * full), ReadProtocol::Ldap, true);
        int askedAtHalf = 0, askedAtNextHalf = 0;
        run.host.onPump = [&] {
            const auto waitForPages = [&](int pages) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (run.api.pagesAsked < pages && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return run.api.pagesAsked.load();
            };
            if (run.host.pumps == full / 2)
                askedAtHalf = waitForPages(2);
            if (run.host.pumps == full + full / 2)
                askedAtNextHalf = waitForPages(3);
            if (run.host.pumps == c.stopAtRow)
                run.report.RequestStop();
        };
        run.Go();
        EXPECT_EQ(askedAtHalf, 2);
        const std::string shown =
            std::to_string(c.rowsShown) + " of " + std::to_string(3 * full + 5);
        if (c.stopAtRow != 0) {
            EXPECT_EQ(run.host.status.rfind("Stopped after " + shown, 0), 0u) << run.host.status;
            continue;
        }
        EXPECT_EQ(askedAtNextHalf, 3);
        EXPECT_EQ(run.api.pageSizes,
                  (std::vector<std::size_t>{PagedRecords::kPageSize, PagedRecords::kPageSize,
                                            PagedRecords::kPageSize, 5}));
        EXPECT_EQ(run.host.status.rfind("Displayed " + shown, 0), 0u) << run.host.status;
        EXPECT_EQ(run.Rows(), samr.Rows());
    }
}

TEST(PagedRecords, AFailedPageOrRecordFailsTheRunWhereAMemberWould) {
    struct Case {
        std::size_t failingPage;
        std::string failingUser;
        NetStatus status;
        int rowsKept;
    };
    const int full = static_cast<int>(PagedRecords::kPageSize);
    // The sample's five members come first: "userN" is member N + 6, on the second page.
    const int second = full + 50;
    for (const bool onThread : {false, true})
        for (const Case& c :
             {Case{2, "", net_status::BadNetPath, full},
              Case{0, "user" + std::to_string(second), net_status::UserNotFound, second + 5}}) {
            SCOPED_TRACE(::testing::Message() << c.status << (onThread ? " read ahead" : ""));
            ReportRun run(Sample(full + 100), ReadProtocol::Auto, onThread);
            run.api.failingPage = c.failingPage;
            run.api.pageStatus = c.status;
            run.api.failingUser = c.failingUser;
            try {
                run.Go();
                ADD_FAILURE() << "the run succeeded";
            } catch (const ENTException& e) {
                EXPECT_EQ(e.ErrorCode, c.status);
            }
            EXPECT_EQ(run.host.status.rfind("Report failed: Error " + std::to_string(c.status), 0),
                      0u)
                << run.host.status;
            EXPECT_EQ(run.table.Cell(0, c.rowsKept).empty(), false);
            EXPECT_EQ(run.table.Cell(0, c.rowsKept + 1), "");
            EXPECT_FALSE(run.cursor.busy);
        }
}

TEST(PagedRecords, GroupColumnsSwitchedOnAfterTheirPageWasReadAreFetchedForTheRow) {
    ReportRun samr(Sample(), ReadProtocol::Samr);
    ReportRun ldap(Sample(), ReadProtocol::Ldap);
    for (ReportRun* r : {&samr, &ldap}) {
        r->controls.getGlobalGroups = false;
        r->controls.getLocalGroups = false;
        // Switched on while the third row is written, as a click during the run would.
        r->host.onPump = [r] {
            if (r->host.pumps == 3) {
                r->controls.getGlobalGroups = true;
                r->controls.getLocalGroups = true;
            }
        };
        r->Go();
    }
    EXPECT_EQ(ldap.api.pageSizes, std::vector<std::size_t>{5});
    EXPECT_EQ(ldap.Rows(), samr.Rows());
    EXPECT_FALSE(ldap.table.Cell(16, 4).empty());
}

} // namespace
} // namespace kolmaro
