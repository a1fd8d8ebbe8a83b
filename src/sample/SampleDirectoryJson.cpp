#include "sample/SampleDirectory.h"

#include "base/LocalTime.h"

#include <QByteArrayView>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The resource lives in this static library; registering it here makes it available to every
// program that links the library, whatever the linker keeps.
static void InitSampleResource() {
    Q_INIT_RESOURCE(sample_directory);
}

namespace kolmaro {

namespace {

constexpr std::uint32_t UF_SCRIPT = 0x0001;
constexpr std::uint32_t UF_NORMAL_ACCOUNT = 0x0200;
constexpr std::uint32_t UF_WORKSTATION_TRUST_ACCOUNT = 0x1000;
constexpr std::uint32_t DOMAIN_GROUP_RID_USERS = 513;
constexpr std::uint32_t DOMAIN_GROUP_RID_COMPUTERS = 515;

// The largest directory file that is read: far beyond any directory's accounts, and short of
// what a file without end (a device, a file still growing) would take of the memory.
constexpr qint64 kMostFileBytes = qint64(2) << 30;

// A step from an object or an array into one of its values.
struct JsonStep {
    QString key;          // in an object
    qsizetype index = -1; // in an array
};

// A key that an object holds twice, where the parser keeps the last value alone.
struct RepeatedKey {
    std::vector<JsonStep> path; // to the object
    QString key;
    qsizetype offset = 0; // of the opening quote of its second occurrence
};

// Finds the first repeated key of a JSON text that the parser has accepted, so it checks nothing
// of the text's form. Its depth is the parser's nesting limit at most.
class RepeatedKeyScan {
public:
    explicit RepeatedKeyScan(const QByteArray& json) : json_(json) {}

    std::optional<RepeatedKey> Find() {
        Value();
        return found_;
    }

private:
    // The next character that is not a blank, which it stops at.
    char Next() {
        while (pos_ < json_.size() &&
               (json_[pos_] == ' ' || json_[pos_] == '\t' || json_[pos_] == '\n' ||
                json_[pos_] == '\r' || static_cast<unsigned char>(json_[pos_]) >= 0x80))
            ++pos_; // bytes above ASCII only before the text: a byte-order mark
        return pos_ < json_.size() ? json_[pos_] : '\0';
    }

    void Value() {
        switch (Next()) {
        case '{':
            Object();
            break;
        case '[':
            Array();
            break;
        case '"':
            String();
            break;
        default: // a number, true, false or null
            while (pos_ < json_.size() && std::strchr(",]} \t\r\n", json_[pos_]) == nullptr)
                ++pos_;
        }
    }

    // The text between the quotes, as written.
    QByteArrayView String() {
        const qsizetype start = ++pos_;
        while (pos_ < json_.size() && json_[pos_] != '"')
            pos_ += json_[pos_] == '\\' ? 2 : 1;
        const QByteArrayView raw(json_.constData() + start, pos_ - start);
        ++pos_;
        return raw;
    }

    void Object() {
        ++pos_;
        if (Next() == '}') {
            ++pos_;
            return;
        }
        QSet<QString> keys;
        while (!found_ && pos_ < json_.size()) {
            Next();
            const qsizetype at = pos_;
            const QString key = KeyText(String());
            if (keys.contains(key)) {
                found_ = RepeatedKey{path_, key, at};
                return;
            }
            keys.insert(key);
            Next();
            ++pos_; // the colon
            path_.push_back({key, -1});
            Value();
            path_.pop_back();
            if (Next() == '}') {
                ++pos_;
                return;
            }
            ++pos_; // the comma
        }
    }

    void Array() {
        ++pos_;
        if (Next() == ']') {
            ++pos_;
            return;
        }
        for (qsizetype i = 0; !found_ && pos_ < json_.size(); ++i) {
            path_.push_back({QString(), i});
            Value();
            path_.pop_back();
            if (Next() == ']') {
                ++pos_;
                return;
            }
            ++pos_; // the comma
        }
    }

