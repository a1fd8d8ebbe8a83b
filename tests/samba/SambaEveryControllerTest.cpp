// The domain's controllers and the values each keeps for itself, against the two controllers of
// scripts/samba-test-servers.sh: logons, bad passwords and a lockout at DC2 only, read through the
// backend from each controller by name and checked against Samba's own tools. Skips when the
// servers are not running; the tests that need DC2 skip when it does not run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "base/AsciiCase.h"
#include "directory/ControllerMerge.h"
#include "directory/EveryControllerDirectory.h"
#include "directory/UserReport.h"
#include "netapi/DirectoryThread.h"
#include "samba/SambaDirectory.h"
#include "samba/SambaTestEnv.h"
#include "table/ReportTable.h"

namespace kolmaro {
namespace {

using test::RunTool;
using test::SambaEnv;
using Clock = std::chrono::steady_clock;

std::string Trim(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r");
    return a == std::string::npos ? std::string()
                                  : s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// "label : value" lines, as rpcclient and samba-tool print them.
test::Fields LabelledLines(const std::string& text) {
    test::Fields f;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (const auto colon = line.find(':'); colon != std::string::npos)
            f.emplace(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    return f;
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The administrator's logon for samba-tool, which reads no -A file.
QStringList AdminLogon() {
    const std::string auth = SambaEnv("DC_AUTH");
    return {
        "-U",
        Q(test::AuthFileSetting(auth, "domain") + "\\" + test::AuthFileSetting(auth, "username")),
        "--password=" + Q(test::AuthFileSetting(auth, "password"))};
}

// The domain's naming context, from its DNS name ("DC=samdom,DC=test").
std::string DomainDn() {
    std::string dn;
    std::istringstream parts(AsciiLower(SambaEnv("DC_REALM")));
    for (std::string part; std::getline(parts, part, '.');)
        dn += (dn.empty() ? "DC=" : ",DC=") + part;
    return dn;
}

SambaDirectory Backend() {
    std::string error;
    auto c = SambaCredentials::FromAuthFile(SambaEnv("DC_AUTH"), error);
    EXPECT_TRUE(c.has_value()) << error;
    return SambaDirectory(c ? std::move(*c) : SambaCredentials::Password("", "", ""));
}

// What rpcclient says one controller holds for `user`.
struct ToolRecord {
    std::string logonTime;
    unsigned long logonCount = 0, badPasswordCount = 0, accountFlags = 0;
};

ToolRecord QueryUser(const std::string& host, const std::string& user) {
    const test::Fields f = LabelledLines(RunTool(
        {"rpcclient", "-A", Q(SambaEnv("DC_AUTH")), Q(host), "-c", Q("queryuser " + user)}));
    const auto number = [&](const char* key) {
        const auto it = f.find(key);
        return it == f.end() ? 0ul : std::stoul(it->second, nullptr, 16);
    };
    const auto logon = f.find("Logon Time");
    return {logon == f.end() ? std::string() : logon->second, number("logon_count"),
            number("bad_password_count"), number("acb_info")};
}

constexpr unsigned long kAcbLocked = 0x400;

// Polls `done` until it holds or `seconds` pass; whether it held.
template <class Done> bool WaitFor(int seconds, Done&& done) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

// ------------------------------------------------------------------------- the controller list

class SambaControllers : public ::testing::Test {
protected:
    void SetUp() override {
        if (SambaEnv("DC_HOST").empty())
            GTEST_SKIP() << "the Samba test servers are not running (bash "
                            "scripts/samba-test-servers.sh start)";
    }
};

// The holder of the PDC emulator role as samba-tool names it ("DC1").
std::string PdcByTool() {
    const std::string text =
        RunTool(QStringList{"samba-tool", "fsmo", "show", "-H", Q("ldap://" + SambaEnv("DC_IP"))} +
                AdminLogon());
    const std::string owner = LabelledLines(text)["PdcEmulationMasterRole owner"];
    const auto at = owner.find("CN=NTDS Settings,CN=");
    if (at == std::string::npos)
        return {};
    const auto start = at + std::string("CN=NTDS Settings,CN=").size();
    return owner.substr(start, owner.find(',', start) - start);
}

TEST_F(SambaControllers, EveryControllerOfTheDomainWithThePdcEmulator) {
    SambaDirectory dir = Backend();
    std::string found;
    ASSERT_EQ(dir.GetDCName("", SambaEnv("DC_DOMAIN"), found), net_status::Success);
    ASSERT_EQ(found, "\\\\DC1");
    const std::string pdc = PdcByTool();
    ASSERT_FALSE(pdc.empty());

    // Each controller in the rig, by the name its account gives and its DNS name.
    std::vector<std::pair<std::string, std::string>> rig = {{"DC1", SambaEnv("DC_HOST")}};
    if (!SambaEnv("DC2_HOST").empty())
        rig.emplace_back("DC2", SambaEnv("DC2_HOST"));

    // The controller discovery found, and each controller by its DNS name and its address.
    std::vector<std::string> servers = {found, SambaEnv("DC_HOST"), SambaEnv("DC_IP")};
    if (!SambaEnv("DC2_HOST").empty())
        servers.insert(servers.end(), {SambaEnv("DC2_HOST"), "\\\\" + SambaEnv("DC2_IP")});
    for (const std::string& server : servers) {
        std::vector<DomainController> listed;
        ASSERT_EQ(dir.GetDomainControllers(server, listed), net_status::Success) << server;
        std::sort(listed.begin(), listed.end(),
                  [](const auto& a, const auto& b) { return a.name < b.name; });
        ASSERT_EQ(listed.size(), rig.size()) << server;
        for (std::size_t i = 0; i < rig.size(); ++i) {
            EXPECT_EQ(listed[i].name, rig[i].first) << server;
            // Samba writes the first controller's name as provisioning spelt it
            // ("DC1.samdom.test").
            EXPECT_TRUE(EqualsIgnoringAsciiCase(listed[i].dnsHost, rig[i].second))
                << server << ": " << listed[i].dnsHost;
            EXPECT_EQ(listed[i].pdcEmulator, listed[i].name == pdc) << server << ": " << pdc;
        }
    }
}

TEST_F(SambaControllers, EachFailureHasItsStatusAndNoList) {
    SambaDirectory dir = Backend();
    std::string error;
    auto c = SambaCredentials::FromAuthFile(SambaEnv("SA_AUTH"), error);
    ASSERT_TRUE(c) << error;
    SambaDirectory standalone(std::move(*c));
    struct Case {
        SambaDirectory* dir;
        std::string server;
        NetStatus status;
    };
    const std::vector<Case> cases = {
        {&standalone, SambaEnv("SA_IP"), net_status::NotSupported},
        {&dir, SambaEnv("UNREACHABLE_HOST"), net_status::BadNetPath},
        {&dir, "dc1.samdom.test:389", net_status::InvalidComputer},
    };
    for (const Case& k : cases) {
        std::vector<DomainController> listed = {DomainController{"left", "over", true}};
        EXPECT_EQ(k.dir->GetDomainControllers(k.server, listed), k.status) << k.server;
        EXPECT_TRUE(listed.empty()) << k.server;
    }
}

// ------------------------------------------------------------- the values of each controller

// Accounts of their own, made at DC1 for these tests and removed after them, so that the logons
// and the lockout at DC2 touch no account the other tests read.
const char* const kLogonUser = "kevlogon";
const char* const kBadPasswordUser = "kevbadpw";
const char* const kLockUser = "kevlock";
// And for the report with every controller asked: a group of two, one logged on at DC2 only, one
// locked out there.
const char* const kAskLogonUser = "kevasklogon";
const char* const kAskLockUser = "kevasklock";
const char* const kAskGroup = "kevaskall";

void DeleteUser(const char* user) {
    RunTool(
        QStringList{"samba-tool", "user", "delete", user, "-H", Q("ldap://" + SambaEnv("DC_IP"))} +
        AdminLogon());
}

class SambaEveryController : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (SambaEnv("DC2_HOST").empty())
            return;
        RunTool(QStringList{"samba-tool", "group", "delete", kAskGroup, "-H",
                            Q("ldap://" + SambaEnv("DC_IP"))} +
                AdminLogon());
        for (const char* user :
             {kLogonUser, kBadPasswordUser, kLockUser, kAskLogonUser, kAskLockUser}) {
            DeleteUser(user);
            int rc = -1;
            RunTool(QStringList{"samba-tool", "user", "create", user, Q(SambaEnv("DC_USERPASS")),
                                "-H", Q("ldap://" + SambaEnv("DC_IP"))} +
                        AdminLogon(),
                    {}, &rc);
            EXPECT_EQ(rc, 0) << user;
        }
        int rc = -1;
        const QStringList at = QStringList{"-H", Q("ldap://" + SambaEnv("DC_IP"))} + AdminLogon();
        RunTool(QStringList{"samba-tool", "group", "add", kAskGroup} + at, {}, &rc);
        EXPECT_EQ(rc, 0);
        RunTool(QStringList{"samba-tool", "group", "addmembers", kAskGroup,
                            QString(kAskLogonUser) + "," + kAskLockUser} +
                    at,
                {}, &rc);
        EXPECT_EQ(rc, 0);
    }
    static void TearDownTestSuite() {
        if (SambaEnv("DC2_HOST").empty())
            return;
        for (const char* user :
             {kLogonUser, kBadPasswordUser, kLockUser, kAskLogonUser, kAskLockUser})
            DeleteUser(user);
        RunTool(QStringList{"samba-tool", "group", "delete", kAskGroup, "-H",
                            Q("ldap://" + SambaEnv("DC_IP"))} +
                AdminLogon());
    }

    void SetUp() override {
        if (SambaEnv("DC_HOST").empty())
            GTEST_SKIP() << "the Samba test servers are not running (bash "
                            "scripts/samba-test-servers.sh start)";
        if (SambaEnv("DC2_HOST").empty())
            GTEST_SKIP() << "the second controller does not run";
        dc1 = SambaEnv("DC_HOST");
        dc2 = SambaEnv("DC2_HOST");
    }

    // The account's record from one controller.
    ControllerRecord Read(const std::string& server, const std::string& user, bool pdc) {
        ControllerRecord r;
        r.pdcEmulator = pdc;
        r.status = dir.UserGetInfo(server, user, 3, r.info);
        return r;
    }

    // Waits until DC2 has the account that was made at DC1.
    void AwaitAtDc2(const std::string& user) {
        ASSERT_TRUE(WaitFor(120, [&] { return Read(dc2, user, false).status == 0; }))
            << user << " never reached DC2";
    }

    // A Kerberos logon at DC2 only: its KDC is the only one in the configuration.
    void LogOnAtDc2(const std::string& user) {
        int rc = -1;
        RunTool({"smbclient", "--use-kerberos=required", "-U",
                 Q(user + "@" + SambaEnv("DC_REALM") + "%" + SambaEnv("DC_USERPASS")), "-L",
                 Q("//" + dc2)},
                {{"KRB5_CONFIG", Q(SambaEnv("DC2_KRB5_CONFIG"))}, {"KRB5CCNAME", "MEMORY:"}}, &rc);
        ASSERT_EQ(rc, 0) << "the logon of " << user << " at DC2 failed";
    }

    // Bad passwords (NTLM) at DC2 only.
    void BadPasswordsAtDc2(const std::string& user, int times) {
        for (int i = 0; i < times; ++i)
            RunTool({"smbclient", "-U", Q(SambaEnv("DC_DOMAIN") + "/" + user + "%wrong-pass"), "-L",
                     Q("//" + SambaEnv("DC2_IP"))});
    }

    // Replicates DC2's domain partition to DC1 now.
    void ReplicateDc2ToDc1() {
        int rc = -1;
        RunTool(QStringList{"samba-tool", "drs", "replicate", Q(dc1), Q(dc2), Q(DomainDn())} +
                    AdminLogon(),
                {}, &rc);
        ASSERT_EQ(rc, 0);
    }

    SambaDirectory dir = Backend();
    std::string dc1, dc2;
};

TEST_F(SambaEveryController, ALogonIsKnownOnlyAtTheControllerThatTookIt) {
    AwaitAtDc2(kLogonUser);
    const auto before = static_cast<std::uint32_t>(std::time(nullptr));
    LogOnAtDc2(kLogonUser);
    LogOnAtDc2(kLogonUser);
    // The replication that carries everything else does not carry the logon.
    ReplicateDc2ToDc1();

    const ControllerRecord one = Read(dc1, kLogonUser, true);
    const ControllerRecord two = Read(dc2, kLogonUser, false);
    ASSERT_EQ(one.status, 0);
    ASSERT_EQ(two.status, 0);
    EXPECT_EQ(one.info.last_logon, 0u) << "DC1 must not know of the logon at DC2";
    EXPECT_EQ(one.info.num_logons, 0u);
    EXPECT_GE(two.info.last_logon + 1, before);
    EXPECT_LE(two.info.last_logon, static_cast<std::uint32_t>(std::time(nullptr)) + 1);
    EXPECT_GE(two.info.num_logons, 2u);
    std::printf("two logons at DC2: its logon count %u\n", two.info.num_logons);
    // As rpcclient reads the same controllers.
    EXPECT_EQ(QueryUser(dc1, kLogonUser).logonTime, "Thu, 01 Jan 1970 00:00:00 UTC");
    EXPECT_EQ(QueryUser(dc1, kLogonUser).logonCount, 0u);
    EXPECT_EQ(QueryUser(dc2, kLogonUser).logonCount, two.info.num_logons);

    // Asking DC1 alone says "Never"; both controllers together know the logon.
    const std::optional<UserInfo3> merged = MergeControllerRecords({one, two});
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->last_logon, two.info.last_logon);
    EXPECT_EQ(merged->num_logons, two.info.num_logons);
    EXPECT_EQ(merged->name, one.info.name);
}

TEST_F(SambaEveryController, BadPasswordsCountOnlyAtTheControllerThatRefusedThem) {
    AwaitAtDc2(kBadPasswordUser);
    BadPasswordsAtDc2(kBadPasswordUser, 2);
    ReplicateDc2ToDc1();

    const ControllerRecord one = Read(dc1, kBadPasswordUser, true);
    const ControllerRecord two = Read(dc2, kBadPasswordUser, false);
    ASSERT_EQ(one.status, 0);
    ASSERT_EQ(two.status, 0);
    EXPECT_EQ(two.info.bad_pw_count, 2u);
    // Samba's DC2 does not pass a refused logon on to the PDC emulator, as Windows does.
    EXPECT_EQ(one.info.bad_pw_count, 0u);
    EXPECT_EQ(QueryUser(dc1, kBadPasswordUser).badPasswordCount, 0u);
    EXPECT_EQ(QueryUser(dc2, kBadPasswordUser).badPasswordCount, 2u);
    EXPECT_EQ(one.info.flags & UF_LOCKOUT, 0u);
    EXPECT_EQ(two.info.flags & UF_LOCKOUT, 0u);

    struct Case {
        const char* what;
        std::vector<ControllerRecord> records;
        std::uint32_t badPwds;
    };
    ControllerRecord oneDown = one;
    oneDown.status = net_status::BadNetPath;
    const std::vector<Case> cases = {
        {"the PDC emulator's count when it answered", {one, two}, 0},
        {"in any order", {two, one}, 0},
        {"the highest without it", {oneDown, two}, 2},
    };
    for (const Case& c : cases) {
        const std::optional<UserInfo3> merged = MergeControllerRecords(c.records);
        ASSERT_TRUE(merged) << c.what;
        EXPECT_EQ(merged->bad_pw_count, c.badPwds) << c.what;
    }
}

TEST_F(SambaEveryController, ALockoutReachesTheOtherControllerByReplication) {
    AwaitAtDc2(kLockUser);
    BadPasswordsAtDc2(kLockUser, 3); // the rig locks an account at the third
    const auto locked = Clock::now();
    const ControllerRecord two = Read(dc2, kLockUser, false);
    const ControllerRecord oneAtOnce = Read(dc1, kLockUser, true);
    ASSERT_EQ(two.status, 0);
    ASSERT_EQ(oneAtOnce.status, 0);
    EXPECT_NE(two.info.flags & UF_LOCKOUT, 0u);
    EXPECT_NE(QueryUser(dc2, kLockUser).accountFlags & kAcbLocked, 0u);
    EXPECT_EQ(two.info.bad_pw_count, 3u);

    // Whatever DC1 says before the lockout reaches it, the merged record is locked out.
    const std::optional<UserInfo3> merged = MergeControllerRecords({oneAtOnce, two});
    ASSERT_TRUE(merged);
    EXPECT_NE(merged->flags & UF_LOCKOUT, 0u);
    EXPECT_EQ(merged->bad_pw_count, oneAtOnce.info.bad_pw_count);

    // Replication carries the lockout, and only the lockout: DC1 counts no bad password.
    ControllerRecord one;
    ASSERT_TRUE(WaitFor(300, [&] {
        one = Read(dc1, kLockUser, true);
        return one.status == 0 && (one.info.flags & UF_LOCKOUT) != 0;
    })) << "DC1 never saw the lockout at DC2";
    const double seconds = std::chrono::duration<double>(Clock::now() - locked).count();
    RecordProperty("lockout_reached_dc1_after_s", std::to_string(seconds));
    std::printf("the lockout at DC2 reached DC1 after %.1f s (%s at once)\n", seconds,
                (oneAtOnce.info.flags & UF_LOCKOUT) != 0 ? "locked" : "not locked");
    EXPECT_NE(QueryUser(dc1, kLockUser).accountFlags & kAcbLocked, 0u);
    EXPECT_EQ(one.info.bad_pw_count, 0u);
}

// ------------------------------------------------------------- the report's option

// One run of `kolmaro report` on the test group; the rows by account name.
struct CommandRun {
    int exitCode = -1;
    std::string err;
    std::map<std::string, QJsonObject> rows;
};

CommandRun ReportCommand(const QStringList& extra) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("KRB5CCNAME");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KOLMARO_EXECUTABLE),
            QStringList{"report", "--domain", Q(SambaEnv("DC_DOMAIN")), "--group", kAskGroup,
                        "--authentication-file", Q(SambaEnv("DC_AUTH"))} +
                extra);
    CommandRun run;
    if (!p.waitForFinished(180000))
        return run;
    run.exitCode = p.exitCode();
    run.err = p.readAllStandardError().toStdString();
    for (const QJsonValue row : QJsonDocument::fromJson(p.readAllStandardOutput()).array())
        run.rows[row.toObject()["UserID"].toString().toStdString()] = row.toObject();
    return run;
}

