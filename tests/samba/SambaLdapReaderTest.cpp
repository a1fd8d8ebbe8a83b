// A domain report read over LDAP against the same report read over SAMR, on the real test
// controller of scripts/samba-test-servers.sh: every cell of every row must be the same. The groups
// between them hold every account the rules of the LDAP reader are about. Skips when the servers
// are not running.
#include "samba/SambaTestEnv.h"
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "directory/DirectoryAccess.h"
#include "directory/ENTException.h"
#include "directory/PagedRecords.h"
#include "directory/UserReport.h"
#include "netapi/DirectoryThread.h"
#include "netapi/NetErrorText.h"
#include "samba/SambaDirectory.h"
#include "table/ReportTable.h"

namespace kolmaro {
namespace {

// The status line of a run read over LDAP, from that of the same run read over SAMR: the
// parentheses that say where the records came from add how they were read.
std::string ReadOverLdap(std::string samrStatus) {
    const std::size_t close = samrStatus.find(").");
    if (samrStatus.rfind("Displayed ", 0) == 0 && close != std::string::npos)
        samrStatus.insert(close, ", " + kReadOverLdapText);
    return samrStatus;
}

std::string Env(const std::string& key) {
    return test::SambaEnv(key);
}

class StatusLog final : public ReportHost {
public:
    void SetStatusText(const std::string& text) override { status = text; }
    void SetCaption(const std::string&) override {}
    void ProcessEvents() override {}
    std::string status;
};

// A report as the window runs it (on the directory thread), read one way.
struct Reader {
    Reader(const std::string& authKey, ReadProtocol protocol, const std::string& domain,
           const std::string& controller)
        : backend(Logon(authKey)) {
        dir.Protocol = protocol;
        dir.QueryTarget = domain;
        // Named rather than discovered: discovery's netapi context is one per process, and two
        // backends live side by side here.
        dir.DCName = "\\\\" + controller;
        controls.domainMode = true;
        controls.getGlobalGroups = true;
        controls.getLocalGroups = true;
    }
    static SambaCredentials Logon(const std::string& key) {
        std::string error;
        auto c = SambaCredentials::FromAuthFile(Env(key), error);
        EXPECT_TRUE(c.has_value()) << error;
        return c ? std::move(*c) : SambaCredentials::Password("", "", "");
    }
    void Run(const std::string& group) {
        controls.groupName = group;
        report.Run(controls, host);
    }
    std::vector<std::vector<std::string>> Rows() const {
        std::vector<std::vector<std::string>> rows;
        for (int r = 0; r < table.RowCount(); ++r) {
            std::vector<std::string> cells;
            for (int c = 0; c < kReportColumnCount; ++c)
                cells.push_back(table.Cell(c, r));
            rows.push_back(std::move(cells));
        }
        return rows;
    }
    // The row of account `name`, or nothing.
    std::vector<std::string> RowOf(const std::string& name) const {
        for (const auto& row : Rows())
            if (row[0] == name)
                return row;
        return {};
    }

