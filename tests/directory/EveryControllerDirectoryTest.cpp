// Asking every controller of a domain: the sample's CORP as its controller DC1 keeps it, and a
// second controller DC2, the PDC emulator, that took other logons, bad passwords and a lockout.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "base/AsciiCase.h"
#include "directory/DirectoryFixtures.h"
#include "directory/ENTException.h"
#include "directory/EveryControllerDirectory.h"
#include "directory/PagedRecords.h"
#include "directory/UserReport.h"
#include "netapi/CallWait.h"
#include "netapi/DirectoryThread.h"
#include "settings/KeyValueStore.h"
#include "table/ReportColumns.h"
#include "table/ReportTable.h"

using namespace kolmaro;
using namespace kolmaro::testing;

namespace {

constexpr int kLastLogon = 9, kBadPwds = 12, kNumLogons = 13;
constexpr std::uint32_t kLogonAtDc2 = 1700000000; // 2023-11-14 22:13:20 UTC

// DC2, or a third controller that keeps what DC2 does.
bool IsDc2(const std::string& server) {
    const std::string name = AsciiLower(server);
    return name.find("dc2") != std::string::npos || name.find("dc3") != std::string::npos;
}

// DC1 is the sample itself; DC2 answers the sample's records with its own per-controller values,
// or `dc2Status` when set.
class TwoControllers final : public ForwardingDirectory {
public:
    explicit TwoControllers(NetApi& sample) : ForwardingDirectory(sample) {}

    NetStatus GetDomainControllers(const std::string& server,
                                   std::vector<DomainController>& list) override {
        listedAt.push_back(server);
        list = controllers;
        return listStatus;
    }
    NetStatus UserGetInfo(const std::string& server, const std::string& user, int level,
                          UserInfo3& info) override {
        asked.push_back(server);
        Pause();
        if (IsDc2(server) && dc2Status != net_status::Success) {
            info = UserInfo3{};
            return dc2Status;
        }
        const NetStatus st = Inner().UserGetInfo("\\\\DC1", user, level, info);
        if (IsDc2(server) && st == net_status::Success)
            KeptAtDc2(user, info);
        return st;
    }

    // With `bulk`, DC1 offers the reads in bulk, as over LDAP.
    NetStatus GroupGetUsersInBulk(const std::string&, const std::string& group, bool,
                                  std::vector<std::string>& users) override {
        users.clear();
        return bulk ? Inner().GroupGetUsers("\\\\DC1", group, 0, users) : net_status::NotSupported;
    }
    NetStatus UserGetInfoInBulk(const std::string& server, const std::vector<std::string>& users,
                                bool, std::vector<UserRecord>& records) override {
        records.clear();
        if (!bulk || IsDc2(server))
            return net_status::NotSupported;
        Pause();
        for (const std::string& user : users) {
            UserRecord& r = records.emplace_back();
            r.status = Inner().UserGetInfo("\\\\DC1", user, 3, r.info);
        }
        return net_status::Success;
    }
    // DC2 answers its own fields in one read, or `dc2BulkStatus` (50: it has no directory
    // service), or `dc2Status` as it answers every call.
    NetStatus UserGetControllerFieldsInBulk(const std::string& server,
                                            const std::vector<std::string>& users,
                                            std::vector<UserRecord>& records) override {
        records.clear();
        fieldsAskedAt.push_back(server);
        Pause();
        if (!bulk || !IsDc2(server))
            return net_status::NotSupported;
        if (dc2Status != net_status::Success)
            return dc2Status;
        if (dc2BulkStatus != net_status::Success)
            return dc2BulkStatus;
        for (const std::string& user : users) {
            UserInfo3 full;
            UserRecord& r = records.emplace_back();
            r.status = Inner().UserGetInfo("\\\\DC1", user, 3, full);
            KeptAtDc2(user, full);
            r.info.last_logon = full.last_logon;
            r.info.last_logoff = full.last_logoff;
            r.info.num_logons = full.num_logons;
            r.info.bad_pw_count = full.bad_pw_count;
            r.info.flags = full.flags & UF_LOCKOUT;
        }
        return net_status::Success;
    }