std::string Cell(const CommandRun& run, const std::string& user, const char* column) {
    const auto it = run.rows.find(user);
    return it == run.rows.end() ? "(no row)" : it->second[column].toString().toStdString();
}

TEST_F(SambaEveryController, TheReportWithEveryControllerHasWhatOnlyDc2Knows) {
    AwaitAtDc2(kAskLogonUser);
    AwaitAtDc2(kAskLockUser);
    LogOnAtDc2(kAskLogonUser);
    BadPasswordsAtDc2(kAskLockUser, 3); // the rig locks an account at the third
    const ControllerRecord two = Read(dc2, kAskLogonUser, false);
    ASSERT_EQ(two.status, 0);
    ASSERT_GE(two.info.num_logons, 1u);
    const ControllerRecord lockAtDc1 = Read(dc1, kAskLockUser, true);

    const CommandRun plain = ReportCommand({});
    const CommandRun every = ReportCommand({"--every-controller"});
    const CommandRun lockedEvery = ReportCommand({"--every-controller", "--filter", "locked"});
    const CommandRun everySamr = ReportCommand({"--every-controller", "--protocol", "samr"});
    const CommandRun lockedEverySamr =
        ReportCommand({"--every-controller", "--filter", "locked", "--protocol", "samr"});
    const CommandRun everyNested = ReportCommand({"--every-controller", "--nested"});
    for (const CommandRun* run :
         {&plain, &every, &lockedEvery, &everySamr, &lockedEverySamr, &everyNested})
        ASSERT_EQ(run->exitCode, 0) << run->err;
    EXPECT_EQ(plain.err, "Displayed 2 of 2 users (from DC1, read over LDAP).\n");
    EXPECT_EQ(every.err, "Displayed 2 of 2 users (2 controllers asked, read over LDAP).\n");
    EXPECT_EQ(lockedEvery.err, "Displayed 1 of 2 users (2 controllers asked, read over LDAP).\n");
    EXPECT_EQ(everySamr.err, "Displayed 2 of 2 users (2 controllers asked).\n");
    EXPECT_EQ(lockedEverySamr.err, "Displayed 1 of 2 users (2 controllers asked).\n");
    EXPECT_EQ(everyNested.err, "Displayed 2 of 2 users (2 controllers asked, read over LDAP).\n");

    // Read over LDAP, one search per controller and page, the merged cells are SAMR's.
    for (const char* user : {kAskLogonUser, kAskLockUser})
        for (const char* column : {"Last Logon", "Last Logoff", "NumLogons", "Bad Pwds"})
            for (const CommandRun* run : {&every, &everyNested})
                EXPECT_EQ(Cell(*run, user, column), Cell(everySamr, user, column))
                    << user << " " << column;
    EXPECT_EQ(lockedEverySamr.rows.count(kAskLockUser), 1u);

    // DC1 alone knows of no logon; asked together, the controllers do.
    EXPECT_EQ(Cell(plain, kAskLogonUser, "Last Logon"), "Never");
    EXPECT_EQ(Cell(plain, kAskLogonUser, "NumLogons"), "0");
    EXPECT_NE(Cell(every, kAskLogonUser, "Last Logon"), "Never");
    EXPECT_EQ(Cell(every, kAskLogonUser, "NumLogons"), std::to_string(two.info.num_logons));
    // DC1 is the PDC emulator: its count of bad passwords is the domain's, and Samba's DC2 did
    // not pass its refusals on.
    EXPECT_EQ(Cell(every, kAskLockUser, "Bad Pwds"), std::to_string(lockAtDc1.info.bad_pw_count));
    // The lockout at DC2 is in the merged record whether or not it has reached DC1 yet.
    EXPECT_EQ(lockedEvery.rows.size(), 1u);
    EXPECT_EQ(lockedEvery.rows.count(kAskLockUser), 1u);
    if ((lockAtDc1.info.flags & UF_LOCKOUT) == 0)
        std::printf("the lockout had not reached DC1 when the reports ran\n");
}

