#include "sample/SampleDirectory.h"

#include "base/LocalTime.h"
#include "sample/JsonText.h"
#include "sample/SampleDirectoryState.h"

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

using sample::JsonArray;
using sample::JsonObject;
using sample::JsonText;
using sample::JsonValue;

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
// of the text's form: the place of the fault in a file that has one, where speed does not count.
// Its depth is the parser's nesting limit at most.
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

// A date-time as the pattern
// ^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2}))?(Z|[+-]\d{2}:?\d{2})?)?$ reads it.
struct DateTimeText {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::string zone; // "", "Z", "+01:00", "-0130"
};

// The pattern's reading of a text made of its own characters alone, read without the pattern
// engine, which dominates the loading of a large file otherwise; none for any other text.
std::optional<std::optional<DateTimeText>> ReadPlainDateTime(std::string_view s) {
    if (s.find_first_not_of("0123456789-T :Z+") != std::string_view::npos)
        return std::nullopt; // for the pattern engine, with its own view of the end of a line
    std::size_t i = 0;
    const auto digits = [&](std::size_t n, int& out) {
        if (s.size() - i < n)
            return false;
        out = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (s[i + k] < '0' || s[i + k] > '9')
                return false;
            out = out * 10 + (s[i + k] - '0');
        }
        i += n;
        return true;
    };
    const auto literal = [&](char c) {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    DateTimeText t;
    const std::optional<DateTimeText> none;
    if (!digits(4, t.year) || !literal('-') || !digits(2, t.month) || !literal('-') ||
        !digits(2, t.day))
        return none;
    if (i == s.size())
        return t;
    if (!(literal('T') || literal(' ')) || !digits(2, t.hour) || !literal(':') ||
        !digits(2, t.minute))
        return none;
    if (literal(':') && !digits(2, t.second))
        return none;
    const std::size_t zone = i;
    if (!literal('Z') && (literal('+') || literal('-'))) {
        int unused = 0;
        if (!digits(2, unused))
            return none;
        literal(':');
        if (!digits(2, unused))
            return none;
    }
    t.zone = std::string(s.substr(zone, i - zone));
    return i == s.size() ? std::optional<DateTimeText>(t) : none;
}

// A text of ASCII digits as a number, and anything else as 0, as QString::toInt() reads them.
int WholeOrZero(std::string_view digits) {
    int n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::optional<DateTimeText> ReadDateTime(const std::string& text) {
    if (std::optional<std::optional<DateTimeText>> plain = ReadPlainDateTime(text))
        return *plain;
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2}))?(Z|[+-]\d{2}:?\d{2})?)?$)"));
    const QRegularExpressionMatch match = re.match(QString::fromStdString(text));
    if (!match.hasMatch())
        return std::nullopt;
    DateTimeText t;
    t.year = match.captured(1).toInt();
    t.month = match.captured(2).toInt();
    t.day = match.captured(3).toInt();
    t.hour = match.captured(4).toInt();
    t.minute = match.captured(5).toInt();
    t.second = match.captured(6).toInt();
    t.zone = match.captured(7).toStdString();
    return t;
}

// Reads one file into a directory; every error names the file, the place and the field.
class Loader {
public:
    // `state` is the directory's own, which the loader sizes for what the file holds.
    Loader(SampleDirectory& dir, sample::State& state, const QString& source)
        : dir_(dir), state_(state), source_(source) {}