    // What DC1 keeps for itself DC2 does not know, and the other way round.
    static void KeptAtDc2(const std::string& user, UserInfo3& info) {
        info.last_logon = 0;
        info.num_logons = 0;
        info.bad_pw_count = 0;
        info.flags &= ~UF_LOCKOUT;
        if (user == "almost") {
            info.last_logon = kLogonAtDc2;
            info.num_logons = 3;
        } else if (user == "fresh") {
            info.bad_pw_count = 7;
        } else if (user == "old") {
            info.flags |= UF_LOCKOUT;
        }
    }
    void Pause() {
        maxInFlight = std::max(maxInFlight, ++inFlight);
        if (pause.count() > 0)
            PauseCall(pause);
        --inFlight;
    }

    std::vector<DomainController> controllers = {{"DC1", "dc1.corp.test", false},
                                                 {"DC2", "dc2.corp.test", true}};
    NetStatus listStatus = net_status::Success;
    NetStatus dc2Status = net_status::Success;
    bool bulk = false;
    NetStatus dc2BulkStatus = net_status::Success;
    std::chrono::milliseconds pause{0};
    // Written by the calls, read once they have ended.
    std::vector<std::string> listedAt, asked, fieldsAskedAt;
    int inFlight = 0, maxInFlight = 0;
};

class EveryControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        ReloadTimeZone();
        for (DirectoryAccess* access : {&direct, &threaded}) {
            access->QueryTarget = "CORP";
            access->DCName = "\\\\DC1";
        }
        controls.groupName = "Five";
        for (UserReport* r : {&directReport, &threadReport})
            r->AskEveryControllerThrough(&every);
    }

    // The cells of one column by account name, from the last run.
    std::map<std::string, std::string> Column(int column) const {
        std::map<std::string, std::string> cells;
        for (int r = 1; r < table.RowCount(); ++r)
            cells[table.Cell(0, r)] = table.Cell(column, r);
        return cells;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int r = 1; r < table.RowCount(); ++r)
            names.push_back(table.Cell(0, r));
        return names;
    }
    long Dc2Calls() const { return std::count_if(fake.asked.begin(), fake.asked.end(), IsDc2); }

    SampleDirectory sample = SmallDirectory();
    TwoControllers fake{sample};
    EveryControllerDirectory every{fake};
    CountingCursor cursor;
    DirectoryThread thread{every};
    DirectoryAccess direct{every, cursor}, threaded{thread, cursor};
    ReportTable table;
    UserReport directReport{direct, table, cursor, RegionalSettings::UnitedStates()};
    UserReport threadReport{threaded, table, cursor, RegionalSettings::UnitedStates()};
    FixedReportControls controls;
    RecordingHost host;
};

TEST_F(EveryControllerTest, TheOptionMergesWhatEachControllerKeepsAndSaysSo) {
    const std::string never = "Never";
    const std::string logon = DateTimeText(kLogonAtDc2, RegionalSettings::UnitedStates());
    struct Case {
        bool option;
        std::map<std::string, std::string> lastLogon, badPwds, numLogons;
        std::vector<std::string> locked; // shown by the locked-out filter
        std::string status, bulkStatus, detail;
    };
    const std::vector<Case> cases = {
        {false,
         {{"almost", never}, {"fresh", never}},
         {{"fresh", "2"}, {"locked", "5"}},
         {{"almost", "0"}},
         {"locked"},
         "Displayed 5 of 5 users (from DC1).",
         "Displayed 5 of 5 users (from DC1, read over LDAP).",
         "Controller asked: DC1"},
        // DC2 holds the PDC emulator role: its bad-password count is the domain's.
        {true,
         {{"almost", logon}, {"fresh", never}},
         {{"fresh", "7"}, {"locked", "0"}},
         {{"almost", "3"}},
         {"locked", "old"},
         "Displayed 5 of 5 users (2 controllers asked).",
         "Displayed 5 of 5 users (2 controllers asked, read over LDAP).",
         "Controllers asked: DC1, DC2"},
    };
    // The same cells whether the records are read member by member or a page at a time.
    for (const bool bulk : {false, true})
        for (UserReport* report : {&directReport, &threadReport}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(::testing::Message() << "on thread " << (report == &threadReport)
                                                  << " option " << c.option << " bulk " << bulk);
                fake.bulk = bulk;
                controls.askEveryController = c.option;
                controls.filter = ReportFilter::None;
                fake.listedAt.clear();
                fake.asked.clear();
                fake.fieldsAskedAt.clear();
                report->Run(controls, host);
                EXPECT_EQ(host.status, bulk ? c.bulkStatus : c.status);
                // In bulk DC2 is asked once for the page, for what it keeps of its own.
                EXPECT_EQ(fake.fieldsAskedAt, bulk && c.option
                                                  ? std::vector<std::string>{"dc2.corp.test"}
                                                  : std::vector<std::string>{});
                EXPECT_EQ(Dc2Calls(), bulk ? 0 : c.option ? 5 : 0);
                EXPECT_EQ(host.detail, c.detail);
                EXPECT_FALSE(host.warning);
                // Listed once per run, at the run's controller.
                EXPECT_EQ(fake.listedAt, c.option ? std::vector<std::string>{"\\\\DC1"}
                                                  : std::vector<std::string>{});
                for (const auto& [column, expected] : {std::pair{kLastLogon, &c.lastLogon},
                                                       {kBadPwds, &c.badPwds},
                                                       {kNumLogons, &c.numLogons}}) {
                    const auto cells = Column(column);
                    for (const auto& [user, text] : *expected)
                        EXPECT_EQ(cells.at(user), text) << user << " column " << column;
                }
                // The filter reads the merged record.
                controls.filter = ReportFilter::LockedOnly;
                report->Run(controls, host);
                EXPECT_EQ(Names(), c.locked);
            }
        }
}

