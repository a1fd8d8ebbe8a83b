#include "cli/HeadlessOptions.h"

#include <charconv>
#include <cstddef>
#include <iterator>
#include <vector>

#include "base/AsciiCase.h"
#include "netapi/CallTimeout.h"
#include "table/ReportColumns.h"

namespace kolmaro {

namespace {

// A whole number and nothing else.
bool ParseWholeNumber(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

// Reads `--filter`'s value into the options; false when it names no filter.
bool ParseFilter(const std::string& value, HeadlessOptions& o) {
    const auto threshold = [&](const std::string& prefix, int& n) {
        return value.rfind(prefix, 0) == 0 && ParseWholeNumber(value.substr(prefix.size()), n);
    };
    if (value == "none")
        o.filter = ReportFilter::None;
    else if (value == "locked")
        o.filter = ReportFilter::LockedOnly;
    else if (value == "disabled")
        o.filter = ReportFilter::DisabledOnly;
    else if (threshold("bad-passwords=", o.passwordAttempts))
        o.filter = ReportFilter::BadPasswordsOnly;
    else if (threshold("password-age=", o.minPasswordAge))
        o.filter = ReportFilter::PasswordAge;
    else
        return false;
    return true;
}

} // namespace

FixedReportControls ReportControlsOf(const HeadlessOptions& options) {
    FixedReportControls controls;
    controls.domainMode = options.domainMode;
    controls.groupName = options.group;
    controls.filter = options.filter;
    controls.passwordAttempts = options.passwordAttempts;
    controls.minPasswordAge = options.minPasswordAge;
    controls.getGlobalGroups = options.globalGroups;
    controls.getLocalGroups = options.localGroups;
    controls.includeNested = options.nested;
    controls.askEveryController = options.everyController;
    return controls;
}

namespace {

// The format `--format` names; nothing when there is none of that name.
const HeadlessFormat* FormatNamed(const std::string& name) {
    for (const HeadlessFormat& f : kHeadlessFormats)
        if (f.name == name)
            return &f;
    return nullptr;
}

// The names of the formats that `holds`, `between` each two and `beforeLast` before the last one.
std::string FormatNames(std::string_view between, std::string_view beforeLast,
                        bool (*holds)(const HeadlessFormat&) = nullptr) {
    std::vector<std::string_view> chosen;
    for (const HeadlessFormat& f : kHeadlessFormats)
        if (!holds || holds(f))
            chosen.push_back(f.name);
    std::string names;
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        if (k != 0)
            names += k + 1 == chosen.size() ? beforeLast : between;
        names += chosen[k];
    }
    return names;
}

// One pass over the arguments. Only the first usage error is kept, and reading stops there.
class OptionReader {
public:
    explicit OptionReader(const std::vector<std::string>& args) : args_(args) {}

    HeadlessOptions Read() {
        for (i_ = 0; i_ < args_.size() && o_.error.empty(); ++i_) {
            Split();
            if (!ReadQueryOption() && !ReadOutputOption() && !ReadLogonOption())
                Fail("unknown option: " + args_[i_]);
        }
        if (o_.error.empty() && !o_.help)
            CheckCombination();
        return o_;
    }

private:
    // Separates "--option=VALUE" into the option and its value.
    void Split() {
        option_ = args_[i_];
        value_.clear();
        hasValue_ = false;
        if (const auto eq = option_.find('=');
            option_.rfind("--", 0) == 0 && eq != std::string::npos) {
            value_ = option_.substr(eq + 1);
            option_.resize(eq);
            hasValue_ = true;
        }
    }

    void Fail(const std::string& message) {
        if (o_.error.empty())
            o_.error = message;
    }

    // The option's value, from "--option=VALUE" or the next argument.
    bool TakeValue() {
        if (!hasValue_) {
            if (i_ + 1 >= args_.size()) {
                Fail(option_ + " needs a value");
                return false;
            }
            value_ = args_[++i_];
        }
        return true;
    }

    void Once(bool& given) {
        if (given)
            Fail(option_ + " is given twice");
        given = true;
    }

    void Flag(bool& target) {
        if (hasValue_)
            Fail(option_ + " takes no value");
        target = true;
    }

    // An option given at most once whose value may not be empty; `needs` says what it names.
    void TakeText(std::string& target, const std::string& needs) {
        if (!target.empty())
            Fail(option_ + " is given twice");
        if (TakeValue() && value_.empty())
            Fail(option_ + " needs " + needs);
        target = value_;
    }