// DC2 itself paused (all its processes stopped) while it lives, and let go on after: it takes
// connections and answers nothing.
class PausedDc2 {
public:
    PausedDc2() { Signal("dc2-pause"); }
    ~PausedDc2() { Signal("dc2-resume"); }
    PausedDc2(const PausedDc2&) = delete;
    PausedDc2& operator=(const PausedDc2&) = delete;

private:
    static void Signal(const char* how) {
        const char* file = std::getenv("KOLMARO_SAMBA_ENV");
        const std::string env = file != nullptr ? file : "";
        int rc = -1;
        RunTool({"bash", QStringLiteral(KOLMARO_SOURCE_DIR "/scripts/samba-test-servers.sh"), how},
                {{"KOLMARO_SAMBA_BASE", Q(env.substr(0, env.rfind('/')))}}, &rc);
        EXPECT_EQ(rc, 0) << how;
    }
};

TEST_F(SambaEveryController, APausedDc2IsLeftOutAndNamedWithEveryRow) {
    AwaitAtDc2(kAskLogonUser);
    AwaitAtDc2(kAskLockUser);
    struct Case {
        QStringList extra;
        std::string status;
    };
    const std::vector<Case> cases = {
        {{},
         "Displayed 2 of 2 users (2 controllers asked, read over LDAP). 1 of 2 controllers "
         "did not answer: DC2.\n"},
        {{"--protocol", "samr"},
         "Displayed 2 of 2 users (2 controllers asked). 1 of 2 controllers did not answer: DC2.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra.join(' ').toStdString());
        CommandRun run;
        {
            PausedDc2 paused;
            run = ReportCommand(QStringList{"--every-controller", "--timeout", "5"} + c.extra);
        }
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, c.status);
        EXPECT_EQ(run.rows.size(), 2u);
        EXPECT_EQ(run.rows.count(kAskLogonUser), 1u);
        EXPECT_EQ(run.rows.count(kAskLockUser), 1u);
    }
    // DC2 answers again for the tests after this one.
    EXPECT_EQ(Read(dc2, kAskLogonUser, false).status, 0);
}

