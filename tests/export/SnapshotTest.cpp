// The snapshot file: what it keeps of each member, how it reads back, and what it refuses.
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "export/JsonCursor.h"
#include "export/SnapshotFile.h"

namespace kolmaro {
namespace {

ReportRecord Account(const std::string& name, std::uint32_t rid) {
    ReportRecord r;
    r.info.name = name;
    r.info.user_id = rid;
    r.info.priv = 1;
    r.info.primary_group_id = 513;
    return r;
}

SnapshotHeader Header() {
    SnapshotHeader h;
    h.programVersion = "1.1";
    h.target = "CORP";
    h.group = "Staff";
    h.controllers = {"\\\\DC1"};
    h.taken = "2027-01-02T11:00:00Z";
    return h;
}

std::string Written(const Snapshot& s) {
    std::ostringstream out;
    WriteSnapshot(s, out);
    return out.str();
}

std::size_t Field(std::string_view key) {
    for (std::size_t k = 0; k < kSnapshotFieldCount; ++k)
        if (kSnapshotFields[k].key == key)
            return k;
    ADD_FAILURE() << "no field " << key;
    return 0;
}

// Each raw value in the form a machine reads: what the report shows as "Never" is null, dates are
// UTC, flags are booleans, groups are sorted arrays.
TEST(SnapshotFile, KeepsEachValueInItsMachineForm) {
    struct Case {
        const char* name;
        void (*change)(ReportRecord&);
        std::string_view key;
        std::string expected; // as written in the file
    };
    const std::vector<Case> cases = {
        {"no logon is null", [](ReportRecord&) {}, "last_logon", "null"},
        {"a logon is UTC", [](ReportRecord& r) { r.info.last_logon = 1747036694; }, "last_logon",
         "\"2025-05-12T07:58:14Z\""},
        {"a logoff at the end of time is null",
         [](ReportRecord& r) { r.info.last_logoff = TIMEQ_FOREVER; }, "last_logoff", "null"},
        {"no expiry is null", [](ReportRecord& r) { r.info.acct_expires = TIMEQ_FOREVER; },
         "acct_expires", "null"},
        {"a date after 2038", [](ReportRecord& r) { r.info.acct_expires = 4102444800u; },
         "acct_expires", "\"2100-01-01T00:00:00Z\""},
        {"password age in seconds", [](ReportRecord& r) { r.info.password_age = 90061; },
         "password_age", "90061"},
        {"disabled", [](ReportRecord& r) { r.info.flags = UF_ACCOUNTDISABLE; }, "disabled", "true"},
        {"not locked", [](ReportRecord& r) { r.info.flags = UF_ACCOUNTDISABLE; }, "locked_out",
         "false"},
        {"locked", [](ReportRecord& r) { r.info.flags = UF_LOCKOUT; }, "locked_out", "true"},
        {"privilege by name", [](ReportRecord& r) { r.info.priv = 2; }, "privilege", "\"Admin\""},
        {"groups not read are null", [](ReportRecord&) {}, "domain_groups", "null"},
        {"groups sorted",
         [](ReportRecord& r) {
             r.globalGroupsRead = true;
             r.globalGroups = {"Staff", "Domain Users"};
         },
         "domain_groups", "[\"Domain Users\", \"Staff\"]"},
        {"no local groups is an empty list", [](ReportRecord& r) { r.localGroupsRead = true; },
         "local_groups", "[]"},
        {"text escaped", [](ReportRecord& r) { r.info.comment = "say \"hi\"\n\\"; }, "comment",
         "\"say \\\"hi\\\"\\n\\\\\""},
    };
    for (const Case& c : cases) {
        ReportRecord r = Account("alice", 1103);
        c.change(r);
        const std::string text = Written(SnapshotOf(Header(), {r}));
        const std::string want = "\"" + std::string(c.key) + "\": " + c.expected;
        EXPECT_TRUE(text.find(want + ",") != std::string::npos ||
                    text.find(want + "}") != std::string::npos)
            << c.name << "\n"
            << text;
    }
}

TEST(SnapshotFile, ReadsBackWhatItWrote) {
    ReportRecord a = Account("alice", 1103);
    a.info.full_name = "Alice Brown \xC3\xA9";
    a.info.last_logon = 1747036694;
    a.info.flags = UF_LOCKOUT;
    a.globalGroupsRead = true;
    a.globalGroups = {"Staff", "Domain Users"};
    ReportRecord unnamed;
    unnamed.unnamedSid = "S-1-5-21-1-2-3-1199";
    SnapshotHeader h = Header();
    h.filter = "bad-passwords=3";
    h.globalGroups = true;
    const Snapshot written = SnapshotOf(h, {a, Account("bob", 1104), unnamed});

    const Snapshot read = ReadSnapshot(Written(written));
    EXPECT_EQ(read.header.target, "CORP");
    EXPECT_EQ(read.header.group, "Staff");
    EXPECT_EQ(read.header.filter, "bad-passwords=3");
    EXPECT_TRUE(read.header.globalGroups);
    EXPECT_EQ(read.header.controllers, h.controllers);
    EXPECT_EQ(read.header.taken, h.taken);
    EXPECT_EQ(read.header.formatVersion, kSnapshotFormatVersion);
    ASSERT_EQ(read.members.size(), 3u);
    for (std::size_t m = 0; m < 3; ++m) {
        EXPECT_EQ(read.members[m].rid, written.members[m].rid) << m;
        EXPECT_EQ(read.members[m].sid, written.members[m].sid) << m;
        EXPECT_EQ(read.members[m].values, written.members[m].values) << m;
    }
    EXPECT_FALSE(read.members[2].rid);
    EXPECT_EQ(read.members[2].sid, "S-1-5-21-1-2-3-1199");
}

// What scripts get: Python's json module reads the types the format promises.
TEST(SnapshotFile, PythonReadsTheTypesThatTheFormatPromises) {
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "no /usr/bin/python3";
    ReportRecord a = Account("alice", 1103);
    a.info.last_logon = 1747036694;
    a.info.acct_expires = TIMEQ_FOREVER;
    a.info.flags = UF_ACCOUNTDISABLE;
    a.localGroupsRead = true;
    a.localGroups = {"Print Operators"};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(Written(SnapshotOf(Header(), {a}))));
    file.close();
    const char* script = R"(
import json, sys, datetime
s = json.load(open(sys.argv[1], encoding="utf-8"))
m = s["members"][0]
assert s["format_version"] == 1 and s["options"]["every_controller"] is False
assert m["rid"] == 1103 and m["sid"] is None
assert datetime.datetime.fromisoformat(m["last_logon"].replace("Z", "+00:00")).timestamp() == 1747036694
assert m["acct_expires"] is None and m["last_logoff"] is None
assert m["disabled"] is True and m["locked_out"] is False and m["password_expired"] is False
assert m["local_groups"] == ["Print Operators"] and m["domain_groups"] is None
assert isinstance(m["num_logons"], int) and isinstance(m["password_age"], int)
print("ok")
)";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString(script), path});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.readAllStandardOutput().trimmed(), "ok") << p.readAllStandardError().toStdString();
}

