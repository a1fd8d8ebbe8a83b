#include "cli/ManPage.h"

#include <sstream>
#include <vector>

#include "base/AsciiCase.h"

namespace kolmaro {

namespace {

// How the --help texts are laid out, which is all this reader relies on:
//   "Usage: ..." and the lines indented under it        the synopsis
//   a line with no indent ending in ':' ("Files:")       starts a section of that name
//   a line indented by two spaces                        starts an item (an option, a file)
//   a line indented further                              continues the item above
//   anything else                                        prose, paragraphs split at blank lines

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::size_t Indent(const std::string& line) {
    std::size_t n = 0;
    while (n < line.size() && line[n] == ' ')
        ++n;
    return n;
}

bool Blank(const std::string& line) {
    return Indent(line) == line.size();
}

// Text for troff: backslashes doubled, and a line that would begin with a control character made
// plain text.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out.insert(0, "\\&");
    return out;
}

// An option's or synopsis's own words: hyphens are minus signs there, so they can be searched
// for and copied as typed.
std::string EscapeOption(const std::string& text) {
    std::string out;
    for (char c : Escape(text)) {
        if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

std::string Trim(const std::string& s) {
    const std::size_t a = Indent(s);
    std::size_t b = s.size();
    while (b > a && s[b - 1] == ' ')
        --b;
    return s.substr(a, b - a);
}

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    void Section(const std::string& name) {
        out_ += ".SH \"" + name + "\"\n";
        paragraphOpen_ = false;
    }
    void Subsection(const std::string& name) {
        out_ += ".SS \"" + name + "\"\n";
        paragraphOpen_ = false;
    }
    void Prose(const std::string& line) {
        if (!paragraphOpen_) {
            out_ += ".PP\n";
            paragraphOpen_ = true;
        }
        out_ += Escape(Trim(line)) + "\n";
    }
    void EndParagraph() { paragraphOpen_ = false; }
    void Example(const std::vector<std::string>& lines) {
        out_ += ".PP\n.RS\n.nf\n";
        for (const std::string& line : lines)
            out_ += Escape(line) + "\n";
        out_ += ".fi\n.RE\n";
        paragraphOpen_ = false;
    }

    // One item: its term, its description lines (indent as in the help), and lines indented
    // deeper than the description, which are kept as they stand (lists of values).
    void Item(const std::string& term, const std::vector<std::string>& body, bool option) {
        out_ += ".TP\n";
        out_ += (option ? ".B " + EscapeOption(term) : Escape(term)) + "\n";
        std::size_t column = std::string::npos;
        bool verbatim = false;
        for (const std::string& line : body) {
            if (Blank(line))
                continue;
            const std::size_t indent = Indent(line);
            if (column == std::string::npos)
                column = indent;
            if (indent > column) {
                if (!verbatim)
                    out_ += ".RS\n.nf\n";
                verbatim = true;
                out_ += Escape(line.substr(column + 2 <= indent ? column + 2 : indent)) + "\n";
            } else {
                if (verbatim)
                    out_ += ".fi\n.RE\n";
                verbatim = false;
                out_ += Escape(Trim(line)) + "\n";
            }
        }
        if (verbatim)
            out_ += ".fi\n.RE\n";
        paragraphOpen_ = false;
    }

private:
    std::string& out_;
    bool paragraphOpen_ = false;
};

// "Files:" as a paragraph of its own; a sentence that ends in a colon before an example is not.
bool IsHeading(const std::vector<std::string>& lines, std::size_t i) {
    const std::string& line = lines[i];
    return (i == 0 || Blank(lines[i - 1])) && !line.empty() && line[0] != ' ' &&
           line.back() == ':' && line.size() <= 30 && line.find(',') == line.npos &&
           line.find(": ") == line.npos;
}

// Splits "  --opt ARG   what it does" into its term and the start of its description.
// `column` is where the item's continuation lines begin (0 when it has none): a term that
// fills its place up to that column is followed by a single space only.
void SplitItem(const std::string& line, std::size_t column, std::string& term, std::string& rest) {
    const std::size_t start = Indent(line);
    std::size_t gap = line.find("  ", start);
    if (column > start + 1 && column < line.size() && (gap == std::string::npos || gap >= column) &&
        line[column - 1] == ' ' && line[column] != ' ')
        gap = column - 1;
    if (gap == std::string::npos) {
        term = Trim(line);
        rest.clear();
        return;
    }
    term = line.substr(start, gap - start);
    rest = line.substr(gap);
}

struct Help {
    std::vector<std::string> synopsis; // one entry per usage line, with "Usage: " taken off
    std::vector<std::string> body;     // the lines after the synopsis
};

Help ReadHelp(const std::string& text) {
    Help help;
    const std::vector<std::string> lines = Lines(text);
    std::size_t i = 0;
    const std::string usage = "Usage: ";
    while (i < lines.size() && lines[i].rfind(usage, 0) == 0) {
        std::string entry = Trim(lines[i].substr(usage.size()));
        for (++i; i < lines.size() && !Blank(lines[i]) && lines[i][0] == ' '; ++i) {
            // A line that names the program again is a second form; otherwise it continues.
            const std::string more = Trim(lines[i]);
            if (more.rfind("kolmaro", 0) == 0) {
                help.synopsis.push_back(entry);
                entry = more;
            } else {
                entry += " " + more;
            }
        }
        help.synopsis.push_back(entry);
    }
    help.body.assign(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end());
    return help;
}

// Writes the body of one --help text. Items before any heading are options (under
// `optionsSection` when given); named sections hold items of their own kind.
void WriteBody(Writer& w, const std::vector<std::string>& body, const std::string& optionsSection,
               bool& optionsStarted) {
    bool inNamedSection = false;
    for (std::size_t i = 0; i < body.size();) {
        const std::string& line = body[i];
        if (Blank(line)) {
            w.EndParagraph();
            ++i;
            continue;
        }
        if (IsHeading(body, i)) {
            w.Section(AsciiUpper(line.substr(0, line.size() - 1)));
            inNamedSection = true;
            ++i;
            continue;
        }
        if (Indent(line) == 2) {
            const bool option = !inNamedSection && line.compare(2, 1, "-") == 0;
            if (option && !optionsStarted && !optionsSection.empty()) {
                w.Section(optionsSection);
                optionsStarted = true;
            }
            std::string term, rest;
            const bool continued =
                i + 1 < body.size() && !Blank(body[i + 1]) && Indent(body[i + 1]) > 2;
            SplitItem(line, continued ? Indent(body[i + 1]) : 0, term, rest);
            std::vector<std::string> itemBody;
            const std::size_t column = line.size() - rest.size() + Indent(rest);
            if (!Blank(rest))
                itemBody.push_back(std::string(column, ' ') + Trim(rest));
            for (++i; i < body.size() && !Blank(body[i]) && Indent(body[i]) > 2; ++i)
                itemBody.push_back(body[i]);
            w.Item(term, itemBody, option);
            continue;
        }
        // Lines indented under prose are an example, kept as they stand.
        if (Indent(line) > 2) {
            const std::size_t indent = Indent(line);
            std::vector<std::string> example;
            for (; i < body.size() && !Blank(body[i]) && Indent(body[i]) >= indent; ++i)
                example.push_back(body[i].substr(indent));
            w.Example(example);
            continue;
        }
        // "Exit status: ..." style paragraphs begin a section of their own.
        const std::size_t colon = line.find(": ");
        if (line[0] != ' ' && colon != std::string::npos && colon < 20 &&
            AsciiUpper(line.substr(0, colon)) == "EXIT STATUS") {
            w.Section("EXIT STATUS");
            inNamedSection = true;
            w.Prose(line.substr(colon + 2));
            ++i;
            continue;
        }
        w.Prose(line);
        ++i;
    }
}

} // namespace

std::string ManPageFromHelp(const std::string& windowHelp, const std::string& reportHelp,
                            const std::string& version) {
    const Help window = ReadHelp(windowHelp);
    const Help report = ReadHelp(reportHelp);

    // The window's one-line summary is the first prose line after its options' synopsis.
    std::string summaryLine;
    for (const std::string& line : window.body) {
        if (!Blank(line) && line[0] != ' ') {
            summaryLine = line;
            break;
        }
    }
    std::string summary = Trim(summaryLine);
    if (!summary.empty() && summary.back() == '.')
        summary.pop_back();
    if (!summary.empty())
        summary[0] = AsciiLower(summary[0]);

    std::string out;
    out += ".\\\" Made from the program's --help texts; edit those, not this file.\n";
    out += ".TH KOLMARO 1 \"\" \"Kolmaro " + Escape(version) + "\" \"User Commands\"\n";
    Writer w(out);
    w.Section("NAME");
    out += "kolmaro \\- " + Escape(summary) + "\n";
    w.Section("SYNOPSIS");
    bool first = true;
    for (const Help* h : {&window, &report}) {
        for (const std::string& entry : h->synopsis) {
            // The window's pointer to the report's own help is not a form of its own here.
            if (h == &window && entry.find(" report ") != std::string::npos)
                continue;
            if (!first)
                out += ".br\n";
            first = false;
            out += EscapeOption(entry) + "\n";
        }
    }
    w.Section("DESCRIPTION");
    bool optionsStarted = false;
    std::vector<std::string> windowBody = window.body;
    // The summary has become the NAME line.
    for (std::size_t i = 0; i < windowBody.size(); ++i) {
        if (windowBody[i] == summaryLine) {
            windowBody.erase(windowBody.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    // The report's section comes before the window's named sections (files, environment).
    std::vector<std::string> windowMain, windowNamed;
    bool named = false;
    for (std::size_t i = 0; i < windowBody.size(); ++i) {
        if (IsHeading(windowBody, i))
            named = true;
        (named ? windowNamed : windowMain).push_back(windowBody[i]);
    }
    // Its prose describes the program; its options follow under their own heading.
    std::vector<std::string> windowProse, windowOptions;
    for (std::size_t i = 0; i < windowMain.size();) {
        if (Indent(windowMain[i]) == 2 && !Blank(windowMain[i])) {
            windowOptions.push_back(windowMain[i]);
            for (++i; i < windowMain.size() && !Blank(windowMain[i]) && Indent(windowMain[i]) > 2;
                 ++i)
                windowOptions.push_back(windowMain[i]);
        } else {
            windowProse.push_back(windowMain[i++]);
        }
    }
    WriteBody(w, windowProse, "", optionsStarted);
    WriteBody(w, windowOptions, "OPTIONS", optionsStarted);

    w.Section("THE COMMAND-LINE REPORT");
    w.Subsection("Usage");
    first = true;
    for (const std::string& entry : report.synopsis) {
        if (!first)
            out += ".br\n";
        first = false;
        out += EscapeOption(entry) + "\n";
    }
    bool reportOptionsStarted = true; // its options stay in its own section
    WriteBody(w, report.body, "", reportOptionsStarted);
    bool unused = true;
    WriteBody(w, windowNamed, "", unused);
    return out;
}

} // namespace kolmaro