    // What the window's query controls hold; false when the option is none of them.
    bool ReadQueryOption() {
        if (option_ == "--help" || option_ == "-h") {
            o_.help = true;
        } else if (option_ == "--domain" || option_ == "--server") {
            if (modeGiven_)
                Fail("only one of --domain and --server may be given");
            modeGiven_ = true;
            if (TakeValue()) {
                o_.domainMode = option_ == "--domain";
                o_.target = value_;
            }
        } else if (option_ == "--controller") {
            TakeText(o_.controller, "a host name or address");
        } else if (option_ == "--group") {
            Once(groupGiven_);
            if (TakeValue())
                o_.group = value_;
        } else if (option_ == "--sample") {
            if (sourceGiven_)
                Fail("only one of --sample and --directory may be given");
            sourceGiven_ = true;
            if (hasValue_)
                Fail("--sample takes no value");
            o_.source = ProgramOptions::Source::BuiltInSample;
        } else if (option_ == "--directory") {
            if (sourceGiven_)
                Fail("only one of --sample and --directory may be given");
            sourceGiven_ = true;
            if (TakeValue()) {
                if (value_.empty())
                    Fail("--directory needs a file name");
                o_.source = ProgramOptions::Source::SampleFile;
                o_.directoryFile = value_;
            }
        } else if (option_ == "--filter") {
            Once(filterGiven_);
            if (TakeValue() && !ParseFilter(value_, o_))
                Fail("--filter takes none, locked, disabled, bad-passwords=N or password-age=N "
                     "(N a whole number), not \"" +
                     value_ + "\"");
        } else {
            return false;
        }
        return true;
    }

    // What the table shows and where it goes; false when the option is none of those.
    bool ReadOutputOption() {
        if (option_ == "--global-groups") {
            Flag(o_.globalGroups);
        } else if (option_ == "--local-groups") {
            Flag(o_.localGroups);
        } else if (option_ == "--nested") {
            Flag(o_.nested);
        } else if (option_ == "--every-controller") {
            Flag(o_.everyController);
        } else if (option_ == "--hide") {
            if (TakeValue()) {
                const int column = HideColumnOf(value_);
                if (column < 0)
                    Fail("--hide: \"" + value_ + "\" is no column the Hide menu offers");
                else
                    o_.hiddenColumns.push_back(column);
            }
        } else if (option_ == "--format") {
            Once(formatGiven_);
            if (TakeValue()) {
                if (const HeadlessFormat* format = FormatNamed(value_))
                    o_.format = format->format;
                else
                    Fail("--format takes " + FormatNames(", ", " or ") + ", not \"" + value_ +
                         "\"");
            }
        } else if (option_ == "--output") {
            TakeText(o_.outputFile, "a file name");
        } else if (option_ == "--compare") {
            TakeText(o_.compareFile, "a snapshot file");
        } else if (option_ == "--force-compare") {
            Flag(o_.forceCompare);
        } else {
            return false;
        }
        return true;
    }

    // How the directory is asked; false when the option is none of that.
    bool ReadLogonOption() {
        if (option_ == "--user") {
            TakeText(o_.user, "a name");
        } else if (option_ == "--authentication-file") {
            TakeText(o_.authenticationFile, "a file name");
        } else if (option_ == "--timeout") {
            if (o_.timeoutSeconds)
                Fail("--timeout is given twice");
            if (TakeValue()) {
                o_.timeoutSeconds = ParseTimeoutSeconds(value_);
                if (!o_.timeoutSeconds)
                    Fail("--timeout takes whole seconds from 1 to " +
                         std::to_string(kMaxCallTimeoutSeconds) + ", not \"" + value_ + "\"");
            }
        } else if (option_ == "--protocol") {
            if (o_.protocol)
                Fail("--protocol is given twice");
            if (TakeValue()) {
                o_.protocol = ParseReadProtocol(value_);
                if (!o_.protocol)
                    Fail("--protocol takes auto, ldap or samr, not \"" + value_ + "\"");
            }
        } else if (option_ == "--password") {
            Fail("passwords are not taken on the command line: give --user to be asked on the "
                 "terminal, or --authentication-file");
        } else {
            return false;
        }
        return true;
    }