// The domain's controller list with one more controller, `extra`.
class WithExtraController final : public ForwardingDirectory {
public:
    WithExtraController(NetApi& inner, DomainController extra)
        : ForwardingDirectory(inner), extra_(std::move(extra)) {}
    NetStatus GetDomainControllers(const std::string& server,
                                   std::vector<DomainController>& controllers) override {
        const NetStatus st = Inner().GetDomainControllers(server, controllers);
        controllers.push_back(extra_);
        return st;
    }

private:
    DomainController extra_;
};

struct NoCursor final : CursorControl {
    void SetHourglass() override {}
    void SetArrow() override {}
};

struct LastStatus final : ReportHost {
    void SetStatusText(const std::string& text) override { status = text; }
    void SetStatusDetail(const std::string& text, bool warns) override {
        detail = text;
        warning = warns;
    }
    void SetCaption(const std::string&) override {}
    void ProcessEvents() override {}
    std::string status, detail;
    bool warning = false;
};

TEST_F(SambaEveryController, AControllerThatDoesNotAnswerLeavesEveryRow) {
    AwaitAtDc2(kAskLogonUser);
    struct Case {
        DomainController extra;
        std::string status, detail;
    };
    const std::vector<Case> cases = {
        {{"DC3", SambaEnv("UNREACHABLE_HOST"), false},
         "Displayed 2 of 2 users (3 controllers asked, read over LDAP). 1 of 3 controllers did "
         "not answer: DC3.",
         "Controllers asked: DC1, DC2, DC3\nDid not answer: DC3"},
        // DC1's named pipes without its LDAP service: asked over SAMR, member by member.
        {{"DC4", SambaEnv("DC_LDAP_DOWN_IP"), false},
         "Displayed 2 of 2 users (3 controllers asked, read over LDAP).",
         "Controllers asked: DC1, DC2, DC4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra.name);
        WithExtraController listing(dir, c.extra);
        EveryControllerDirectory every(listing);
        DirectoryThread calls(every, std::chrono::seconds(10));
        NoCursor cursor;
        DirectoryAccess access(calls, cursor);
        access.QueryTarget = SambaEnv("DC_DOMAIN");
        access.DCName = access.GetDCName(access.QueryTarget);
        ReportTable table;
        UserReport report(access, table, cursor, RegionalSettings::FromSystemLocale());
        report.AskEveryControllerThrough(&every);
        FixedReportControls controls;
        controls.groupName = kAskGroup;
        controls.askEveryController = true;
        LastStatus host;
        report.Run(controls, host);
        EXPECT_EQ(host.status, c.status);
        EXPECT_EQ(host.warning, c.status.find("did not answer") != std::string::npos);
        EXPECT_EQ(host.detail, c.detail);
        std::vector<std::string> names;
        for (int r = 1; r < table.RowCount(); ++r)
            names.push_back(table.Cell(0, r));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{kAskLockUser, kAskLogonUser}));
    }
}

} // namespace
} // namespace kolmaro
