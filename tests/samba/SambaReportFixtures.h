#pragma once
// What the Samba tests of report runs share: the directory's own count of a group's users, the
// administrator's logon and a host that keeps the status line.

#include <QStringList>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "directory/UserReport.h"
#include "samba/SambaCredentials.h"
#include "samba/SambaTestEnv.h"

#include <gtest/gtest.h>

namespace kolmaro::test {

// The values of `attribute` in what an LDAP search of the test DC's directory service finds.
inline std::vector<std::string> DirectorySearch(const std::string& filter,
                                                const std::string& attribute) {
    std::istringstream in(
        RunTool({"ldbsearch", "-H", QString::fromStdString("ldap://" + SambaEnv("DC_HOST")), "-A",
                 QString::fromStdString(SambaEnv("DC_AUTH")), "-b", "DC=samdom,DC=test",
                 QString::fromStdString(filter), QString::fromStdString(attribute)}));
    std::vector<std::string> values;
    const std::string prefix = attribute + ": ";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            values.push_back(line.substr(prefix.size()));
    return values;
}

// Every user account below the domain group `group` (by sAMAccountName) as the directory service
// counts them: through any depth of nesting (the in-chain rule) and through primary groups,
// computers left out; in no particular order, a user once per way.
inline std::vector<std::string> InChainUsers(const std::string& group) {
    const std::vector<std::string> dn = DirectorySearch("(sAMAccountName=" + group + ")", "dn");
    EXPECT_EQ(dn.size(), 1u) << group;
    if (dn.size() != 1)
        return {};
    const std::string chain = "(memberOf:1.2.840.113556.1.4.1941:=" + dn[0] + ")";
    const std::string person = "(objectClass=user)(!(objectClass=computer))";
    std::vector<std::string> users = DirectorySearch("(&" + person + chain + ")", "sAMAccountName");
    std::vector<std::string> sids =
        DirectorySearch("(&(objectClass=group)" + chain + ")", "objectSid");
    for (const std::string& sid : DirectorySearch("(sAMAccountName=" + group + ")", "objectSid"))
        sids.push_back(sid);
    for (const std::string& sid : sids) {
        const std::string rid = sid.substr(sid.rfind('-') + 1);
        for (std::string& u :
             DirectorySearch("(&" + person + "(primaryGroupID=" + rid + "))", "sAMAccountName"))
            users.push_back(std::move(u));
    }
    return users;
}

// `v` in order, each value once.
inline std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// The test DC's administrator, from the servers' authentication file.
inline SambaCredentials Administrator() {
    std::string error;
    auto c = SambaCredentials::FromAuthFile(SambaEnv("DC_AUTH"), error);
    EXPECT_TRUE(c.has_value()) << error;
    return c ? std::move(*c) : SambaCredentials::Password("", "", "");
}

// A report host that keeps the status line's last text.
class StatusHost final : public ReportHost {
public:
    void SetStatusText(const std::string& text) override { status = text; }
    void SetCaption(const std::string&) override {}
    void ProcessEvents() override {}
    std::string status;
};

} // namespace kolmaro::test
