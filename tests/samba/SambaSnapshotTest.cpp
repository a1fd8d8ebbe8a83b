// A snapshot of a group on the test DC of scripts/samba-test-servers.sh, then its accounts changed
// with samba-tool as an administrator changes them, then `kolmaro report --compare`: over LDAP and
// over SAMR. The accounts are put back before and after, so the test runs again on the same
// servers. Skips when the servers are not running.
#include "samba/SambaTestEnv.h"
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace kolmaro {
namespace {

using test::RunTool;
using test::SambaEnv;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

const char* const kGroup = "SnapAudit";

// samba-tool on the DC's own database, as the test script fills it; its exit status.
int SambaTool(const QStringList& args) {
    int rc = -1;
    RunTool(QStringList{"samba-tool"} + args +
                QStringList{"-s", Q(SambaEnv("DC_SMBCONF")), "-H", Q(SambaEnv("DC_SAMDB"))},
            {}, &rc);
    return rc;
}

// The accounts as the fixture made them, whatever a run before left. snapaud1's password was
// set 20 days ago, so that a reset shows however soon the test runs again (and it has not
// expired: the domain's passwords last 42 days).
void PutAccountsBack(const QTemporaryDir& dir) {
    // Each may be undone already.
    SambaTool({"group", "removemembers", kGroup, "snapaud5"});
    SambaTool({"group", "addmembers", kGroup, "snapaud4"});
    SambaTool({"user", "rename", "snapren2", "--samaccountname=snapaud2"});
    SambaTool({"user", "enable", "snapaud3"});
    SambaTool({"user", "unlock", "snapaud2"});
    SambaTool({"group", "removemembers", "SnapSide", "snapaud1"});
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    const long long ntTime = (seconds - 20 * 86400 + 11644473600LL) * 10000000LL;
    const std::string ldif = dir.filePath("pwdlastset.ldif").toStdString();
    const std::string found =
        RunTool({"ldbsearch", "-H", Q(SambaEnv("DC_SAMDB")), "(sAMAccountName=snapaud1)", "dn"});
    const std::size_t dn = found.find("\ndn: ");
    ASSERT_NE(dn, std::string::npos) << found;
    std::ofstream(ldif) << found.substr(dn + 1, found.find('\n', dn + 1) - dn - 1)
                        << "\nchangetype: modify\nreplace: pwdLastSet\npwdLastSet: " << ntTime
                        << "\n";
    int rc = -1;
    // Only the password module's own bypass lets a time other than 0 or -1 in.
    RunTool({"ldbmodify", "-H", Q(SambaEnv("DC_SAMDB")),
             "--controls=local_oid:1.3.6.1.4.1.7165.4.3.12:0", Q(ldif)},
            {}, &rc);
    ASSERT_EQ(rc, 0) << "pwdLastSet of snapaud1";
}

// A member added, one removed, one renamed and locked out by bad passwords, one disabled, and one
// with a new password and another group.
void ChangeAccounts() {
    ASSERT_EQ(SambaTool({"group", "addmembers", kGroup, "snapaud5"}), 0);
    ASSERT_EQ(SambaTool({"group", "removemembers", kGroup, "snapaud4"}), 0);
    ASSERT_EQ(SambaTool({"user", "rename", "snapaud2", "--samaccountname=snapren2"}), 0);
    ASSERT_EQ(SambaTool({"user", "disable", "snapaud3"}), 0);
    // A new password each time: the history keeps the old ones.
    const auto now = std::chrono::system_clock::now().time_since_epoch().count();
    ASSERT_EQ(SambaTool({"user", "setpassword", "snapaud1",
                         Q("--newpassword=Sn4p#" + std::to_string(now))}),
              0);
    ASSERT_EQ(SambaTool({"group", "addmembers", "SnapSide", "snapaud1"}), 0);
    for (int i = 0; i < 3; ++i)
        RunTool({"smbclient", "-s", Q(SambaEnv("DC_SMBCONF")), "-U",
                 Q(SambaEnv("DC_DOMAIN") + "/snapren2%wrong-pass"), "-L",
                 Q("//" + SambaEnv("DC_IP"))});
}

struct Outcome {
    int status = -1;
    QByteArray out;
    std::string err;
};

class SambaSnapshot : public ::testing::Test {
protected:
    void SetUp() override {
        if (SambaEnv("DC_HOST").empty())
            GTEST_SKIP() << "the Samba test servers are not running (bash "
                            "scripts/samba-test-servers.sh start)";
        ASSERT_TRUE(dir_.isValid());
        PutAccountsBack(dir_);
    }
    void TearDown() override {
        if (!SambaEnv("DC_HOST").empty())
            PutAccountsBack(dir_);
    }

    std::string In(const std::string& name) const { return dir_.filePath(Q(name)).toStdString(); }

    // The report of the group with its domain groups, read over `protocol`.
    Outcome Report(const std::string& protocol, const QStringList& more) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("KRB5CCNAME");
        env.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KOLMARO_EXECUTABLE),
                QStringList{"report", "--domain", Q(SambaEnv("DC_DOMAIN")), "--group", kGroup,
                            "--global-groups", "--authentication-file", Q(SambaEnv("DC_AUTH")),
                            "--protocol", Q(protocol)} +
                    more);
        EXPECT_TRUE(p.waitForFinished(300000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), p.readAllStandardError().toStdString()};
    }
    void Snapshot(const std::string& protocol, const std::string& file) const {
        const Outcome o = Report(protocol, {"--format", "snapshot", "--output", Q(In(file))});
        ASSERT_EQ(o.status, 0) << o.err;
    }
    // The RID of `name` in a snapshot file.
    int RidIn(const std::string& file, const std::string& name) const {
        QFile f(Q(In(file)));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        for (const QJsonValue m : QJsonDocument::fromJson(f.readAll())["members"].toArray())
            if (m["name"].toString() == Q(name))
                return m["rid"].toInt();
        return -1;
    }

    QTemporaryDir dir_;
};