    // What the options ask only together.
    void CheckCombination() {
        if (!modeGiven_)
            Fail("one of --domain and --server is needed");
        else if (!groupGiven_)
            Fail("--group is needed");
        else if (!o_.controller.empty() && !o_.domainMode)
            Fail("--controller names the controller of a --domain; a --server is asked itself");
        else if (!o_.user.empty() && !o_.authenticationFile.empty())
            Fail("only one of --user and --authentication-file may be given");
        else if (const HeadlessFormat& format = HeadlessFormatOf(o_.format);
                 format.needsOutputFile && o_.outputFile.empty())
            Fail("--format " + std::string(format.name) + " needs --output FILE");
        else
            CheckCompare();
    }

    // What --compare and the formats ask of each other.
    void CheckCompare() {
        const HeadlessFormat& format = HeadlessFormatOf(o_.format);
        if (o_.forceCompare && o_.compareFile.empty())
            Fail("--force-compare needs --compare FILE");
        else if (o_.compareFile.empty() && !format.writesReport)
            Fail("--format " + std::string(format.name) + " needs --compare FILE");
        else if (!o_.compareFile.empty() && !formatGiven_)
            o_.format = HeadlessOptions::Format::Text; // people read it first
        else if (!o_.compareFile.empty() && !format.writesChanges)
            Fail(
                "--compare writes " +
                FormatNames(", ", " or ", [](const HeadlessFormat& f) { return f.writesChanges; }) +
                ", not " + std::string(format.name));
    }