    void Load(const QByteArray& json) {
        const JsonText text(json);
        if (!text.ok()) {
            // Qt's parser, which this text follows, names the fault and its place.
            QJsonParseError err{};
            QJsonDocument::fromJson(json, &err);
            throw std::runtime_error(source_.toStdString() + ": JSON error at " +
                                     LineAndColumn(json, err.offset) + ": " +
                                     err.errorString().toStdString());
        }
        if (!text.top().isObject())
            Fail("the file", "the top level must be an object");
        if (text.repeatedKey()) {
            const QJsonObject top = QJsonDocument::fromJson(json).object();
            if (const std::optional<RepeatedKey> repeated = RepeatedKeyScan(json).Find())
                Fail(PlaceOf(top, *repeated), "the field \"" + repeated->key.toStdString() +
                                                  "\" is given twice, again at " +
                                                  LineAndColumn(json, repeated->offset + 1));
        }
        const JsonObject top = text.top().toObject();
        CheckKeys(top, {"local_computer", "domains", "servers"}, "the file");

        // Machines first, so that trusts and local-group members can name any of them.
        struct Entry {
            JsonObject obj;
            std::string where;
            std::string name;
        };
        std::vector<Entry> entries;
        std::size_t i = 0;
        for (const JsonValue v : ArrayField(top, "domains", "the file")) {
            const std::string where = "domains[" + std::to_string(i++) + "]";
            JsonObject d = ObjectOf(v, where);
            CheckKeys(d, {"name", "controller", "sid", "trusts", "users", "groups", "local_groups"},
                      where);
            const std::string name = TextField(d, "name", where, true);
            const std::string at = where + " (" + name + ")";
            const std::string controller = TextField(d, "controller", at, true);
            const std::string sid = TextField(d, "sid", at, false);
            Do(at, [&] { dir_.AddDomain(name, controller, sid); });
            entries.push_back({std::move(d), at, name});
            domainNames_.push_back(name);
        }
        i = 0;
        for (const JsonValue v : ArrayField(top, "servers", "the file")) {
            const std::string where = "servers[" + std::to_string(i++) + "]";
            JsonObject s = ObjectOf(v, where);
            CheckKeys(s, {"name", "sid", "trusts", "users", "groups", "local_groups"}, where);
            const std::string name = TextField(s, "name", where, true);
            const std::string at = where + " (" + name + ")";
            const std::string sid = TextField(s, "sid", at, false);
            Do(at, [&] { dir_.AddServer(name, sid); });
            entries.push_back({std::move(s), at, name});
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

    static std::string Describe(const JsonValue& v) {
        switch (v.type()) {
        case JsonValue::Type::String:
            return "\"" + v.toString() + "\"";
        case JsonValue::Type::Number:
            return QString::number(v.toDouble(), 'g', 17).toStdString();
        case JsonValue::Type::Bool:
            return v.toBool() ? "true" : "false";
        case JsonValue::Type::Null:
            return "null";
        case JsonValue::Type::Array:
            return "an array";
        case JsonValue::Type::Object:
            return "an object";
        case JsonValue::Type::Undefined:
            break;
        }
        return "nothing";
    }

    void CheckKeys(const JsonObject& o, std::initializer_list<std::string_view> allowed,
                   const std::string& where) const {
        for (const JsonObject::Member& m : o)
            if (std::none_of(allowed.begin(), allowed.end(),
                             [&](std::string_view a) { return m.key == a; }))
                Fail(where, "unknown field \"" + std::string(m.key) + "\"");
    }

    std::string TextField(const JsonObject& o, const char* key, const std::string& where,
                          bool required) const {
        const JsonValue v = o.value(key);
        if (v.isUndefined()) {
            if (required)
                Fail(where, std::string("the field \"") + key + "\" is missing");
            return {};
        }
        if (!v.isString())
            Fail(where, std::string("field \"") + key + "\": expected a text, got " + Describe(v));
        return v.toString();
    }

    JsonArray ArrayField(const JsonObject& o, const char* key, const std::string& where) const {
        const JsonValue v = o.value(key);
        if (v.isUndefined())
            return {};
        if (!v.isArray())
            Fail(where,
                 std::string("field \"") + key + "\": expected an array, got " + Describe(v));
        return v.toArray();
    }

    JsonObject ObjectOf(const JsonValue& v, const std::string& where) const {
        JsonObject o;
        ReadObject(v, where, o);
        return o;
    }

    void ReadObject(const JsonValue& v, const std::string& where, JsonObject& into) const {
        if (!v.isObject())
            Fail(where, "expected an object, got " + Describe(v));
        v.toObject(into);
    }

    std::vector<std::string> TextList(const JsonObject& o, const char* key,
                                      const std::string& where) const {
        std::vector<std::string> out;
        const JsonArray list = ArrayField(o, key, where);
        out.reserve(list.size());
        for (const JsonValue v : list) {
            if (!v.isString())
                Fail(where, std::string("field \"") + key + "\"[" + std::to_string(out.size()) +
                                "]: expected a text, got " + Describe(v));
            out.push_back(v.toString());
        }
        return out;
    }

    std::uint32_t Number(const JsonValue& v, const std::string& where,
                         std::string_view field) const {
        const double x = v.toDouble(-1);
        if (!v.isDouble() || x < 0 || x > 4294967295.0 || std::floor(x) != x)
            Fail(where, "field \"" + std::string(field) +
                            "\": expected a whole number from 0 to 4294967295, got " + Describe(v));
        return static_cast<std::uint32_t>(x);
    }

    std::uint32_t Time(const JsonValue& v, bool expiry, const std::string& where,
                       std::string_view field) const {
        if (v.isDouble())
            return Number(v, where, field);
        const std::string s = v.toString();
        if (v.isString() && s == "never")
            return expiry ? TIMEQ_FOREVER : 0;
        auto bad = [&](const char* why) {
            Fail(where, "field \"" + std::string(field) + "\": " + why + ", got " + Describe(v));
        };
        const std::optional<DateTimeText> t =
            v.isString() ? ReadDateTime(s) : std::optional<DateTimeText>();
        if (!t)
            bad("expected seconds since 1970, \"never\" or a date-time like "
                "\"2024-03-04T08:15:00Z\"");
        const QDate date(t->year, t->month, t->day);
        if (!date.isValid() || t->hour > 23 || t->minute > 59 || t->second > 59)
            bad("no such date or time");
        std::int64_t seconds = 0;
        if (t->zone.empty()) {
            seconds = FromLocalCivilTime(
                CivilTime{t->year, t->month, t->day, t->hour, t->minute, t->second, 0});
        } else {
            seconds = (date.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * 86400 +
                      t->hour * 3600 + t->minute * 60 + t->second;
            if (t->zone != "Z") {
                std::string digits = t->zone.substr(1);
                std::erase(digits, ':');
                const int offset =
                    WholeOrZero(digits.substr(0, 2)) * 3600 + WholeOrZero(digits.substr(2)) * 60;
                seconds -= t->zone[0] == '+' ? offset : -offset;
            }
        }
        if (seconds < 0 || seconds > 0xFFFFFFFFLL)
            bad("outside the years 1970 to 2106 that the platform's field holds");
        return static_cast<std::uint32_t>(seconds);
    }

    std::uint32_t Age(const JsonValue& v, const std::string& where) const {
        if (!v.isObject())
            return Number(v, where, "password_age");
        const JsonObject o = v.toObject();
        const std::string at = where + ", field \"password_age\"";
        CheckKeys(o, {"days", "hours", "minutes", "seconds"}, at);
        double total = 0;
        for (const auto& [key, unit] : {std::pair{"days", 86400}, std::pair{"hours", 3600},
                                        std::pair{"minutes", 60}, std::pair{"seconds", 1}})
            if (o.contains(key))
                total += double(Number(o.value(key), at, key)) * unit;
        if (total > 4294967295.0)
            Fail(at, "more seconds than the platform's field holds");
        return static_cast<std::uint32_t>(total);
    }

    // `at` is the user's place, which it names the user in while it reads.
    UserInfo3 User(const JsonObject& o, std::string& at) const {
        UserInfo3 u;
        u.name = TextField(o, "name", at, true);
        const std::size_t unnamed = at.size();
        ((at += " (") += u.name) += ')';
        const bool computer = u.name.ends_with('$');
        u.flags = UF_SCRIPT | (computer ? UF_WORKSTATION_TRUST_ACCOUNT : UF_NORMAL_ACCOUNT);
        u.primary_group_id = computer ? DOMAIN_GROUP_RID_COMPUTERS : DOMAIN_GROUP_RID_USERS;
        u.priv = 1;
        const std::pair<std::string_view, std::string UserInfo3::*> texts[] = {
            {"home_dir", &UserInfo3::home_dir},
            {"comment", &UserInfo3::comment},
            {"script_path", &UserInfo3::script_path},
            {"full_name", &UserInfo3::full_name},
            {"usr_comment", &UserInfo3::usr_comment},
            {"profile", &UserInfo3::profile},
            {"home_dir_drive", &UserInfo3::home_dir_drive},
        };
        const std::pair<std::string_view, std::uint32_t UserInfo3::*> numbers[] = {
            {"priv", &UserInfo3::priv},
            {"flags", &UserInfo3::flags},
            {"bad_pw_count", &UserInfo3::bad_pw_count},
            {"num_logons", &UserInfo3::num_logons},
            {"password_expired", &UserInfo3::password_expired},
            {"user_id", &UserInfo3::user_id},
            {"primary_group_id", &UserInfo3::primary_group_id},
        };
        const std::pair<std::string_view, std::uint32_t UserInfo3::*> times[] = {
            {"last_logon", &UserInfo3::last_logon},
            {"last_logoff", &UserInfo3::last_logoff},
            {"acct_expires", &UserInfo3::acct_expires},
        };
        std::uint32_t extraFlags = 0;
        for (const JsonObject::Member& m : o) {
            const std::string_view key = m.key;
            const JsonValue& v = m.value;
            auto is = [&](std::string_view k) { return key == k; };
            if (is("name"))
                continue;
            if (is("password_age")) {
                u.password_age = Age(v, at);
                continue;
            }
            if (is("disabled") || is("locked_out")) {
                if (!v.isBool())
                    Fail(at, "field \"" + std::string(key) + "\": expected true or false, got " +
                                 Describe(v));
                if (v.toBool())
                    extraFlags |= is("disabled") ? UF_ACCOUNTDISABLE : UF_LOCKOUT;
                continue;
            }
            bool known = false;
            for (const auto& [k, member] : texts)
                if (is(k)) {
                    if (!v.isString())
                        Fail(at, "field \"" + std::string(key) + "\": expected a text, got " +
                                     Describe(v));
                    u.*member = v.toString();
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
                Fail(at, "unknown field \"" + std::string(key) + "\"");
        }
        u.flags |= extraFlags;
        at.resize(unnamed);
        return u;
    }

    std::uint32_t Rid(const JsonObject& o, const std::string& where) const {
        return o.contains("rid") ? Number(o.value("rid"), where, "rid") : 0;
    }

    void LoadAccounts(const JsonObject& m, const std::string& machine, const std::string& where) {
        state_.Reserve(state_.MachineIndex(machine), ArrayField(m, "users", where).size(),
                       ArrayField(m, "groups", where).size() +
                           ArrayField(m, "local_groups", where).size());
        std::size_t i = 0;
        // One place text and one object for every user, which reuse their memory.
        std::string place;
        JsonObject user;
        for (const JsonValue v : ArrayField(m, "users", where)) {
            ((place = where) += ", users[") += std::to_string(i++);
            place += ']';
            ReadObject(v, place, user);
            UserInfo3 u = User(user, place);
            Do(place, [&] { dir_.AddUser(machine, std::move(u)); });
        }
        i = 0;
        // Members after every group, so that a group may hold one defined after it.
        struct Named {
            std::string name, at;
            std::vector<std::string> members;
        };
        std::vector<Named> named;
        for (const JsonValue v : ArrayField(m, "groups", where)) {
            const std::string w = where + ", groups[" + std::to_string(i++) + "]";
            const JsonObject g = ObjectOf(v, w);
            CheckKeys(g, {"name", "rid", "members"}, w);
            const std::string name = TextField(g, "name", w, true);
            const std::string at = w + " (" + name + ")";
            const std::uint32_t rid = Rid(g, at);
            Do(at, [&] { dir_.AddGroup(machine, name, rid); });
            named.push_back({name, at, TextList(g, "members", at)});
        }
        for (const Named& g : named)
            Do(g.at,
               [&] { state_.AddGroupMembers(state_.MachineIndex(machine), g.name, g.members); });
        i = 0;
        for (const JsonValue v : ArrayField(m, "local_groups", where)) {
            const std::string w = where + ", local_groups[" + std::to_string(i++) + "]";
            const JsonObject g = ObjectOf(v, w);
            CheckKeys(g, {"name", "rid", "members"}, w);
            const std::string name = TextField(g, "name", w, true);
            const std::string at = w + " (" + name + ")";
            const std::uint32_t rid = Rid(g, at);
            Do(at, [&] { dir_.AddLocalGroup(machine, name, rid); });
        }
    }

    void LoadLocalGroupMembers(const JsonObject& m, const std::string& machine,
                               const std::string& where) {
        std::size_t i = 0;
        for (const JsonValue v : ArrayField(m, "local_groups", where)) {
            const JsonObject g = v.toObject();
            const std::string name = g.value("name").toString();
            const std::string at =
                where + ", local_groups[" + std::to_string(i++) + "] (" + name + ")";
            for (const std::string& member : TextList(g, "members", at))
                Do(at, [&] { dir_.AddLocalGroupMember(machine, name, member); });
        }
    }

    void LoadLocalComputer(const JsonValue& v) {
        const std::string where = "local_computer";
        if (!v.isObject())
            Fail(where, "expected an object, got " + Describe(v));
        const JsonObject o = v.toObject();
        CheckKeys(o, {"machine", "domains"}, where);
        std::optional<std::string> machine;
        const JsonValue m = o.value("machine");
        if (!m.isUndefined() && !m.isNull())
            machine = TextField(o, "machine", where, true);
        std::optional<std::vector<std::string>> domains;
        if (o.contains("domains"))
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
    sample::State& state_;
    QString source_;
    // Without a computer of its own, this computer knows every domain of the file: a file written
    // for its domains works without naming the computer it is tried on.
    std::vector<std::string> domainNames_;
};

} // namespace

SampleDirectory SampleDirectory::FromJson(const QByteArray& json, const QString& sourceName) {
    SampleDirectory dir;
    Loader(dir, *dir.d_, sourceName).Load(json);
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
    // A byte more than the file holds, so that the read that finds its end needs no new buffer.
    bytes.reserve(static_cast<qsizetype>(std::min(file.size(), kMostFileBytes) + 1));
    for (;;) {
        const qsizetype held = bytes.size();
        const qint64 spare = bytes.capacity() - held;
        const qint64 room =
            std::min({kChunk, kMostFileBytes + 1 - held, spare > 0 ? spare : kChunk});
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