// What one member's change holds: its kind, its RID, and each value's key with its old and new
// value.
struct Change {
    std::string kind;
    int rid = -1;
    std::map<std::string, std::pair<QJsonValue, QJsonValue>> values;
};

std::map<std::string, Change> ChangesByName(const QByteArray& json) {
    std::map<std::string, Change> changes;
    for (const QJsonValue c : QJsonDocument::fromJson(json)["changes"].toArray()) {
        Change& change = changes[c["name"].toString().toStdString()];
        EXPECT_TRUE(change.kind.empty()) << "twice: " << c["name"].toString().toStdString();
        change.kind = c["change"].toString().toStdString();
        change.rid = c["rid"].toInt();
        for (const QJsonValue v : c["values"].toArray())
            change.values[v["value"].toString().toStdString()] = {v["before"], v["after"]};
    }
    return changes;
}

std::set<std::string> Keys(const Change& c) {
    std::set<std::string> keys;
    for (const auto& [key, values] : c.values)
        keys.insert(key);
    return keys;
}

TEST_F(SambaSnapshot, EachChangeOfTheAccountsIsToldOnce) {
    for (const std::string protocol : {"ldap", "samr"}) {
        SCOPED_TRACE(protocol);
        const std::string before = protocol + "-before.json", after = protocol + "-after.json";
        PutAccountsBack(dir_);
        Snapshot(protocol, before);
        ChangeAccounts();

        const Outcome json = Report(protocol, {"--compare", Q(In(before)), "--format", "json"});
        ASSERT_EQ(json.status, 3) << json.err << json.out.toStdString();
        std::map<std::string, Change> changes = ChangesByName(json.out);
        EXPECT_EQ(changes.size(), 5u) << json.out.toStdString();
        EXPECT_EQ(changes["snapaud5"].kind, "added");
        EXPECT_EQ(changes["snapaud4"].kind, "removed");
        for (const char* name : {"snapaud5", "snapaud4"})
            EXPECT_TRUE(changes[name].values.empty()) << name;

        const Change& renamed = changes["snapren2"];
        EXPECT_EQ(renamed.kind, "changed");
        EXPECT_EQ(Keys(renamed), (std::set<std::string>{"name", "locked_out"}));
        EXPECT_EQ(renamed.values.at("name").first.toString(), "snapaud2");
        EXPECT_EQ(renamed.values.at("locked_out").second.toBool(), true);
        EXPECT_EQ(renamed.rid, RidIn(before, "snapaud2"));

        EXPECT_EQ(Keys(changes["snapaud3"]), std::set<std::string>{"disabled"});
        EXPECT_EQ(changes["snapaud3"].values["disabled"].second.toBool(), true);

        const Change& reset = changes["snapaud1"];
        EXPECT_EQ(Keys(reset), (std::set<std::string>{"password_age", "domain_groups"}));
        EXPECT_GE(reset.values.at("password_age").first.toInt(), 20 * 86400 - 600);
        EXPECT_LT(reset.values.at("password_age").second.toInt(), 600);
        EXPECT_EQ(reset.values.at("domain_groups").second.toArray(),
                  (QJsonArray{"Domain Users", "SnapAudit", "SnapSide"}));

        // The text for people counts the same changes.
        const Outcome text = Report(protocol, {"--compare", Q(In(before))});
        EXPECT_EQ(text.status, 3) << text.err;
        EXPECT_NE(text.out.toStdString().find("\n5 changes: 1 added, 1 removed, 3 changed.\n"),
                  std::string::npos)
            << text.out.toStdString();

        // Nothing changed since the next snapshot, read either way.
        Snapshot(protocol, after);
        for (const std::string way : {"ldap", "samr"}) {
            const Outcome same = Report(way, {"--compare", Q(In(after))});
            EXPECT_EQ(same.status, 0) << way << ": " << same.out.toStdString() << same.err;
            EXPECT_NE(same.out.toStdString().find("\nNo changes.\n"), std::string::npos) << way;
        }
    }
}

} // namespace
} // namespace kolmaro
