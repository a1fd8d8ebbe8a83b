#pragma once
// The directory file of a large domain, as an administrator would write one for a test: domain
// BENCH (controller DC1) with `members` users user000000..., each with a full name, a comment, a
// home folder and drive, logon counts and times, every one in the global group "Everybody",
// every second one in "Staff", and a local group "Printers".
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>

namespace kolmaro::bench {

// The text of the file, indented: about 460 bytes a user.
inline QByteArray LargeDirectoryJson(int members) {
    std::string json;
    json.reserve(static_cast<std::size_t>(members) * 600 + 256);
    json += "{\n  \"local_computer\": {\"domains\": [\"BENCH\"]},\n  \"domains\": [{\n"
            "    \"name\": \"BENCH\",\n    \"controller\": \"\\\\\\\\DC1\",\n    \"users\": [\n";
    std::string everybody, staff;
    char line[640];
    for (int i = 0; i < members; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "user%06d", i);
        const std::time_t logon = 1700000000 + static_cast<std::time_t>(i) * 37;
        std::tm utc{};
        gmtime_r(&logon, &utc);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
        const std::string expires = i % 10 == 0 ? "1900000000" : "\"never\"";
        // One field a line, as a JSON writer that indents puts them.
        std::snprintf(line, sizeof line,
                      "      {\n        \"name\": \"%s\",\n        \"priv\": %d,\n"
                      "        \"password_age\": {\n          \"days\": %d,\n"
                      "          \"seconds\": %d\n        },\n"
                      "        \"full_name\": \"Bench User %d\",\n"
                      "        \"comment\": \"Account %d\",\n"
                      "        \"home_dir_drive\": \"H:\",\n"
                      "        \"home_dir\": \"\\\\\\\\fs1\\\\home\\\\%s\",\n"
                      "        \"last_logon\": \"%s\",\n        \"acct_expires\": %s,\n"
                      "        \"bad_pw_count\": %d,\n        \"num_logons\": %d\n      }%s\n",
                      name, i % 3, i % 400, i % 86400, i, i, name, when, expires.c_str(), i % 6,
                      i % 1000, i + 1 < members ? "," : "");
        json += line;
        (everybody += everybody.empty() ? "\"" : ", \"") += name;
        everybody += '"';
        if (i % 2 == 0) {
            (staff += staff.empty() ? "\"" : ", \"") += name;
            staff += '"';
        }
    }
    json += "    ],\n    \"groups\": [\n      {\"name\": \"Everybody\", \"members\": [" +
            everybody + "]},\n      {\"name\": \"Staff\", \"members\": [" + staff +
            "]}\n    ],\n    \"local_groups\": [{\"name\": \"Printers\", \"members\": "
            "[\"Everybody\"]}]\n  }]\n}\n";
    return QByteArray::fromStdString(json);
}

// Writes the file to `path`.
inline void WriteLargeDirectoryFile(int members, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(LargeDirectoryJson(members)) < 0)
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace kolmaro::bench