    // A key as the parser reads it: "a" and "\u0061" are one key.
    static QString KeyText(QByteArrayView raw) {
        if (!raw.contains('\\'))
            return QString::fromUtf8(raw);
        const QByteArray item = "[\"" + raw.toByteArray() + "\"]";
        return QJsonDocument::fromJson(item).array().at(0).toString();
    }

    const QByteArray& json_;
    qsizetype pos_ = 0;
    std::vector<JsonStep> path_;
    std::optional<RepeatedKey> found_;
};

// Reads one file into a directory; every error names the file, the place and the field.
class Loader {
public:
    Loader(SampleDirectory& dir, const QString& source) : dir_(dir), source_(source) {}

    void Load(const QByteArray& json) {
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
        if (err.error != QJsonParseError::NoError)
            throw std::runtime_error(source_.toStdString() + ": JSON error at " +
                                     LineAndColumn(json, err.offset) + ": " +
                                     err.errorString().toStdString());
        if (!doc.isObject())
            Fail("the file", "the top level must be an object");
        const QJsonObject top = doc.object();
        if (const std::optional<RepeatedKey> repeated = RepeatedKeyScan(json).Find())
            Fail(PlaceOf(top, *repeated), "the field \"" + repeated->key.toStdString() +
                                              "\" is given twice, again at " +
                                              LineAndColumn(json, repeated->offset + 1));
        CheckKeys(top, {"local_computer", "domains", "servers"}, "the file");

        // Machines first, so that trusts and local-group members can name any of them.
        struct Entry {
            QJsonObject obj;
            std::string where;
            std::string name;
        };
        std::vector<Entry> entries;
        const QJsonArray domains = ArrayField(top, "domains", "the file");
        for (qsizetype i = 0; i < domains.size(); ++i) {
            const std::string where = "domains[" + std::to_string(i) + "]";
            const QJsonObject d = ObjectAt(domains, i, where);
            CheckKeys(d, {"name", "controller", "sid", "trusts", "users", "groups", "local_groups"},
                      where);
            const std::string name = TextField(d, "name", where, true);
            const std::string at = where + " (" + name + ")";
            const std::string controller = TextField(d, "controller", at, true);
            const std::string sid = TextField(d, "sid", at, false);
            Do(at, [&] { dir_.AddDomain(name, controller, sid); });
            entries.push_back({d, at, name});
            domainNames_.push_back(name);
        }
        const QJsonArray servers = ArrayField(top, "servers", "the file");
        for (qsizetype i = 0; i < servers.size(); ++i) {
            const std::string where = "servers[" + std::to_string(i) + "]";
            const QJsonObject s = ObjectAt(servers, i, where);
            CheckKeys(s, {"name", "sid", "trusts", "users", "groups", "local_groups"}, where);
            const std::string name = TextField(s, "name", where, true);
            const std::string at = where + " (" + name + ")";
            const std::string sid = TextField(s, "sid", at, false);
            Do(at, [&] { dir_.AddServer(name, sid); });
            entries.push_back({s, at, name});
        }

        for (const Entry& e : entries)
            LoadAccounts(e.obj, e.name, e.where);
        for (const Entry& e : entries) {
            for (const std::string& t : TextList(e.obj, "trusts", e.where))
                Do(e.where + ", trusts", [&] { dir_.AddTrust(e.name, t); });
            LoadLocalGroupMembers(e.obj, e.name, e.where);
        }

        if (top.contains("local_computer"))
            LoadLocalComputer(top.value("local_computer"));
        else
            Do("local_computer", [&] { dir_.SetLocalComputer(std::nullopt, domainNames_); });
    }

private:
    [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
        throw std::runtime_error(source_.toStdString() + ": " + where + ": " + what);
    }

