// Values written in each form the directory file allows: JSON's ways of writing texts and
// numbers, the date-time pattern's forms, member lists in any order.
#include "sample/SampleDirectory.h"

#include "sample/LoadSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace kolmaro;
using kolmaro::test::LoadError;
using kolmaro::test::TzScope;
using Names = std::vector<std::string>;

// Texts and numbers written in any of the ways JSON allows read as the values they stand for.
TEST(SampleDirectoryLoad, ReadsTextsAndNumbersInEveryWrittenForm) {
    const std::string longComment(200000, 'c');
    const std::string json = R"({"servers": [{"name": "S", "users": [{"name": "J\u00f6rg",
        "full_name": "J\u00fcrgen \ud83d\ude00 \"Jay\" \/ \t", "profile": "Jürgen 😀",
        "home_dir": "\\\\FS1\\home\\j", "comment": ")" +
                             longComment + R"(",
        "priv": 1e0, "bad_pw_count": -0, "num_logons": 4294967295, "user_id": 2.0e3,
        "password_age": {"days": 1.0, "seconds": 5E1}}]}]})";
    SampleDirectory dir = SampleDirectory::FromJson(QByteArray::fromStdString(json));
    UserInfo3 u;
    ASSERT_EQ(dir.UserGetInfo("S", "jÖrg", 3, u), 0);
    EXPECT_EQ(u.name, "Jörg");
    EXPECT_EQ(u.full_name, "Jürgen 😀 \"Jay\" / \t");
    EXPECT_EQ(u.profile, "Jürgen 😀");
    EXPECT_EQ(u.home_dir, "\\\\FS1\\home\\j");
    EXPECT_EQ(u.comment, longComment);
    EXPECT_EQ(std::vector<std::uint32_t>(
                  {u.priv, u.bad_pw_count, u.num_logons, u.user_id, u.password_age}),
              std::vector<std::uint32_t>({1, 0, 4294967295u, 2000, 86450}));

    // Numbers where they do not fit are named as the reader read them.
    const struct {
        const char* field;
        const char* value;
        const char* message;
    } bad[] = {
        {"num_logons", "4294967296",
         "\"num_logons\": expected a whole number from 0 to "
         "4294967295, got 4294967296"},
        {"priv", "1.5", "\"priv\": expected a whole number from 0 to 4294967295, got 1.5"},
        {"priv", "-1e0", "got -1"},
        {"user_id", "99999999999999999999", "got 1e+20"},
        {"comment", "-0", "\"comment\": expected a text, got 0"},
        {"comment", "0.1", "got 0.10000000000000001"},
        {"comment", "\"a\\u00e9\"", "(loaded)"},
        {"disabled", "\"tru\\u0065\"", "expected true or false, got \"true\""},
    };
    for (const auto& c : bad) {
        const std::string message =
            LoadError(std::string(R"({"servers": [{"name": "S", "users": [{"name": "u", ")") +
                      c.field + "\": " + c.value + "}]}]}");
        EXPECT_NE(message.find(c.message), std::string::npos)
            << c.field << " " << c.value << ": " << message;
    }
}

// Members of a global group come in any order and letter case, each user once.
TEST(SampleDirectoryLoad, GroupMembersInAnyOrderAndCaseEachOnce) {
    const struct {
        const char* members;
        const char* outcome; // the members listed, or a part of the error
    } cases[] = {
        {R"("a", "b", "c")", "a b c"},
        {R"("C", "b", "A")", "c b a"},
        {R"("b", "c", "a")", "b c a"},
        {R"("a", "c")", "a c"},
        {R"("a", "b", "A")", "\"A\" is a member of \"G\" twice"},
        {R"("c", "C")", "\"C\" is a member of \"G\" twice"},
        {R"("a", "H")", "a"}, // H is a group nested in G, not one of its users
        {R"("a", "L")", "no user \"L\""},
        {R"("a", "d")", "no user \"d\""},
    };
    for (const auto& c : cases) {
        const std::string json = std::string(R"({"servers": [{"name": "S",
            "users": [{"name": "a"}, {"name": "b"}, {"name": "c"}],
            "local_groups": [{"name": "L"}],
            "groups": [{"name": "H"}, {"name": "G", "members": [)") +
                                 c.members + "]}]}]}";
        const std::string message = LoadError(json);
        if (message != "(loaded)") {
            EXPECT_NE(message.find(c.outcome), std::string::npos) << c.members << ": " << message;
            continue;
        }
        SampleDirectory dir = SampleDirectory::FromJson(QByteArray::fromStdString(json));
        Names users;
        ASSERT_EQ(dir.GroupGetUsers("S", "G", 0, users), 0);
        std::string listed;
        for (const std::string& u : users)
            listed += (listed.empty() ? "" : " ") + u;
        EXPECT_EQ(listed, c.outcome) << c.members;
    }
}

// Every form the date-time pattern takes, and texts just outside it; the zone-less forms read in
// UTC here.
TEST(SampleDirectoryTimes, ReadsEachFormOfTheDateTimePatternAndNothingBeyond) {
    TzScope tz("UTC");
    const std::uint32_t march4 = 1709510400; // 2024-03-04T00:00:00Z
    const struct {
        const char* value;
        std::uint32_t expected; // 0: refused
    } cases[] = {
        {"2024-03-04", march4},
        {"2024-03-04T08:15", march4 + 29700},
        {"2024-03-04 08:15:30", march4 + 29730},
        {"2024-03-04T08:15:00Z", march4 + 29700},
        {"2024-03-04T08:15:00+01:30", march4 + 29700 - 5400},
        {"2024-03-04T08:15:00-0130", march4 + 29700 + 5400},
        {"2024-03-04T08:15+01:00", march4 + 29700 - 3600},
        {"2024-03-04T08:15Z", march4 + 29700},
        {"2024-03-04\n", march4}, // the pattern's end allows one closing line feed
        {"2024-3-04", 0},
        {"2024-03-04T08", 0},
        {"2024-03-04T08:15:", 0},
        {"2024-03-04T08:15:00+01", 0},
        {"2024-03-04T08:15:00+01:0", 0},
        {"2024-03-04T08:15:00+01:00x", 0},
        {"2024-03-04Z", 0},
        {"2024-03-04T", 0},
        {" 2024-03-04", 0},
        {"2024-03-04\r\n", 0},
        {"2024-03-04\n\n", 0},
        {"\uff12\uff10\uff12\uff14-03-04", 0}, // digits, but not ASCII ones
        {"20240-03-04", 0},
        {"2024:03:04", 0},
    };
    for (const auto& c : cases) {
        const std::string json =
            std::string(R"({"servers": [{"name": "S", "users": [{"name": "u", "last_logon": ")") +
            c.value + "\"}]}]}";
        const std::string message = LoadError(json);
        if (c.expected == 0) {
            EXPECT_NE(message.find("expected seconds since 1970"), std::string::npos)
                << c.value << ": " << message;
            continue;
        }
        EXPECT_EQ(message, "(loaded)") << c.value;
        SampleDirectory dir = SampleDirectory::FromJson(QByteArray::fromStdString(json));
        UserInfo3 u;
        ASSERT_EQ(dir.UserGetInfo("S", "u", 3, u), 0);
        EXPECT_EQ(u.last_logon, c.expected) << c.value;
    }
}