// The sample's group "Five" with `extra` more members, so that a report reads it in more pages.
// A group of two pages: the five members of Five and these.
constexpr int kExtraMembers = static_cast<int>(PagedRecords::kPageSize) + 50;
const std::string kTwoPagesShown = "Displayed " + std::to_string(kExtraMembers + 5) + " of " +
                                   std::to_string(kExtraMembers + 5) + " users";

void AddMembers(SampleDirectory& sample, int extra = kExtraMembers) {
    for (int i = 0; i < extra; ++i) {
        const std::string name = "member" + std::to_string(i);
        sample.AddUser("CORP", User(name));
        sample.AddGroupMember("CORP", "Five", name);
    }
}

TEST_F(EveryControllerTest, InBulkEachPageAsksTheControllersTogether) {
    AddMembers(sample);
    fake.bulk = true;
    fake.pause = std::chrono::milliseconds(50);
    controls.askEveryController = true;
    threadReport.Run(controls, host);
    EXPECT_EQ(host.status, kTwoPagesShown + " (2 controllers asked, read over LDAP).");
    EXPECT_EQ(fake.fieldsAskedAt, (std::vector<std::string>{"dc2.corp.test", "dc2.corp.test"}));
    // DC1's page and DC2's fields were read at the same time.
    EXPECT_EQ(fake.maxInFlight, 2);
    EXPECT_EQ(Dc2Calls(), 0);
    EXPECT_EQ(Column(kNumLogons).at("almost"), "3");
}

TEST_F(EveryControllerTest, InBulkAControllerWithoutDirectoryServiceIsAskedMemberByMember) {
    AddMembers(sample);
    fake.bulk = true;
    fake.dc2BulkStatus = net_status::NotSupported;
    controls.askEveryController = true;
    for (UserReport* report : {&directReport, &threadReport}) {
        SCOPED_TRACE(report == &threadReport ? "on thread" : "direct");
        fake.asked.clear();
        fake.fieldsAskedAt.clear();
        report->Run(controls, host);
        EXPECT_EQ(host.status, kTwoPagesShown + " (2 controllers asked, read over LDAP).");
        EXPECT_FALSE(host.warning);
        // Asked in bulk once; from then on over SAMR, each member once.
        EXPECT_EQ(fake.fieldsAskedAt, std::vector<std::string>{"dc2.corp.test"});
        EXPECT_EQ(Dc2Calls(), kExtraMembers + 5);
        EXPECT_EQ(Column(kLastLogon).at("almost"),
                  DateTimeText(kLogonAtDc2, RegionalSettings::UnitedStates()));
        EXPECT_EQ(Column(kBadPwds).at("fresh"), "7");
        EXPECT_EQ(Column(kNumLogons).at("almost"), "3");
    }
}