    // Where a repeated key's object is, as the other errors name places: "domains[0] (CORP),
    // users[2] (bob)", "local_computer", "the file".
    static std::string PlaceOf(const QJsonObject& top, const RepeatedKey& repeated) {
        const std::vector<JsonStep>& path = repeated.path;
        std::string place;
        QJsonValue v = top;
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (path[i].index >= 0) { // an array in an array
                v = v.toArray().at(path[i].index);
                place += "[" + std::to_string(path[i].index) + "]";
                continue;
            }
            const std::string key = path[i].key.toStdString();
            v = v.toObject().value(path[i].key);
            if (!place.empty())
                place += ", ";
            if (i + 1 == path.size() || path[i + 1].index < 0) {
                place += i == 0 ? key : "field \"" + key + "\"";
                continue;
            }
            const qsizetype index = path[++i].index;
            v = v.toArray().at(index);
            place += key + "[" + std::to_string(index) + "]";
            // Named as the parser kept it, unless that name is the repeated key itself.
            const QJsonValue name = v.toObject().value(QLatin1String("name"));
            const bool nameRepeated = i + 1 == path.size() && repeated.key == QLatin1String("name");
            if (name.isString() && !nameRepeated)
                place += " (" + name.toString().toStdString() + ")";
        }
        return place.empty() ? "the file" : place;
    }

    template <class F> void Do(const std::string& where, F&& f) const {
        try {
            f();
        } catch (const std::invalid_argument& e) {
            Fail(where, e.what());
        }
    }

    static std::string Describe(const QJsonValue& v) {
        switch (v.type()) {
        case QJsonValue::String:
            return "\"" + v.toString().toStdString() + "\"";
        case QJsonValue::Double:
            return QString::number(v.toDouble(), 'g', 17).toStdString();
        case QJsonValue::Bool:
            return v.toBool() ? "true" : "false";
        case QJsonValue::Null:
            return "null";
        case QJsonValue::Array:
            return "an array";
        case QJsonValue::Object:
            return "an object";
        case QJsonValue::Undefined:
            break;
        }
        return "nothing";
    }

    void CheckKeys(const QJsonObject& o, std::initializer_list<const char*> allowed,
                   const std::string& where) const {
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString key = it.key();
            if (std::none_of(allowed.begin(), allowed.end(),
                             [&](const char* a) { return key == QLatin1String(a); }))
                Fail(where, "unknown field \"" + key.toStdString() + "\"");
        }
    }

