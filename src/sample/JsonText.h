#pragma once
// A JSON text read in place: checked once, in one pass and without building a tree, to accept
// exactly what Qt's JSON parser (QJsonDocument::fromJson) accepts, then read through light views
// that decode a value only when it is asked for, as that parser would have decoded it. A large
// directory file is read at the speed of a scan and in little more memory than its own bytes.

#include <QByteArrayView>

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kolmaro::sample {

class JsonObject;
class JsonArray;

// One value of a checked text, or none (Undefined) where an object lacks the key asked for.
class JsonValue {
public:
    enum class Type { Undefined, Null, Bool, Number, String, Array, Object };

    JsonValue() = default;

    Type type() const;
    bool isUndefined() const { return type() == Type::Undefined; }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isDouble() const { return type() == Type::Number; }
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isObject() const { return type() == Type::Object; }

    // As QJsonValue gives them: false, `otherwise` or "" for a value of another type.
    bool toBool() const;
    double toDouble(double otherwise = 0) const;
    // The text in UTF-8, as QJsonValue::toString().toStdString() gives it.
    std::string toString() const;
    // Empty for a value of another type.
    JsonObject toObject() const;
    // The same into `o`, whose room it reuses: for reading many objects one after another.
    void toObject(JsonObject& o) const;
    JsonArray toArray() const;

private:
    friend class JsonText;
    friend class JsonObject;
    friend class JsonArray;
    JsonValue(const class JsonText* text, const char* at) : text_(text), at_(at) {}

    const class JsonText* text_ = nullptr;
    const char* at_ = nullptr; // the value's first character
};

// The values of an array, in order.
class JsonArray {
public:
    class Iterator {
    public:
        JsonValue operator*() const { return JsonValue(text_, at_); }
        Iterator& operator++();
        bool operator==(const Iterator& o) const { return at_ == o.at_; }

    private:
        friend class JsonArray;
        Iterator(const JsonText* text, const char* at) : text_(text), at_(at) {}
        const JsonText* text_;
        const char* at_; // null at the end
    };

    JsonArray() = default;
    std::size_t size() const;
    Iterator begin() const;
    Iterator end() const { return Iterator(text_, nullptr); }

private:
    friend class JsonValue;
    JsonArray(const JsonText* text, const char* open) : text_(text), open_(open) {}
    const JsonText* text_ = nullptr;
    const char* open_ = nullptr; // the '['
};

// The members of an object, sorted by key as Qt's parser sorts them.
class JsonObject {
public:
    struct Member {
        std::string_view key; // decoded, UTF-8
        JsonValue value;
    };

    JsonObject() = default;
    // Keys point into the object itself, so it moves but is never copied.
    JsonObject(const JsonObject&) = delete;
    JsonObject& operator=(const JsonObject&) = delete;
    JsonObject(JsonObject&&) = default;
    JsonObject& operator=(JsonObject&&) = default;
    std::vector<Member>::const_iterator begin() const { return members_.begin(); }
    std::vector<Member>::const_iterator end() const { return members_.end(); }
    bool contains(std::string_view key) const { return !value(key).isUndefined(); }
    // Undefined where there is no such key.
    JsonValue value(std::string_view key) const;

private:
    friend class JsonValue;
    std::vector<Member> members_;
    std::deque<std::string> decodedKeys_; // the keys written with escapes
};

// A text that Qt's parser accepts; its views point into the bytes, which must outlive them.
class JsonText {
public:
    // Checks `json` as Qt's parser does; on success `top` is its outermost value.
    explicit JsonText(QByteArrayView json);

    // Whether Qt's parser accepts the text.
    bool ok() const { return ok_; }
    // Whether some object gives one key twice (Qt's parser keeps the last value alone).
    bool repeatedKey() const { return repeatedKey_; }
    JsonValue top() const { return ok_ ? JsonValue(this, top_) : JsonValue(); }

private:
    friend class JsonValue;
    friend class JsonArray;
    friend class JsonObject;
    class Checker;

    // Just past the value that starts at `at`.
    const char* ValueEnd(const char* at) const;
    // The next value or key after blanks and one separator, or null at the container's end.
    const char* NextItem(const char* after) const;
    static const char* SkipBlanks(const char* p, const char* end);

    const char* begin_;
    const char* end_;
    const char* top_ = nullptr;
    bool ok_ = false;
    bool repeatedKey_ = false;
    struct Container {
        std::size_t begin; // the bracket
        std::size_t end;   // just past the closing one
        std::size_t items;
    };
    // In text order.
    std::vector<Container> containers_;
    const Container& ContainerAt(const char* open) const;
};

} // namespace kolmaro::sample
