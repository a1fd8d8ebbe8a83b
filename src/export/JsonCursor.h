#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kolmaro {

// A JSON text that could not be read, with the place where the reading stopped.
class EJsonSyntax : public std::runtime_error {
public:
    EJsonSyntax(int line, int column, const std::string& what)
        : std::runtime_error("line " + std::to_string(line) + ", column " + std::to_string(column) +
                             ": " + what),
          line_(line), column_(column) {}
    int Line() const { return line_; }
    int Column() const { return column_; }

private:
    int line_;
    int column_;
};

// Reads a JSON text front to back without building a tree, so that a file of any length costs
// only the values the caller keeps. Every failure raises EJsonSyntax naming the line and column
// (in characters, both from 1).
class JsonCursor {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    explicit JsonCursor(std::string_view text) : text_(text) {}

    // The kind of the value that starts next.
    Kind Next();
    // Where the next value starts, for FailAt.
    std::size_t Offset();

    // Enters an object; then NextKey gives each key in turn until it returns false at the end.
    // A key given twice in one object is an error unless `checkKeys` is false (the caller
    // checks them itself).
    void BeginObject(bool checkKeys = true);
    bool NextKey(std::string& key);
    // Where the key NextKey gave last starts, for FailAt.
    std::size_t KeyOffset() const { return keyAt_; }
    // Enters an array; then NextItem is true before each item and false at its end.
    void BeginArray();
    bool NextItem();

    void ReadNull();
    bool ReadBool();
    std::string ReadString();
    void ReadString(std::string& out); // into `out`, emptied first
    // A whole number from `min` to `max`; a fraction or exponent is an error.
    std::int64_t ReadWhole(std::int64_t min, std::int64_t max);
    // Passes over the next value, whatever it holds.
    void Skip();
    // Only white space may follow.
    void End();

    [[noreturn]] void Fail(const std::string& what) { FailAt(pos_, what); }
    [[noreturn]] void FailAt(std::size_t offset, const std::string& what) const;

private:
    void SkipSpace();
    void Expect(char c, const char* what);
    void ReadWord(std::string_view word);
    void ReadStringInto(std::string& out);
    void AppendEscape(std::string& out);
    unsigned ReadHex4();

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t keyAt_ = 0;
    // Per open object or array: whether an item has been read, and the object's keys so far.
    struct Level {
        bool object;
        bool any = false;
        bool checkKeys = true;
        std::string keys; // each key followed by a NUL, for the twice-given check
    };
    static constexpr int kMaxDepth = 64;
    Level levels_[kMaxDepth];
    int depth_ = 0;
};

} // namespace kolmaro
