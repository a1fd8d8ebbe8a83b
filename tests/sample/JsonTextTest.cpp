#include "sample/JsonText.h"
#include "sample/SampleDirectory.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace kolmaro;
using namespace kolmaro::sample;

namespace {

bool QtAccepts(const QByteArray& json) {
    QJsonParseError err{};
    QJsonDocument::fromJson(json, &err);
    return err.error == QJsonParseError::NoError;
}

std::string Number(double d) {
    return QString::number(d, 'g', 17).toStdString();
}

// A value as the loader sees it: numbers as doubles, texts in UTF-8, members in their order.
std::string Render(const JsonValue& v) {
    switch (v.type()) {
    case JsonValue::Type::Null:
        return "null";
    case JsonValue::Type::Bool:
        return v.toBool() ? "true" : "false";
    case JsonValue::Type::Number:
        return Number(v.toDouble());
    case JsonValue::Type::String:
        return "\"" + v.toString() + "\"";
    case JsonValue::Type::Array: {
        std::string out = "[";
        for (const JsonValue item : v.toArray())
            out += Render(item) + ",";
        return out + "]";
    }
    case JsonValue::Type::Object: {
        std::string out = "{";
        for (const JsonObject::Member& m : v.toObject())
            out += "\"" + std::string(m.key) + "\":" + Render(m.value) + ",";
        return out + "}";
    }
    case JsonValue::Type::Undefined:
        break;
    }
    return "undefined";
}

std::string Render(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return v.toBool() ? "true" : "false";
    case QJsonValue::Double:
        return Number(v.toDouble());
    case QJsonValue::String:
        return "\"" + v.toString().toStdString() + "\"";
    case QJsonValue::Array: {
        std::string out = "[";
        for (const QJsonValue item : v.toArray())
            out += Render(item) + ",";
        return out + "]";
    }
    case QJsonValue::Object: {
        std::string out = "{";
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            out += "\"" + it.key().toStdString() + "\":" + Render(it.value()) + ",";
        return out + "}";
    }
    case QJsonValue::Undefined:
        break;
    }
    return "undefined";
}