    std::string TextField(const QJsonObject& o, const char* key, const std::string& where,
                          bool required) const {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) {
            if (required)
                Fail(where, std::string("the field \"") + key + "\" is missing");
            return {};
        }
        if (!v.isString())
            Fail(where, std::string("field \"") + key + "\": expected a text, got " + Describe(v));
        return v.toString().toStdString();
    }

    QJsonArray ArrayField(const QJsonObject& o, const char* key, const std::string& where) const {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return {};
        if (!v.isArray())
            Fail(where,
                 std::string("field \"") + key + "\": expected an array, got " + Describe(v));
        return v.toArray();
    }

    QJsonObject ObjectAt(const QJsonArray& a, qsizetype i, const std::string& where) const {
        const QJsonValue v = a.at(i);
        if (!v.isObject())
            Fail(where, "expected an object, got " + Describe(v));
        return v.toObject();
    }

    std::vector<std::string> TextList(const QJsonObject& o, const char* key,
                                      const std::string& where) const {
        std::vector<std::string> out;
        const QJsonArray a = ArrayField(o, key, where);
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!a.at(i).isString())
                Fail(where, std::string("field \"") + key + "\"[" + std::to_string(i) +
                                "]: expected a text, got " + Describe(a.at(i)));
            out.push_back(a.at(i).toString().toStdString());
        }
        return out;
    }

    std::uint32_t Number(const QJsonValue& v, const std::string& where,
                         const std::string& field) const {
        const double x = v.toDouble(-1);
        if (!v.isDouble() || x < 0 || x > 4294967295.0 || std::floor(x) != x)
            Fail(where, "field \"" + field +
                            "\": expected a whole number from 0 to 4294967295, got " + Describe(v));
        return static_cast<std::uint32_t>(x);
    }

    std::uint32_t Time(const QJsonValue& v, bool expiry, const std::string& where,
                       const std::string& field) const {
        if (v.isDouble())
            return Number(v, where, field);
        const QString s = v.toString();
        if (v.isString() && s == QLatin1String("never"))
            return expiry ? TIMEQ_FOREVER : 0;
        static const QRegularExpression re(QStringLiteral(
            R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2}))?(Z|[+-]\d{2}:?\d{2})?)?$)"));
        const QRegularExpressionMatch match = re.match(s);
        auto bad = [&](const char* why) {
            Fail(where, "field \"" + field + "\": " + why + ", got " + Describe(v));
        };
        if (!v.isString() || !match.hasMatch())
            bad("expected seconds since 1970, \"never\" or a date-time like "
                "\"2024-03-04T08:15:00Z\"");
        const int year = match.captured(1).toInt();
        const int month = match.captured(2).toInt();
        const int day = match.captured(3).toInt();
        const int hour = match.captured(4).toInt();
        const int minute = match.captured(5).toInt();
        const int second = match.captured(6).toInt();
        const QDate date(year, month, day);
        if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
            bad("no such date or time");
        std::int64_t seconds = 0;
        const QString zone = match.captured(7);
        if (zone.isEmpty()) {
            seconds = FromLocalCivilTime(CivilTime{year, month, day, hour, minute, second, 0});
        } else {
            seconds = (date.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * 86400 + hour * 3600 +
                      minute * 60 + second;
            if (zone != QLatin1String("Z")) {
                QString digits = zone.mid(1);
                digits.remove(QLatin1Char(':'));
                const int offset = digits.left(2).toInt() * 3600 + digits.mid(2).toInt() * 60;
                seconds -= zone[0] == QLatin1Char('+') ? offset : -offset;
            }
        }
        if (seconds < 0 || seconds > 0xFFFFFFFFLL)
            bad("outside the years 1970 to 2106 that the platform's field holds");
        return static_cast<std::uint32_t>(seconds);
    }

    std::uint32_t Age(const QJsonValue& v, const std::string& where) const {
        if (!v.isObject())
            return Number(v, where, "password_age");
        const QJsonObject o = v.toObject();
        const std::string at = where + ", field \"password_age\"";
        CheckKeys(o, {"days", "hours", "minutes", "seconds"}, at);
        double total = 0;
        for (const auto& [key, unit] : {std::pair{"days", 86400}, std::pair{"hours", 3600},
                                        std::pair{"minutes", 60}, std::pair{"seconds", 1}})
            if (o.contains(QLatin1String(key)))
                total += double(Number(o.value(QLatin1String(key)), at, key)) * unit;
        if (total > 4294967295.0)
            Fail(at, "more seconds than the platform's field holds");
        return static_cast<std::uint32_t>(total);
    }

    UserInfo3 User(const QJsonObject& o, const std::string& where) const {
        UserInfo3 u;
        u.name = TextField(o, "name", where, true);
        const std::string at = where + " (" + u.name + ")";
        const bool computer = u.name.ends_with('$');
        u.flags = UF_SCRIPT | (computer ? UF_WORKSTATION_TRUST_ACCOUNT : UF_NORMAL_ACCOUNT);
        u.primary_group_id = computer ? DOMAIN_GROUP_RID_COMPUTERS : DOMAIN_GROUP_RID_USERS;
        u.priv = 1;
        const std::pair<const char*, std::string UserInfo3::*> texts[] = {
            {"home_dir", &UserInfo3::home_dir},
            {"comment", &UserInfo3::comment},
            {"script_path", &UserInfo3::script_path},
            {"full_name", &UserInfo3::full_name},
            {"usr_comment", &UserInfo3::usr_comment},
            {"profile", &UserInfo3::profile},
            {"home_dir_drive", &UserInfo3::home_dir_drive},
        };
        const std::pair<const char*, std::uint32_t UserInfo3::*> numbers[] = {
            {"priv", &UserInfo3::priv},
            {"flags", &UserInfo3::flags},
            {"bad_pw_count", &UserInfo3::bad_pw_count},
            {"num_logons", &UserInfo3::num_logons},
            {"password_expired", &UserInfo3::password_expired},
            {"user_id", &UserInfo3::user_id},
            {"primary_group_id", &UserInfo3::primary_group_id},
        };
        const std::pair<const char*, std::uint32_t UserInfo3::*> times[] = {
            {"last_logon", &UserInfo3::last_logon},
            {"last_logoff", &UserInfo3::last_logoff},
            {"acct_expires", &UserInfo3::acct_expires},
        };
        std::uint32_t extraFlags = 0;
        for (auto it = o.begin(); it != o.end(); ++it) {
            const std::string key = it.key().toStdString();
            const QJsonValue v = it.value();
            auto is = [&](const char* k) { return key == k; };
            if (is("name"))
                continue;
            if (is("password_age")) {
                u.password_age = Age(v, at);
                continue;
            }
            if (is("disabled") || is("locked_out")) {
                if (!v.isBool())
                    Fail(at, "field \"" + key + "\": expected true or false, got " + Describe(v));
                if (v.toBool())
                    extraFlags |= is("disabled") ? UF_ACCOUNTDISABLE : UF_LOCKOUT;
                continue;
            }
            bool known = false;
            for (const auto& [k, member] : texts)
                if (is(k)) {
                    if (!v.isString())
                        Fail(at, "field \"" + key + "\": expected a text, got " + Describe(v));
                    u.*member = v.toString().toStdString();
                    known = true;
                }
            for (const auto& [k, member] : numbers)
                if (is(k)) {
                    u.*member = Number(v, at, key);
                    known = true;
                }
            for (const auto& [k, member] : times)
                if (is(k)) {
                    u.*member = Time(v, is("acct_expires"), at, key);
                    known = true;
                }
            if (!known)
                Fail(at, "unknown field \"" + key + "\"");
        }
        u.flags |= extraFlags;
        return u;
    }

    std::uint32_t Rid(const QJsonObject& o, const std::string& where) const {
        return o.contains(QLatin1String("rid"))
                   ? Number(o.value(QLatin1String("rid")), where, "rid")
                   : 0;
    }

    void LoadAccounts(const QJsonObject& m, const std::string& machine, const std::string& where) {
        const QJsonArray users = ArrayField(m, "users", where);
        for (qsizetype i = 0; i < users.size(); ++i) {
            const std::string at = where + ", users[" + std::to_string(i) + "]";
            UserInfo3 u = User(ObjectAt(users, i, at), at);
            Do(at, [&] { dir_.AddUser(machine, std::move(u)); });
        }
        const QJsonArray groups = ArrayField(m, "groups", where);
        // Members after every group, so that a group may hold one defined after it.
        std::vector<std::pair<std::string, std::string>> named; // name, place
        for (qsizetype i = 0; i < groups.size(); ++i) {
            const std::string w = where + ", groups[" + std::to_string(i) + "]";
            const QJsonObject g = ObjectAt(groups, i, w);
            CheckKeys(g, {"name", "rid", "members"}, w);
            const std::string name = TextField(g, "name", w, true);
            const std::string at = w + " (" + name + ")";
            const std::uint32_t rid = Rid(g, at);
            Do(at, [&] { dir_.AddGroup(machine, name, rid); });
            named.emplace_back(name, at);
        }
        for (qsizetype i = 0; i < groups.size(); ++i) {
            const auto& [name, at] = named[static_cast<std::size_t>(i)];
            for (const std::string& member : TextList(groups.at(i).toObject(), "members", at))
                Do(at, [&] { dir_.AddGroupMember(machine, name, member); });
        }
        const QJsonArray locals = ArrayField(m, "local_groups", where);
        for (qsizetype i = 0; i < locals.size(); ++i) {
            const std::string w = where + ", local_groups[" + std::to_string(i) + "]";
            const QJsonObject g = ObjectAt(locals, i, w);
            CheckKeys(g, {"name", "rid", "members"}, w);
            const std::string name = TextField(g, "name", w, true);
            const std::string at = w + " (" + name + ")";
            const std::uint32_t rid = Rid(g, at);
            Do(at, [&] { dir_.AddLocalGroup(machine, name, rid); });
        }
    }

    void LoadLocalGroupMembers(const QJsonObject& m, const std::string& machine,
                               const std::string& where) {
        const QJsonArray locals = ArrayField(m, "local_groups", where);
        for (qsizetype i = 0; i < locals.size(); ++i) {
            const QJsonObject g = locals.at(i).toObject();
            const std::string name = g.value(QLatin1String("name")).toString().toStdString();
            const std::string at =
                where + ", local_groups[" + std::to_string(i) + "] (" + name + ")";
            for (const std::string& member : TextList(g, "members", at))
                Do(at, [&] { dir_.AddLocalGroupMember(machine, name, member); });
        }
    }

    void LoadLocalComputer(const QJsonValue& v) {
        const std::string where = "local_computer";
        if (!v.isObject())
            Fail(where, "expected an object, got " + Describe(v));
        const QJsonObject o = v.toObject();
        CheckKeys(o, {"machine", "domains"}, where);
        std::optional<std::string> machine;
        const QJsonValue m = o.value(QLatin1String("machine"));
        if (!m.isUndefined() && !m.isNull())
            machine = TextField(o, "machine", where, true);
        std::optional<std::vector<std::string>> domains;
        if (o.contains(QLatin1String("domains")))
            domains = TextList(o, "domains", where);
        else if (!machine)
            domains = domainNames_;
        Do(where, [&] { dir_.SetLocalComputer(machine, domains); });
    }

    // "line L, column C" of the character at which the parser stopped, both from 1; columns count
    // characters. The parser's offset is just past that character.
    static std::string LineAndColumn(const QByteArray& json, qsizetype offset) {
        offset = std::clamp<qsizetype>(offset - 1, 0, json.size());
        int line = 1, column = 1;
        for (qsizetype i = 0; i < offset; ++i) {
            const auto c = static_cast<unsigned char>(json[i]);
            if (c == '\n') {
                ++line;
                column = 1;
            } else if ((c & 0xC0) != 0x80) {
                ++column;
            }
        }
        return "line " + std::to_string(line) + ", column " + std::to_string(column);
    }

    SampleDirectory& dir_;
    QString source_;
    // Without a computer of its own, this computer knows every domain of the file: a file written
    // for its domains works without naming the computer it is tried on.
    std::vector<std::string> domainNames_;
};

} // namespace