    const std::vector<std::string>& args_;
    std::size_t i_ = 0;
    std::string option_;
    std::string value_;
    bool hasValue_ = false;
    HeadlessOptions o_;
    bool modeGiven_ = false;
    bool groupGiven_ = false;
    bool sourceGiven_ = false;
    bool filterGiven_ = false;
    bool formatGiven_ = false;
};

} // namespace

const HeadlessFormat& HeadlessFormatOf(HeadlessOptions::Format format) {
    for (const HeadlessFormat& f : kHeadlessFormats)
        if (f.format == format)
            return f;
    return kHeadlessFormats[0];
}

int HideColumnOf(const std::string& name) {
    int index = -1;
    if (ParseWholeNumber(name, index)) {
        for (const HideableColumn& h : kHideableColumns)
            if (h.column == index)
                return h.column;
        return -1;
    }
    for (const HideableColumn& h : kHideableColumns)
        if (EqualsIgnoringAsciiCase(name, kReportColumnTitles[static_cast<std::size_t>(h.column)]))
            return h.column;
    return -1;
}

HeadlessOptions ParseHeadlessOptions(const std::vector<std::string>& args) {
    return OptionReader(args).Read();
}

std::string HeadlessUsage(const std::string& programName) {
    const std::string p = programName + " report";
    const std::string pad(p.size() + 8, ' ');
    return "Usage: " + p + " (--domain NAME | --server NAME) --group NAME\n" + pad +
           "[--controller HOST] " + "[--sample | --directory FILE]\n" + pad +
           "[--filter none | locked | disabled | bad-passwords=N | password-age=N]\n" + pad +
           "[--global-groups] [--local-groups] [--nested] [--every-controller]\n" + pad +
           "[--hide COLUMN]... [--format " + FormatNames(" | ", " | ") + "] [--output FILE]\n" +
           pad + "[--compare SNAPSHOT [--force-compare]]\n" + pad +
           "[--user NAME] [--authentication-file FILE]\n" + pad +
           "[--timeout SECONDS] [--protocol auto | ldap | samr]\n"
           "\n"
           "Runs the window's report without a window and prints the finished table. The group\n"
           "list is read first, as opening it in the window does.\n"
           "\n"
           "  --domain NAME     report on a domain: its controller is looked up and asked\n"
           "  --controller HOST the domain's controller (a name or an address), asked instead\n"
           "                    of looking it up; see \"Finding the controller\" below.\n"
           "                    Kerberos needs the controller's DNS name: at an address the\n"
           "                    ticket is refused, and --user or --authentication-file is used\n"
           "  --server NAME     report on one server's local accounts (on a domain controller:\n"
           "                    its domain's users)\n"
           "  --group NAME      the group whose members are listed\n"
           "  --sample          use the built-in sample domain (CORP, server FS1)\n"
           "  --directory FILE  use a sample directory from a JSON file\n"
           "  --filter FILTER   show only some members:\n"
           "                      none             everybody (the default)\n"
           "                      locked           locked-out accounts\n"
           "                      disabled         disabled accounts\n"
           "                      bad-passwords=N  N or more bad passwords\n"
           "                      password-age=N   a password more than N whole days old\n"
           "  --global-groups   fill the Domain Groups column (domain mode)\n"
           "  --local-groups    fill the Local Groups column (domain mode)\n"
           "  --nested          include nested groups: also list the users of the groups in\n"
           "                    the group, and of the groups in those, each user once, with\n"
           "                    the groups between in a last column, \"Member Through\"; in\n"
           "                    server mode also the domain groups in the local group, and\n"
           "                    its direct members of other domains, read from their\n"
           "                    domain's controller\n"
           "  --every-controller\n"
           "                    ask every controller of the domain for each account, not only\n"
           "                    the one found (domain mode); see \"Every controller\" below\n"
           "  --hide COLUMN     leave a column out, by its title or number; may be repeated:\n"
           "                      1 \"PWD Age\", 2 \"Privilege\", 3 \"HomeDirDrive\", 4 \"Home "
           "Dir\",\n"
           "                      5 \"Comment\", 6 \"ScriptPath\", 7 \"Full Name\",\n"
           "                      8 \"User Comment\", 9 \"Last Logon\", 10 \"Last Logoff\",\n"
           "                      11 \"Acct Expires\", 12 \"Bad Pwds\", 13 \"NumLogons\",\n"
           "                      16 \"Domain Groups\", 17 \"Local Groups\",\n"
           "                      18 \"Member Through\"\n"
           "  --format json     one object per displayed user, keyed by the column titles in\n"
           "                    the order shown (the default; UTF-8)\n"
           "  --format tsv      tab-separated lines, header row first, as the table is copied\n"
           "                    to the clipboard (line breaks CR LF)\n"
           "  --format csv      the CSV file File > Save As writes (UTF-8, lines ended by\n"
           "                    CR LF, fields with commas, quotes or line breaks quoted)\n"
           "  --format html     the HTML table File > Save As writes (UTF-8)\n"
           "  --format pdf      the pages File > Print makes, with the print settings of the\n"
           "                    settings file (needs --output)\n"
           "  --format xlsx     the workbook File > Save As writes: one sheet \"Kolmaro\", every\n"
           "                    cell a text, never a number or formula; a CR LF line break\n"
           "                    keeps its LF, and a text over a cell's 32,767 characters is\n"
           "                    cut with a note saying so (needs --output)\n"
           "  --format snapshot the members' values for a later --compare: JSON with the\n"
           "                    group, the options and the time of the run, one member a\n"
           "                    line, keyed by its RID (see docs/snapshot-format.md)\n"
           "  --format text     what --compare found, for people (the default with --compare)\n"
           "  --output FILE     write the table to FILE instead of standard output; the file\n"
           "                    is replaced only when the whole report is written. A device,\n"
           "                    a FIFO or a stream such as /dev/stdout cannot be replaced:\n"
           "                    it is written in place, and a failed run may leave part of\n"
           "                    the report in it. A folder or a socket is refused\n"
           "  --compare SNAPSHOT\n"
           "                    compare the report with a snapshot of the same group made\n"
           "                    by --format snapshot, and write the members added and\n"
           "                    removed and the values changed (matched by RID, so a renamed\n"
           "                    account is one change), as text, json, csv, html or xlsx.\n"
           "                    Last Logon, Last Logoff, Bad Pwds and NumLogons are kept by\n"
           "                    each controller and are not compared. In the window, File >\n"
           "                    Compare with Snapshot shows the same on the report's rows\n"
           "  --force-compare   compare a snapshot of another group, domain, server or format\n"
           "                    version all the same\n"
           "  --user NAME       log on as NAME (DOMAIN\\NAME or NAME@REALM); the password is\n"
           "                    asked on the terminal, without echo\n"
           "  --authentication-file FILE\n"
           "                    log on with the lines \"username = \", \"password = \" and\n"
           "                    \"domain = \" of FILE (Samba's -A format); keep it readable by\n"
           "                    its owner only\n"
           "  --timeout SECONDS how long each directory call waits for a server that does not\n"
           "                    answer before it fails (default: the window's CallTimeout\n"
           "                    setting, else 20)\n"
           "  --protocol auto   how a domain's members (with --nested, its nested groups) and\n"
           "                    records are read: over LDAP, a hundred members per search,\n"
           "                    where the controller answers it with the logon in use,\n"
           "                    else over SAMR, a few calls per member\n"
           "                    (the default: the window's Protocol setting, else auto)\n"
           "  --protocol ldap   always over LDAP; the report fails where LDAP cannot be used\n"
           "  --protocol samr   always over SAMR. Either way the cells are the same; a server's\n"
           "                    report (--server) is always read over SAMR\n"
           "  --help            show this help and exit\n"
           "\n"
           "The logon is the Kerberos ticket (KRB5CCNAME) first; --user or\n"
           "--authentication-file is used when there is none or it is refused. Passwords are\n"
           "never taken from the command line or the environment.\n"
           "\n"
           "Finding the controller: a domain's controller is looked up in DNS (SRV records) or by\n"
           "NetBIOS. Where that fails (a VPN, a lab), the report ends with \"Error 2453 : Could\n"
           "not find the domain controller for this domain.\"; then name the controller\n"
           "with --controller, or for good in the [Controllers] section of the settings file\n"
           "~/.config/Kolmaro/Kolmaro.ini ($XDG_CONFIG_HOME/Kolmaro/Kolmaro.ini), one line per\n"
           "domain, as typed in --domain:\n"
           "    [Controllers]\n"
           "    EXAMPLE = dc1.example.com\n"
           "\n"
           "Changes since the last report:\n"
           "--format snapshot keeps a report for a later --compare, which exits with 3 when\n"
           "it finds changes. A weekly job, a script that the crontab runs on Mondays at 06:00\n"
           "(0 6 * * 1 /srv/audit/staff.sh), after a first snapshot into staff.json; the new\n"
           "snapshot is made first, so that no change falls between the two runs unseen:\n"
           "    cd /srv/audit || exit 1\n"
           "    set -- --domain EXAMPLE --group Staff --global-groups\n"
           "    kolmaro report \"$@\" --format snapshot --output new.json || exit 1\n"
           "    kolmaro report \"$@\" --compare staff.json --output changes.txt\n"
           "    case $? in\n"
           "    0) ;;\n"
           "    3) mail -s \"Staff changed\" audit < changes.txt ;;\n"
           "    *) exit 1 ;;\n"
           "    esac\n"
           "    mv new.json staff.json\n"
           "\n"
           "The status line's last text (\"Displayed 12 of 12 users (from DC1, read over\n"
           "LDAP).\", where the records came from in parentheses) goes to standard error;\n"
           "on a terminal, the progress of the run is shown there too. When the members\n"
           "through their primary group could not be read (LDAP), the report holds the\n"
           "explicit members and that text adds \"Primary-group members could not be\n"
           "read: \" and the reason.\n"
           "\n"
           "Every controller: each controller keeps its own Last Logon, Last Logoff, NumLogons\n"
           "and Bad Pwds, and learns of a lockout elsewhere only by replication. With\n"
           "--every-controller those columns, and the locked flag the filter reads, are merged\n"
           "from all of them: the newest logon and logoff, the sum of the logons, the PDC\n"
           "emulator's bad-password count (else the highest), locked out when any says so. The\n"
           "other columns come from the controller found, as without it. The controllers are\n"
           "listed once per run. Read over LDAP, the controller found gives the records a page\n"
           "of 100 at a time and every other one is asked, at the same time, in one search per\n"
           "page for those values alone (one that refuses LDAP member by member over SAMR);\n"
           "read over SAMR, each member is asked of every controller, together. Over LDAP a\n"
           "report of 2,000 members of two controllers took 0.9 to 1.1 times as long as of one,\n"
           "on a fast link and a slow one alike (over SAMR 1.4 times on a fast one).\n"
           "The status line says \"(3 controllers asked, read over LDAP)\" instead of \"(from\n"
           "DC1, read over LDAP)\"; a controller that does not answer in time, or refuses the\n"
           "logon, is left out, and the line adds \"1 of 3 controllers did not answer: DC3.\"\n"
           "(the exit status stays 0).\n"
           "\n"
           "Exit status: 0 after a run, also when nobody is displayed; 1 when the directory or\n"
           "the output fails (the message on standard error); 2 for a usage error, or a\n"
           "snapshot that cannot be read or is of another group; 3 when --compare found\n"
           "changes (0 when it found none).\n";
}

} // namespace kolmaro
