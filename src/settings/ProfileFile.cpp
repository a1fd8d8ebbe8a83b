#include "settings/ProfileFile.h"

#include "base/AsciiCase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolmaro {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Whether the bytes can be a text file: no NUL or other control character but tabs, line ends,
// form feeds, escapes and the end-of-file mark some editors leave.
bool IsText(std::string_view bytes) {
    return std::none_of(bytes.begin(), bytes.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 && !(b >= '\t' && b <= '\r') && b != 0x1A && b != 0x1B;
    });
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

ProfileFile::Line ProfileFile::Classify(std::string text, std::size_t section) {
    Line line;
    line.section = section;
    const std::string_view t = Trimmed(text);
    if (!t.empty() && t.front() == '[') {
        const std::size_t close = t.find(']');
        line.isSection = true;
        line.section = sections_.size();
        sections_.emplace_back(Trimmed(
            t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
    } else if (!sections_[section].empty()) {
        const std::size_t eq = text.find('=');
        if (eq != std::string::npos) {
            const std::string_view key = Trimmed(std::string_view(text).substr(0, eq));
            if (!key.empty()) {
                line.isValue = true;
                line.key = std::string(key);
            }
        }
    }
    line.text = std::move(text);
    return line;
}

std::vector<bool> ProfileFile::SectionsNamed(std::string_view section) const {
    std::vector<bool> named(sections_.size());
    for (std::size_t i = 0; i < sections_.size(); ++i)
        named[i] = EqualsIgnoringAsciiCase(sections_[i], section);
    return named;
}

ProfileFile ProfileFile::Parse(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    ProfileFile file;
    std::size_t section = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        Line line = file.Classify(std::string(text.substr(pos, end - pos)), section);
        section = line.section;
        file.lines_.push_back(std::move(line));
        pos = end;
        if (pos < text.size() && text[pos] == '\r')
            ++pos;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    return file;
}

ProfileFile ProfileFile::Load(const std::string& path) {
    std::string problem;
    return Load(path, problem);
}

ProfileFile ProfileFile::Load(const std::string& path, std::string& problem) {
    problem.clear();
    // Read here rather than by QFile, whose errors do not tell a missing file from one that may
    // not be read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR)
            problem = error == EACCES ? "no permission to read it" : std::strerror(error);
        return {};
    }
    std::string bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        problem = "it is a folder";
    } else {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                bytes.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                problem = std::strerror(errno);
                break;
            }
        }
    }
    ::close(fd);
    if (problem.empty() && !IsText(bytes))
        problem = "it is not a text file";
    return problem.empty() ? Parse(bytes) : ProfileFile{};
}

std::optional<std::string> ProfileFile::Value(std::string_view section,
                                              std::string_view key) const {
    const std::vector<bool> named = SectionsNamed(section);
    for (const Line& line : lines_) {
        if (line.isValue && named[line.section] && EqualsIgnoringAsciiCase(line.key, key))
            return DecodeValue(
                Trimmed(std::string_view(line.text).substr(line.text.find('=') + 1)));
    }
    return std::nullopt;
}

std::vector<std::string> ProfileFile::Keys(std::string_view section) const {
    const std::vector<bool> named = SectionsNamed(section);
    std::vector<std::string> keys;
    for (const Line& line : lines_) {
        if (!line.isValue || !named[line.section])
            continue;
        const bool seen = std::any_of(keys.begin(), keys.end(), [&](const std::string& k) {
            return EqualsIgnoringAsciiCase(k, line.key);
        });
        if (!seen)
            keys.push_back(line.key);
    }
    return keys;
}

void ProfileFile::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    const std::string text = std::string(key) + "=" + EncodeValue(value);
    // After the last value of the section, or after its heading when it has none yet.
    std::size_t insertAt = lines_.size();
    bool sectionFound = false;
    const std::vector<bool> named = SectionsNamed(section);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Line& line = lines_[i];
        if (!named[line.section])
            continue;
        if (line.isValue && EqualsIgnoringAsciiCase(line.key, key)) {
            line.text = text;
            return;
        }
        if (!sectionFound || line.isValue)
            insertAt = i + 1;
        sectionFound = true;
    }
    if (!sectionFound) {
        lines_.push_back(Classify("[" + std::string(section) + "]", 0));
        insertAt = lines_.size();
        // A name that its heading reads back otherwise (blanks around it, a "]" in it) is still
        // the one the value is found by in this file.
        if (sections_.back() != section)
            sections_.emplace_back(section);
    }
    Line line = Classify(text, sectionFound ? lines_[insertAt - 1].section : sections_.size() - 1);
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
}

std::string ProfileFile::Text() const {
    std::string out;
    for (const Line& line : lines_) {
        out += line.text;
        out += "\r\n";
    }
    return out;
}

void ProfileFile::Save(const std::string& path) const {
    const QString name = QString::fromStdString(path);
    const auto fail = [&path] { throw EProfileFileError("Unable to write to " + path); };
    // A file that is there but cannot be read would lose its other sections to this write.
    if (QFileInfo::exists(name)) {
        QFile existing(name);
        if (!existing.open(QIODevice::ReadOnly))
            fail();
    }
    if (!QDir().mkpath(QFileInfo(name).absolutePath()))
        fail();
    QSaveFile out(name);
    // Unbuffered, so a failed write shows in write() itself: QSaveFile commits a file whose
    // buffered data could not be flushed (measured with a file size limit).
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail();
    const std::string text = Text();
    if (out.write(text.data(), static_cast<qint64>(text.size())) !=
        static_cast<qint64>(text.size()))
        fail();
    if (!out.commit())
        fail();
}

std::string ProfileFile::EncodeValue(std::string_view value) {
    const bool quotedLook = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    const bool blankEnds = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
    if (!quotedLook && !blankEnds && value.find_first_of("\r\n") == std::string_view::npos)
        return std::string(value);
    std::string out = "\"";
    for (char c : value) {
        switch (c) {
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        default:
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string ProfileFile::DecodeValue(std::string_view raw) {
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"')
        return std::string(raw);
    const std::string_view inner = raw.substr(1, raw.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        if (c == '\\' && i + 1 < inner.size()) {
            const char n = inner[i + 1];
            const char decoded = n == 'r' ? '\r' : n == 'n' ? '\n' : n == '\\' || n == '"' ? n : 0;
            if (decoded != 0) {
                out += decoded;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::string ProfileFile::PathOf(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return name;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return (dir + QStringLiteral("/Kolmaro/") + QString::fromStdString(name) +
            QStringLiteral(".ini"))
        .toStdString();
}

} // namespace kolmaro