SampleDirectory SampleDirectory::FromJson(const QByteArray& json, const QString& sourceName) {
    SampleDirectory dir;
    Loader(dir, sourceName).Load(json);
    return dir;
}

namespace {

std::runtime_error TooLarge(const QString& path) {
    return std::runtime_error(path.toStdString() + ": larger than " +
                              std::to_string(kMostFileBytes >> 30) + " GB");
}

// The whole of an open file, which may have grown since it was looked at: refused once it holds
// more than kMostFileBytes.
QByteArray ReadWhole(QFile& file, const QString& path) {
    constexpr qint64 kChunk = qint64(1) << 20;
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(std::min(file.size(), kMostFileBytes)));
    for (;;) {
        const qsizetype held = bytes.size();
        const qint64 room = std::min(kChunk, kMostFileBytes + 1 - held);
        bytes.resize(held + static_cast<qsizetype>(room));
        const qint64 got = file.read(bytes.data() + held, room);
        if (got < 0)
            throw std::runtime_error(path.toStdString() +
                                     ": cannot be read: " + file.errorString().toStdString());
        bytes.resize(held + static_cast<qsizetype>(got));
        if (bytes.size() > kMostFileBytes)
            throw TooLarge(path);
        if (got == 0)
            return bytes;
    }
}

} // namespace

SampleDirectory SampleDirectory::FromFile(const QString& path) {
    // Looked at before it is opened: opening a FIFO waits for a writer, and a device or a folder
    // holds no directory.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw std::runtime_error(path.toStdString() + ": not a regular file");
    if (info.size() > kMostFileBytes)
        throw TooLarge(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(path.toStdString() +
                                 ": cannot be read: " + file.errorString().toStdString());
    return FromJson(ReadWhole(file, path), path);
}

SampleDirectory SampleDirectory::BuiltIn() {
    InitSampleResource();
    return FromFile(QString::fromLatin1(BuiltInPath));
}

} // namespace kolmaro