// A truncated or edited file names the place of its first fault.
TEST(SnapshotFile, RefusesBadInputAtItsPlace) {
    const std::string good = Written(SnapshotOf(Header(), {Account("alice", 1103)}));
    const auto edited = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    struct Case {
        const char* name;
        std::string text;
        std::string message; // what the reading says
    };
    const std::vector<Case> cases = {
        {"empty", "", "line 1, column 1: the text ends where an object should be"},
        {"cut inside the members", good.substr(0, good.find("\"privilege\"") + 5),
         "line 12, column 68: this string has no end"},
        {"cut after a member", good.substr(0, good.rfind('}') - 4),
         "line 13, column 1: the text ends where a comma or \"]\" should be"},
        {"a number as text", edited("\"num_logons\": 0", "\"num_logons\": \"0\""),
         "line 12, column 294: a number is expected here"},
        {"a negative count", edited("\"bad_pw_count\": 0", "\"bad_pw_count\": -1"),
         "line 12, column 277: a whole number from 0 to 4294967295 is expected here"},
        {"a date that is none", edited("\"last_logon\": null", "\"last_logon\": \"yesterday\""),
         "line 12, column 212: a date such as \"2025-05-12T07:58:14Z\" or null is expected "
         "here"},
        {"a value given twice",
         edited("\"comment\": \"\"", "\"comment\": \"\", \"comment\": \"x\""),
         "line 12, column 142: the key \"comment\" is given twice"},
        {"a RID given twice", edited("\"sid\": null", "\"rid\": 7"),
         "line 12, column 19: the key \"rid\" is given twice"},
        {"an unknown value", edited("\"comment\"", "\"commment\""),
         "line 12, column 127: a member has no value \"commment\""},
        {"no key", edited("{\"rid\": 1103, \"sid\": null, ", "{"),
         "line 12, column 5: this member has neither a \"rid\" nor a \"sid\""},
        {"another file", "{\"format\": \"something\", \"members\": []}",
         "line 1, column 12: this is no Kolmaro snapshot"},
        {"a plain report", "[\n  {\"UserID\": \"alice\"}\n]\n",
         "line 1, column 1: an object is expected here"},
        {"text after the end", good + "x",
         "line 15, column 1: the text goes on after its last value"},
        {"deeply nested", "{\"x\": " + std::string(200, '['),
         "line 1, column 70: the values are nested too deeply"},
    };
    for (const Case& c : cases) {
        try {
            ReadSnapshot(c.text);
            ADD_FAILURE() << c.name << ": read";
        } catch (const EJsonSyntax& e) {
            EXPECT_EQ(e.what(), c.message) << c.name;
        }
    }
}

TEST(SnapshotFile, ALaterVersionsNewValuesArePassedOver) {
    std::string text = Written(SnapshotOf(Header(), {Account("alice", 1103)}));
    text.replace(text.find("\"format_version\": 1"), 19, "\"format_version\": 2");
    text.replace(text.find("\"name\""), 6, "\"later\": {\"a\": [1.5e3, true]}, \"name\"");
    const Snapshot s = ReadSnapshot(text);
    EXPECT_EQ(s.header.formatVersion, 2);
    ASSERT_EQ(s.members.size(), 1u);
    EXPECT_EQ(s.members[0].values[Field("name")], "alice");
}

TEST(SnapshotFile, IsoTimesBothWays) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "1970-01-01T00:00:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {4294967294, "2106-02-07T06:28:14Z"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(IsoUtcText(seconds), text);
        EXPECT_EQ(IsoUtcSeconds(text), seconds) << text;
    }
    for (const char* bad : {"2025-02-29T00:00:00Z", "2025-01-01 00:00:00Z", "2025-01-01T24:00:00Z",
                            "2025-01-01T00:00:00", "2025-1-01T00:00:00Z"})
        EXPECT_FALSE(IsoUtcSeconds(bad)) << bad;
}

} // namespace
} // namespace kolmaro