TEST_F(EveryControllerTest, InBulkAControllerThatDoesNotAnswerIsLeftOutAndNamed) {
    AddMembers(sample);
    fake.bulk = true;
    controls.askEveryController = true;
    for (const NetStatus failure :
         {net_status::Timeout, net_status::LogonFailure, net_status::BadNetPath}) {
        SCOPED_TRACE(failure);
        fake.dc2Status = failure;
        fake.fieldsAskedAt.clear();
        fake.asked.clear();
        threadReport.Run(controls, host);
        EXPECT_EQ(host.status, kTwoPagesShown + " (2 controllers asked, read over LDAP). "
                                                "1 of 2 controllers did not answer: DC2.");
        EXPECT_TRUE(host.warning);
        // Not asked again for the second page; every row has DC1's values. A controller whose
        // bulk read fails may still answer over SAMR: one member is asked so, unless it timed out.
        EXPECT_EQ(fake.fieldsAskedAt, std::vector<std::string>{"dc2.corp.test"});
        EXPECT_EQ(Dc2Calls(), failure == net_status::Timeout ? 0 : 1);
        EXPECT_EQ(Names().size(), static_cast<std::size_t>(kExtraMembers + 5));
        EXPECT_EQ(Column(kBadPwds).at("fresh"), "2");
        EXPECT_EQ(Column(kNumLogons).at("almost"), "0");
    }
}

TEST_F(EveryControllerTest, AControllerThatDoesNotAnswerIsLeftOutAndNamed) {
    controls.askEveryController = true;
    for (const NetStatus failure :
         {net_status::Timeout, net_status::LogonFailure, net_status::BadNetPath}) {
        for (UserReport* report : {&directReport, &threadReport}) {
            SCOPED_TRACE(::testing::Message()
                         << "status " << failure << " on thread " << (report == &threadReport));
            fake.dc2Status = failure;
            fake.asked.clear();
            report->Run(controls, host);
            EXPECT_EQ(host.status, "Displayed 5 of 5 users (2 controllers asked). 1 of 2 "
                                   "controllers did not answer: DC2.");
            EXPECT_EQ(host.detail, "Controllers asked: DC1, DC2\nDid not answer: DC2");
            EXPECT_TRUE(host.warning);
            // Every row, with DC1's values; DC2 is not asked again once it has failed.
            EXPECT_EQ(Names(),
                      (std::vector<std::string>{"locked", "disabled", "fresh", "almost", "old"}));
            EXPECT_EQ(Column(kBadPwds).at("fresh"), "2");
            EXPECT_EQ(Column(kNumLogons).at("almost"), "0");
            EXPECT_EQ(Dc2Calls(), 1);
        }
    }
    // The next run asks it again, and a run without the option looks plain.
    fake.dc2Status = net_status::Success;
    threadReport.Run(controls, host);
    EXPECT_EQ(host.status, "Displayed 5 of 5 users (2 controllers asked).");
    EXPECT_FALSE(host.warning);
    controls.askEveryController = false;
    fake.dc2Status = net_status::Timeout;
    threadReport.Run(controls, host);
    EXPECT_EQ(host.status, "Displayed 5 of 5 users (from DC1).");
    EXPECT_FALSE(host.warning);
}

TEST_F(EveryControllerTest, AnAccountNotYetAtAControllerIsNoSilence) {
    controls.askEveryController = true;
    fake.dc2Status = net_status::UserNotFound;
    threadReport.Run(controls, host);
    EXPECT_EQ(host.status, "Displayed 5 of 5 users (2 controllers asked).");
    EXPECT_FALSE(host.warning);
    EXPECT_EQ(Dc2Calls(), 5);
}

TEST_F(EveryControllerTest, OneMembersControllersAreAskedTogetherOnTheDirectoryThread) {
    fake.controllers.push_back({"DC3", "dc3.corp.test", false});
    fake.pause = std::chrono::milliseconds(100);
    every.Begin("\\\\DC1", fake.controllers);
    UserInfo3 info;
    ASSERT_EQ(thread.UserGetInfo("\\\\DC1", "almost", 3, info), net_status::Success);
    EXPECT_EQ(fake.maxInFlight, 3);
    EXPECT_EQ(info.num_logons, 6u); // DC2 and DC3 each took 3
    // Outside the thread, one after another.
    fake.maxInFlight = 0;
    ASSERT_EQ(every.UserGetInfo("\\\\DC1", "almost", 3, info), net_status::Success);
    EXPECT_EQ(fake.maxInFlight, 1);
    every.End();
}