    SambaDirectory backend;
    DirectoryThread calls{backend};
    NoCursor cursor;
    DirectoryAccess dir{calls, cursor};
    ReportTable table;
    UserReport report{dir, table, cursor, RegionalSettings::UnitedStates()};
    StatusLog host;
    FixedReportControls controls;
};

class SambaLdapReader : public ::testing::Test {
protected:
    void SetUp() override {
        if (Env("DC_HOST").empty())
            GTEST_SKIP() << "the Samba test servers are not running (bash "
                            "scripts/samba-test-servers.sh start)";
    }
    static std::unique_ptr<Reader> Domain(ReadProtocol protocol) {
        return std::make_unique<Reader>("DC_AUTH", protocol, Env("DC_DOMAIN"), Env("DC_HOST"));
    }
};

// Reads both ways, one right after the other, and requires the same table and the same status
// (with the text that says LDAP was used).
void ExpectSameReport(Reader& samr, Reader& ldap, const std::string& group) {
    SCOPED_TRACE(group);
    samr.Run(group);
    ldap.Run(group);
    const auto expected = samr.Rows(), actual = ldap.Rows();
    ASSERT_EQ(actual.size(), expected.size()) << ldap.host.status;
    for (std::size_t r = 0; r < expected.size(); ++r)
        for (int c = 0; c < kReportColumnCount; ++c)
            EXPECT_EQ(actual[r][static_cast<std::size_t>(c)],
                      expected[r][static_cast<std::size_t>(c)])
                << "row " << r << " (" << expected[r][0] << "), column " << c;
    EXPECT_EQ(ldap.host.status, ReadOverLdap(samr.host.status));
    EXPECT_EQ(ldap.report.MemberNames(), samr.report.MemberNames());
}

TEST_F(SambaLdapReader, EveryCellOfEveryGroupIsTheSamrCell) {
    auto samr = Domain(ReadProtocol::Samr);
    auto ldap = Domain(ReadProtocol::Ldap);
    // LdapRules holds an account for each rule; the others: primary-group members only, nested
    // groups, non-ASCII names, the builtin guest, universal groups, 2,030 and 2,000 members.
    for (const char* group : {"LdapRules", "Engineering", "AllStaff", "PrimaryGrp", "PrimAdmins",
                              "Prüfgruppe", "Domain Guests", "Domain Admins", "UniGroup",
                              "Workstations", "Empty", "Grp1001", "Domain Users", "BigGroup"})
        ExpectSameReport(*samr, *ldap, group);
}

TEST_F(SambaLdapReader, FiltersAndColumnsAreDecidedAsOverSamr) {
    auto samr = Domain(ReadProtocol::Samr);
    auto ldap = Domain(ReadProtocol::Ldap);
    struct Case {
        ReportFilter filter;
        int threshold;
        bool global, local;
    };
    for (const Case& c : {Case{ReportFilter::LockedOnly, 0, true, true},
                          Case{ReportFilter::DisabledOnly, 0, false, true},
                          Case{ReportFilter::BadPasswordsOnly, 1, true, false},
                          Case{ReportFilter::PasswordAge, 1000, false, false}}) {
        SCOPED_TRACE(static_cast<int>(c.filter));
        for (Reader* r : {samr.get(), ldap.get()}) {
            r->controls.filter = c.filter;
            r->controls.passwordAttempts = c.threshold;
            r->controls.minPasswordAge = c.threshold;
            r->controls.getGlobalGroups = c.global;
            r->controls.getLocalGroups = c.local;
        }
        ExpectSameReport(*samr, *ldap, "LdapRules");
    }
}

// The comparison above is only worth as much as the accounts it covers: these are the facts that
// make each rule matter, as the directory holds them and as the report shows them.
TEST_F(SambaLdapReader, TheFixtureCoversEveryRule) {
    auto ldap = Domain(ReadProtocol::Ldap);
    ldap->Run("LdapRules");
    const auto raw = [](const std::string& account, const std::string& attribute) {
        QProcess p;
        p.start("ldbsearch", {"-H", QString::fromStdString("ldap://" + Env("DC_HOST")), "-A",
                              QString::fromStdString(Env("DC_AUTH")), "-b", "DC=samdom,DC=test",
                              QString::fromStdString("(sAMAccountName=" + account + ")"),
                              QString::fromStdString(attribute)});
        p.waitForFinished(60000);
        const std::string out = p.readAllStandardOutput().toStdString();
        const std::string label = "\n" + attribute + ": ";
        const auto at = out.find(label);
        return at == std::string::npos
                   ? std::string()
                   : out.substr(at + label.size(), out.find('\n', at + 1) - at - label.size());
    };
    enum { Privilege = 2, HomeDrive = 3, HomeDir = 4, FullName = 7, BadPwds = 12, PwdExp = 15 };
    enum { DomainGroups = 16, LocalGroups = 17 };
    // An expired lockout: the directory still has its time and count, the account is not locked.
    EXPECT_NE(raw("lockold", "lockoutTime"), "0");
    EXPECT_EQ(raw("lockold", "badPwdCount"), "3");
    EXPECT_EQ(ldap->RowOf("lockold")[BadPwds], "0");
    // Bad passwords outside the observation window count 0, inside it they count.
    EXPECT_EQ(raw("badold", "badPwdCount"), "2");
    EXPECT_EQ(ldap->RowOf("badold")[BadPwds], "0");
    EXPECT_EQ(ldap->RowOf("grace")[BadPwds], "1");
    EXPECT_EQ(ldap->RowOf("carol")[BadPwds], "3");
    EXPECT_EQ(ldap->RowOf("frank")[PwdExp], "Yes");
    // Administrators through a nested group, through a primary group, directly, built in.
    for (const char* admin : {"nadmin", "padmin", "u09", "Administrator"})
        EXPECT_EQ(ldap->RowOf(admin)[Privilege], "Admin") << admin;
    EXPECT_EQ(ldap->RowOf("Guest")[Privilege], "Guest");
    EXPECT_EQ(ldap->RowOf("gast")[LocalGroups], " \"Guests\"");
    // The primary group first; the others in the order of their GUIDs, which each provisioning
    // draws anew.
    const std::string padminGroups = ldap->RowOf("padmin")[DomainGroups];
    EXPECT_EQ(padminGroups.rfind(" \"PrimAdmins\" ", 0), 0u) << padminGroups;
    EXPECT_NE(padminGroups.find(" \"Domain Users\""), std::string::npos) << padminGroups;
    EXPECT_EQ(ldap->RowOf("jürgen")[FullName], "Jürgen Größ");
    EXPECT_EQ(ldap->RowOf("hdonly")[HomeDrive], "K:");
    EXPECT_EQ(ldap->RowOf("hdonly")[HomeDir], "");
    // The computer account and the nested group are members, not rows.
    EXPECT_TRUE(ldap->RowOf("WS01$").empty());
    EXPECT_TRUE(ldap->RowOf("Engineering").empty());

    ldap->controls.filter = ReportFilter::LockedOnly;
    ldap->Run("LdapRules");
    EXPECT_EQ(ldap->host.status.rfind("Displayed 1 of 20 users (from ", 0), 0u)
        << ldap->host.status;
    EXPECT_NE(ldap->host.status.find(", " + kReadOverLdapText + ")."), std::string::npos);
    EXPECT_FALSE(ldap->RowOf("carol").empty());
}

struct CommandRun {
    int status = -1;
    std::string out, err;
};

// The command-line report; logged on by the Kerberos tickets in `ticketCache` where one is named.
CommandRun Kolmaro(const QStringList& args, const std::string& ticketCache = {}) {
    QTemporaryDir config;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("KRB5CCNAME");
    if (!ticketCache.empty()) {
        env.insert("KRB5CCNAME", QString::fromStdString(ticketCache));
        env.insert("KRB5_CONFIG", QString::fromStdString(Env("KRB5_CONFIG")));
    }
    env.insert("XDG_CONFIG_HOME", config.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KOLMARO_EXECUTABLE), QStringList{"report"} + args);
    EXPECT_TRUE(p.waitForFinished(300000));
    return {p.exitCode(), p.readAllStandardOutput().toStdString(),
            p.readAllStandardError().toStdString()};
}

TEST_F(SambaLdapReader, TheCommandLineWritesTheSameFileEitherWay) {
    const QStringList report = {"--domain",
                                QString::fromStdString(Env("DC_DOMAIN")),
                                "--group",
                                "LdapRules",
                                "--global-groups",
                                "--local-groups",
                                "--authentication-file",
                                QString::fromStdString(Env("DC_AUTH"))};
    for (const char* format : {"json", "tsv", "csv", "html"}) {
        SCOPED_TRACE(format);
        const CommandRun samr =
            Kolmaro(report + QStringList{"--format", format, "--protocol", "samr"});
        const CommandRun ldap =
            Kolmaro(report + QStringList{"--format", format, "--protocol", "ldap"});
        const CommandRun chosen = Kolmaro(report + QStringList{"--format", format});
        ASSERT_EQ(samr.status, 0) << samr.err;
        EXPECT_EQ(samr.err.rfind("Displayed 20 of 20 users (from ", 0), 0u) << samr.err;
        EXPECT_EQ(ldap.err, ReadOverLdap(samr.err));
        EXPECT_EQ(chosen.err, ldap.err);
        EXPECT_EQ(ldap.out, samr.out);
        EXPECT_EQ(chosen.out, samr.out);
    }
}

// A report read over LDAP sends no SAMR or LSA call, not even those that open a connection's SAMR
// pipe: its LDAP connection waits for no SMB logon. The same session then reads over SAMR, on the
// connection LDAP made, cell for cell the same.
TEST_F(SambaLdapReader, AReadOverLdapOpensNoSamrPipe) {
    const auto reader = Domain(ReadProtocol::Ldap);
    reader->Run("Grp500");
    const auto rows = reader->Rows();
    ASSERT_FALSE(rows.empty()) << reader->host.status;
    EXPECT_NE(reader->host.status.find(kReadOverLdapText), std::string::npos)
        << reader->host.status;
    EXPECT_EQ(reader->backend.CallsMade(), 0u);

    reader->dir.Protocol = ReadProtocol::Samr;
    reader->Run("Grp500");
    EXPECT_GT(reader->backend.CallsMade(), 0u);
    EXPECT_EQ(reader->host.status.find(kReadOverLdapText), std::string::npos)
        << reader->host.status;
    EXPECT_EQ(reader->Rows(), rows);
}

// A controller whose LDAP service refuses the logon its named pipes take: dc1-smb has a host/
// service name but no ldap/ one, so a ticket gets it SAMR and not LDAP. The automatic choice reads
// it over SAMR, cell for cell as --protocol samr does; --protocol ldap fails with the refusal.
TEST_F(SambaLdapReader, AControllerWhoseLdapRefusesTheLogonIsReadOverSamr) {
    QTemporaryDir tickets;
    const std::string cache = "FILE:" + tickets.filePath("ccache").toStdString();
    const std::string failed = test::AdministratorTicket(cache);
    ASSERT_TRUE(failed.empty()) << failed;
    const QStringList report = {"--domain",        QString::fromStdString(Env("DC_DOMAIN")),
                                "--controller",    QString::fromStdString(Env("DC_SMB_ONLY")),
                                "--group",         "LdapRules",
                                "--global-groups", "--local-groups",
                                "--format",        "tsv"};
    const CommandRun samr = Kolmaro(report + QStringList{"--protocol", "samr"}, cache);
    ASSERT_EQ(samr.status, 0) << samr.err;
    EXPECT_EQ(samr.err.rfind("Displayed 20 of 20 users (from " + Env("DC_SMB_ONLY") + ").", 0), 0u)
        << samr.err;
    for (const QStringList& protocol : {QStringList{"--protocol", "auto"}, QStringList{}}) {
        SCOPED_TRACE(protocol.join(' ').toStdString());
        const CommandRun chosen = Kolmaro(report + protocol, cache);
        EXPECT_EQ(chosen.status, 0) << chosen.err;
        EXPECT_EQ(chosen.out, samr.out);
        EXPECT_EQ(chosen.err, samr.err);
        EXPECT_EQ(chosen.err.find(kReadOverLdapText), std::string::npos) << chosen.err;
    }
    // One row per member, all of them, so that the comparison covers them.
    EXPECT_EQ(std::count(samr.out.begin(), samr.out.end(), '\n'), 21) << samr.out;

    const CommandRun ldap = Kolmaro(report + QStringList{"--protocol", "ldap"}, cache);
    EXPECT_EQ(ldap.status, 1);
    EXPECT_TRUE(ldap.out.empty()) << ldap.out;
    EXPECT_NE(ldap.err.find("Error 1396 : Logon failure: The target account name is incorrect."),
              std::string::npos)
        << ldap.err;
}

// A server without a directory service (the standalone server refuses LDAP connections) is read
// over SAMR when the choice is automatic, and fails with the platform's "not supported" when LDAP
// is required.
TEST_F(SambaLdapReader, AServerWithoutDirectoryServiceIsReadOverSamr) {
    Reader chosen("SA_AUTH", ReadProtocol::Auto, Env("SA_NAME"), Env("SA_HOST"));
    Reader samr("SA_AUTH", ReadProtocol::Samr, Env("SA_NAME"), Env("SA_HOST"));
    chosen.Run("FsGlobal");
    samr.Run("FsGlobal");
    EXPECT_EQ(chosen.host.status, samr.host.status);
    EXPECT_EQ(chosen.Rows(), samr.Rows());

    Reader ldap("SA_AUTH", ReadProtocol::Ldap, Env("SA_NAME"), Env("SA_HOST"));
    try {
        ldap.Run("FsGlobal");
        ADD_FAILURE() << "LDAP was required of a server without it";
    } catch (const ENTException& e) {
        EXPECT_EQ(e.ErrorCode, net_status::NotSupported);
        EXPECT_EQ(ldap.host.status, "Report failed: Error 50 : " + NetErrorText(50));
    }
}

} // namespace
} // namespace kolmaro
