#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kolmaro {

// A profile file that could not be written; the message is the one shown to the user.
class EProfileFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A Windows-style profile ("INI") file as people write it by hand: "[Section]" lines and
// "Key=Value" lines. Unlike QSettings it takes a value as the text after the first "=" up to the
// end of its line, as the profile functions do: commas, semicolons and quotes inside it are
// ordinary characters, and only the blanks around it are dropped, so "Key = value" reads as
// "value". Section and key names match without regard to case, and every line that a write does
// not change is kept, so other sections, unknown keys and comments survive a write.
//
// A value that begins and ends with a double quote is read without them, with the escapes \r,
// \n, \\ and \" undone (any other backslash stays as it is). The writer puts a value in quotes
// with those escapes when it could not come back otherwise: when it holds a line break (a title
// of several lines becomes "Line one\r\nLine two\r\n" on one line), begins or ends with a blank,
// or itself begins and ends with a quote. So every value the program writes comes back whole.
class ProfileFile {
public:
    ProfileFile() = default;

    // The profile in `text`; lines may end in CR LF, LF or CR. A leading UTF-8 byte-order mark
    // is dropped.
    static ProfileFile Parse(std::string_view text);
    // The file at `path`; a file that is missing or cannot be read is an empty profile.
    static ProfileFile Load(const std::string& path);
    // The same, with why a file that is there could not be read in `problem` ("it is a folder",
    // "no permission to read it", "it is not a text file", ...); empty when it was read or is
    // missing. A file holding bytes that no text holds (NUL, most other control characters) is
    // not text.
    static ProfileFile Load(const std::string& path, std::string& problem);

    // The value of `key` in `section`: its first occurrence when the file repeats it.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    // The keys of `section` in file order, each once (as first written), for sections that
    // hold one value per name the user chose.
    std::vector<std::string> Keys(std::string_view section) const;
    // Sets `key` in `section`, in place when the key is there; otherwise after the section's
    // last value, or in a new section at the end of the file.
    void SetValue(std::string_view section, std::string_view key, std::string_view value);

    // The whole file, every line ended by CR LF.
    std::string Text() const;
    // Writes Text() to `path`, creating its directory, through a temporary file renamed over the
    // old one: a write that fails leaves the old file whole. Throws EProfileFileError with
    // "Unable to write to PATH".
    void Save(const std::string& path) const;

    // A value in the form it is written after "=", and back.
    static std::string EncodeValue(std::string_view value);
    static std::string DecodeValue(std::string_view raw);

    // Where a bare profile name such as "Kolmaro" lives: Kolmaro/NAME.ini in the user's
    // configuration directory ($XDG_CONFIG_HOME, or ~/.config when that is not set). A name
    // holding a "/" is a path and is returned as it is.
    static std::string PathOf(const std::string& name);

private:
    struct Line {
        std::string text;        // as read, without its line end
        std::size_t section = 0; // the section the line is in: an index of sections_
        bool isSection = false;
        bool isValue = false; // a "Key=Value" line inside a section
        std::string key;      // trimmed, for value lines
    };
    // A heading opens a section of its own; any other line is in `section`.
    Line Classify(std::string text, std::size_t section);
    // For each of sections_, whether it is named `section`.
    std::vector<bool> SectionsNamed(std::string_view section) const;

    // Each heading's name once, the lines before the first heading in the unnamed first one: a
    // line refers to its section, so a long name costs its bytes once, not once per line.
    std::vector<std::string> sections_{std::string()};
    std::vector<Line> lines_;
};

} // namespace kolmaro