QJsonValue QtTop(const QByteArray& json) {
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// Holds the reading of `json` to Qt's: the same verdict, and where accepted the same values.
void ExpectAsQt(const QByteArray& json) {
    const JsonText text(json);
    ASSERT_EQ(text.ok(), QtAccepts(json)) << "text: " << json.toHex(' ').toStdString();
    if (text.ok()) {
        EXPECT_EQ(Render(text.top()), Render(QtTop(json))) << "text: " << json.toStdString();
    }
}

std::string Nested(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

} // namespace

TEST(JsonText, AcceptsWhatQtsParserAcceptsAndNothingElse) {
    const std::vector<std::string> cases = {
        // Form.
        "",
        " ",
        "{}",
        "[]",
        " \t\r\n{ } \n",
        "{} x",
        "{}}",
        "[1]]",
        "1",
        "\"a\"",
        "null",
        "[",
        "{",
        "[1",
        "{\"a\"",
        "{\"a\":",
        "{\"a\":1",
        "[1,]",
        "[,1]",
        "[,]",
        "{\"a\":1,}",
        "{,}",
        "{\"a\" 1}",
        "{\"a\":}",
        "{\"a\":1 \"b\":2}",
        "{\"a\":1,,\"b\":2}",
        "[1 2]",
        "{1:2}",
        "{\"a\":1,\"a\":2}",
        "[{}, [], [[]], {\"a\": {\"b\": []}}]",
        "[1]\x00",
        "\x00[1]",
        // A byte-order mark, which counts only before a text longer than itself.
        "\xEF\xBB\xBF{}",
        "\xEF\xBB\xBF",
        "\xEF\xBB\xBF[]",
        "\xEF\xBB\xBF\xEF\xBB\xBF[]",
        // Words.
        "[null]",
        "[nul]",
        "[nulls]",
        "[true]",
        "[tru]",
        "[true ]",
        "[false]",
        "[falsey]",
        "[True]",
        "[n]",
        "[t]",
        "[f]",
        "{\"a\":null}",
        "{\"a\":true}",
        // Numbers, which the parser scans loosely and then hands to a conversion.
        "[0]",
        "[-0]",
        "[01]",
        "[-]",
        "[1.]",
        "[.5]",
        "[-.5]",
        "[1e]",
        "[1e+]",
        "[1E-2]",
        "[+1]",
        "[1e400]",
        "[-1e400]",
        "[1e-400]",
        "[0x10]",
        "[1.5e3]",
        "[1.00]",
        "[9223372036854775807]",
        "[9223372036854775808]",
        "[-9223372036854775809]",
        "[123456789012345678901234567890]",
        "[1.7976931348623157e308]",
        "[4.9e-324]",
        "[Infinity]",
        "[NaN]",
        "[-a]",
        "[1",
        // Strings: escapes, the parser taking any unknown one as the character itself.
        "[\"a]",
        "[\"\\\"\"]",
        "[\"\\\\\"]",
        "[\"\\/\\b\\f\\n\\r\\t\"]",
        "[\"\\q\"]",
        "[\"\\u0041\"]",
        "[\"\\u12\"]",
        "[\"\\u12G4\"]",
        "[\"\\u00e9\\u00E9\"]",
        "[\"\\ud800\"]",
        "[\"\\udc00\\ud800\"]",
        "[\"\\ud83d\\ude00\"]",
        "[\"\\\"]",
        "[\"\\",
        "[\"\\u",
        "[\"\\\xC3\xA9\"]",
        "[\"\x01\x1F\t\"]",
        "[\"a\x00z\"]",
        // Strings: UTF-8, well formed or not.
        "[\"J\xC3\xBCrgen\"]",
        "[\"\xE2\x82\xAC\"]",
        "[\"\xF0\x9F\x98\x80\"]",
        "[\"\xEF\xBF\xBE\"]",
        "[\"\xF4\x8F\xBF\xBF\"]",
        "[\"\xC0\x80\"]",
        "[\"\xC1\xBF\"]",
        "[\"\xE0\x80\xAF\"]",
        "[\"\xED\xA0\x80\"]",
        "[\"\xF4\x90\x80\x80\"]",
        "[\"\xF5\x80\"]",
        "[\"\xE2\x82\"]",
        "[\"\x80\"]",
        "[\"\xE2\x82\xAC",
        "[\"\xFF\"]",
        "[\xC3\xA9]",
        "{\"k\xC3\xA9y\": 1}",
        "{\"\\u006b\": 1}",
        // Depth: the parser's limit is 1024 levels.
        Nested(1024),
        Nested(1025),
        "[" + Nested(1023) + "," + Nested(1023) + "]",
    };
    for (const std::string& c : cases)
        ExpectAsQt(QByteArray::fromStdString(c));
}

TEST(JsonText, ReadsValuesAsQtsParserReadsThem) {
    const std::vector<std::string> values = {
        // Numbers: negative zero reads as zero, large ones lose their last digits.
        "0",
        "-0",
        "-0.0",
        "-0e5",
        "1e3",
        "2.50",
        "1.00",
        "-17",
        "4294967295",
        "4294967296",
        "99999999999999999999",
        "9007199254740993",
        "123456789012345678",
        "1234567890123456789",
        "-9223372036854775808",
        "0.1",
        "1E+2",
        // Strings, plain and escaped, long, and outside ASCII.
        "\"\"",
        "\"plain\"",
        "\"\\\\\\\\FS1\\\\home\\\\alice\"",
        "\"tab\\there\"",
        "\"\\u00c4rger\"",
        "\"\\ud83d\\ude00 and \xF0\x9F\x98\x80\"",
        "\"lone \\ud800 half\"",
        "\"\\q\\'\\%\"",
        "\"\\u0000\"",
        "\"" + std::string(100000, 'x') + "\"",
        "\"" + std::string(5000, 'y') + "\\n" + std::string(5000, 'z') + "\"",
        // Objects: keys sorted as the parser sorts them, the last of a repeated key kept.
        "{\"b\": 1, \"a\": 2, \"\\u0063\": 3}",
        "{\"a\": 1, \"a\": 2}",
        "{\"\xF0\x9F\x98\x80\": 1, \"\xEE\x80\x80\": 2, \"\\ue001\": 3, \"z\": 4}",
        "{\"a\": {\"a\": [1, {\"a\": null}]}, \"b\": [true, false]}",
    };
    for (const std::string& v : values) {
        const QByteArray json = QByteArray::fromStdString("[" + v + "]");
        ExpectAsQt(json);
        const JsonText text(json);
        ASSERT_TRUE(text.ok()) << v;
        const JsonValue mine = *text.top().toArray().begin();
        const QJsonValue qt = QJsonDocument::fromJson(json).array().at(0);
        if (qt.isString()) {
            EXPECT_EQ(mine.toString(), qt.toString().toStdString()) << v;
        }
        if (qt.isDouble()) { // the loader's error texts print numbers through this
            EXPECT_EQ(QString::number(mine.toDouble(), 'g', 17),
                      QString::number(qt.toDouble(), 'g', 17))
                << v;
        }
    }
}

TEST(JsonText, FindsAKeyGivenTwiceInAnyObject) {
    std::string many = "{";
    for (int i = 0; i < 40; ++i)
        many += "\"key" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    const struct {
        std::string json;
        bool repeated;
    } cases[] = {
        {"{\"a\": 1, \"b\": 2}", false},
        {"{\"a\": 1, \"a\": 2}", true},
        {"{\"a\": 1, \"\\u0061\": 2}", true},        // one key, written two ways
        {"{\"\\ud800\": 1, \"\\udc00\": 2}", false}, // two lone halves are two keys
        {"{\"\\ud800\": 1, \"\\ud800\": 2}", true},
        {"{\"a\": {\"a\": {\"a\": 1}}, \"b\": [{\"a\": 1}, {\"a\": 2}]}", false},
        {"[{\"x\": 1}, {\"y\": 1, \"x\": 2, \"y\": 3}]", true},
        {"{\"ab\": 1, \"ba\": 2, \"abc\": 3, \"a\": 4, \"b\": 5}", false},
        {"{\"home_1_dir\": 1, \"home_2_dir\": 2}", false}, // alike in length, head and tail
        {many + "\"last\": 0}", false}, // past the point where a set takes over from a list
        {many + "\"key7\": 0}", true},  // a repeat of one listed before that point
        {many + "\"x\": 0, \"x\": 1}", true},
    };
    for (const auto& c : cases) {
        const JsonText text(QByteArray::fromStdString(c.json));
        ASSERT_TRUE(text.ok()) << c.json;
        EXPECT_EQ(text.repeatedKey(), c.repeated) << c.json;
    }
}

// Texts one small change away from a real directory file: a wrong byte, a byte too many or too
// few, a cut; each read as Qt's parser reads it.
TEST(JsonText, ReadsDamagedDirectoryFilesAsQtsParserDoes) {
    SampleDirectory::BuiltIn(); // registers the resource
    QFile file(QString::fromLatin1(SampleDirectory::BuiltInPath));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray original = file.readAll().trimmed();
    ASSERT_TRUE(original.endsWith('}'));
    original.chop(1); // and a member that holds what the file lacks
    original += ", \"\\u00e9\\ud800\": [-0.5e-3, 1e2, true, null, \"\xC3\xA9\\q\\u0041\"]}";
    ASSERT_TRUE(QtAccepts(original));
    ASSERT_GT(original.size(), 1000);
    const char replacements[] = {'"', '\\', '{', '}', '[', ']',    ',',    ':',    '0', '-',
                                 'e', '.',  ' ', 'n', 'u', '\xC3', '\xA9', '\x80', '\0'};
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int i = 0; i < 3000; ++i) {
        QByteArray damaged = original;
        const auto at =
            static_cast<qsizetype>(next() % static_cast<std::uint32_t>(original.size()));
        const char c = replacements[next() % sizeof replacements];
        switch (i % 4) {
        case 0:
            damaged[at] = c;
            break;
        case 1:
            damaged.insert(at, c);
            break;
        case 2:
            damaged.remove(at, 1);
            break;
        default:
            damaged.truncate(at);
        }
        ExpectAsQt(damaged);
        if (HasFatalFailure())
            return;
    }
}