TEST_F(EveryControllerTest, TheRunsControllerIsAskedFirstAsTheRunNamesIt) {
    struct Case {
        std::string server;
        NetStatus listStatus;
        std::vector<std::string> asked, names;
        std::string source;
    };
    const std::vector<Case> cases = {
        {"\\\\DC1", 0, {"\\\\DC1", "dc2.corp.test"}, {"DC1", "DC2"}, "2 controllers asked"},
        {"DC2.corp.test", 0, {"DC2.corp.test", "dc1.corp.test"}, {"DC2", "DC1"}, ""},
        // An address the list does not name: the list alone, the PDC emulator first.
        {"\\\\10.0.0.1", 0, {"dc2.corp.test", "dc1.corp.test"}, {"DC2", "DC1"}, ""},
        // No list to be had: the run's controller alone.
        {"\\\\DC1", net_status::NotSupported, {"\\\\DC1"}, {"DC1"}, "1 controller asked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server + " " + std::to_string(c.listStatus));
        std::vector<DomainController> list;
        if (c.listStatus == net_status::Success)
            list = fake.controllers;
        every.Begin(c.server, list);
        fake.asked.clear();
        UserInfo3 info;
        EXPECT_EQ(every.UserGetInfo(c.server, "old", 3, info), net_status::Success);
        EXPECT_EQ(info.name, "old");
        // Another server's calls pass through.
        EXPECT_EQ(every.UserGetInfo("\\\\FS9", "old", 3, info), net_status::Success);
        EXPECT_EQ(fake.asked.back(), "\\\\FS9");
        fake.asked.pop_back();
        EXPECT_EQ(fake.asked, c.asked);
        const ControllersAsked asked = every.End();
        EXPECT_EQ(asked.names, c.names);
        EXPECT_TRUE(asked.silent.empty());
        if (!c.source.empty()) {
            EXPECT_EQ(RecordSourceText(c.server, &asked), c.source);
        }
        // Ended: every call passes through.
        fake.asked.clear();
        EXPECT_EQ(every.UserGetInfo(c.server, "old", 3, info), net_status::Success);
        EXPECT_EQ(fake.asked, std::vector<std::string>{c.server});
    }
}

TEST_F(EveryControllerTest, InBulkTheRunsControllerCountsOnceHoweverTheRunNamesIt) {
    fake.bulk = true;
    UserInfo3 often = User("often"); // four logons at DC1, none at DC2
    often.num_logons = 4;
    often.last_logon = kLogonAtDc2 - kDay;
    sample.AddUser("CORP", often);
    // By an address the list does not name, DC1's own fields come from its listed name (here
    // over SAMR: the fake offers DC1's fields in no bulk read), not twice.
    for (const std::string server : {"\\\\DC1", "\\\\10.0.0.1"}) {
        SCOPED_TRACE(server);
        every.Begin(server, fake.controllers);
        std::vector<UserRecord> records;
        ASSERT_EQ(every.UserGetInfoInBulk(server, {"often", "almost", "fresh"}, false, records),
                  net_status::Success);
        every.End();
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[0].info.name, "often");
        EXPECT_EQ(records[0].info.num_logons, 4u);
        EXPECT_EQ(records[0].info.last_logon, kLogonAtDc2 - kDay);
        EXPECT_EQ(records[1].info.num_logons, 3u);
        EXPECT_EQ(records[1].info.last_logon, kLogonAtDc2);
        EXPECT_EQ(records[2].info.bad_pw_count, 7u); // DC2's, the PDC emulator's
    }
}

TEST_F(EveryControllerTest, AFailedListingFailsTheRunAndServerModeIgnoresTheOption) {
    controls.askEveryController = true;
    fake.listStatus = net_status::AccessDenied;
    try {
        threadReport.Run(controls, host);
        FAIL() << "the run went on without its controllers";
    } catch (const ENTException& e) {
        EXPECT_EQ(e.ErrorCode, net_status::AccessDenied);
    }
    // Server mode asks the server alone and names no controller.
    for (DirectoryAccess* access : {&direct, &threaded})
        access->QueryTarget = "FS1";
    controls.domainMode = false;
    controls.groupName = "Legacy";
    fake.listedAt.clear();
    threadReport.Run(controls, host);
    EXPECT_EQ(host.status, "Displayed 2 of 2 users.");
    EXPECT_EQ(host.detail, "");
    EXPECT_TRUE(fake.listedAt.empty());
}

TEST(AskEveryControllerSetting, IsKeptInTheUsersStore) {
    MemoryKeyValueStore store;
    EXPECT_FALSE(ReadAskEveryController(&store));
    WriteAskEveryController(&store, true);
    EXPECT_TRUE(ReadAskEveryController(&store));
    EXPECT_EQ(store.ReadString("Software\\Kolmaro", "AskEveryController"), "1");
    WriteAskEveryController(&store, false);
    EXPECT_FALSE(ReadAskEveryController(&store));
    EXPECT_FALSE(ReadAskEveryController(nullptr));
}

} // namespace
