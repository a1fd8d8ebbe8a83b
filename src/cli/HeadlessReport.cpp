#include "cli/HeadlessReport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSaveFile>
#include <QString>

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <ostream>
#include <streambuf>

#include "netapi/CallTimeout.h"
#include "base/MessageText.h"
#include "cli/HeadlessLogon.h"
#include "cli/HeadlessPdf.h"
#include "samba/LogonDirectory.h"
#include "cli/ProgramOptions.h"
#include "directory/DirectoryAccess.h"
#include "export/CsvFile.h"
#include "export/HtmlFile.h"
#include "export/StreamDevice.h"
#include "base/Utf8Text.h"
#include "export/WorksheetFile.h"
#include "base/CursorControl.h"
#include "netapi/DirectoryThread.h"
#include "settings/KeyValueStore.h"
#include "netapi/NamedControllerDirectory.h"
#include "settings/NamedControllers.h"
#include "samba/SambaDirectory.h"
#include "sample/SampleDirectory.h"
#include "table/ReportColumns.h"
#include "table/ReportTable.h"

namespace kolmaro {

namespace {

// Why standard output took no more: the system's reason for the refused write, when errno was
// cleared before writing.
std::string StandardOutputFailure() {
    return errno != 0 ? std::strerror(errno) : "the stream refused the bytes";
}

bool SameTitle(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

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

// Appends `text` as the body of a JSON string. Valid UTF-8 passes unchanged; a byte that starts
// no valid sequence becomes U+FFFD, since JSON text must be Unicode.
void AppendJsonString(std::string& out, const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
            }
            ++i;
            continue;
        }
        if (const std::size_t len = Utf8SequenceLength(text, i); len != 0) {
            out.append(text, i, len);
            i += len;
            continue;
        }
        out += "\xEF\xBF\xBD";
        ++i;
    }
}

// A std::ostream onto a Qt device, for writing the report into a QSaveFile.
class DeviceStreamBuf final : public std::streambuf {
public:
    explicit DeviceStreamBuf(QIODevice& device) : device_(device) {}

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        return device_.write(s, n) == n ? n : 0;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return device_.write(&ch, 1) == 1 ? c : traits_type::eof();
    }

private:
    QIODevice& device_;
};

// The status line and caption of a run on the command line: the status is kept for the end, the
// progress text is redrawn in place on a terminal, a few times a second at most.
class ConsoleReportHost final : public ReportHost {
public:
    ConsoleReportHost(std::ostream& err, bool showProgress) : err_(err), show_(showProgress) {}
    ~ConsoleReportHost() override { ClearProgress(); }
    ConsoleReportHost(const ConsoleReportHost&) = delete;
    ConsoleReportHost& operator=(const ConsoleReportHost&) = delete;

    void SetStatusText(const std::string& text) override { status_ = text; }
    void SetCaption(const std::string& text) override {
        if (!show_)
            return;
        if (text == kApplicationTitle) {
            ClearProgress();
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (drawn_ && now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        drawn_ = true;
        err_ << '\r' << text << "\x1b[K" << std::flush;
    }
    void ProcessEvents() override {}

    void ClearProgress() {
        if (drawn_)
            err_ << "\r\x1b[K" << std::flush;
        drawn_ = false;
    }
    const std::string& Status() const { return status_; }

private:
    std::ostream& err_;
    bool show_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
    std::string status_;
};

std::string QtErrorText(const QSaveFile& file) {
    return file.errorString().toStdString();
}

} // namespace

int HideColumnOf(const std::string& name) {
    int index = -1;
    if (ParseWholeNumber(name, index)) {
        for (const HideableColumn& h : kHideableColumns)
            if (h.column == index)
                return h.column;
        return -1;
    }
    for (const HideableColumn& h : kHideableColumns)
        if (SameTitle(name, std::string(kReportColumnTitles[static_cast<std::size_t>(h.column)])))
            return h.column;
    return -1;
}

HeadlessOptions ParseHeadlessOptions(const std::vector<std::string>& args) {
    HeadlessOptions o;
    bool modeGiven = false, groupGiven = false, sourceGiven = false, filterGiven = false;
    bool formatGiven = false;
    const auto fail = [&](const std::string& message) {
        if (o.error.empty())
            o.error = message;
    };
    for (std::size_t i = 0; i < args.size() && o.error.empty(); ++i) {
        std::string option = args[i];
        std::string value;
        bool hasValue = false;
        if (const auto eq = option.find('=');
            option.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = option.substr(eq + 1);
            option.resize(eq);
            hasValue = true;
        }
        // The option's value, from "--option=VALUE" or the next argument.
        const auto takeValue = [&]() -> bool {
            if (!hasValue) {
                if (i + 1 >= args.size()) {
                    fail(option + " needs a value");
                    return false;
                }
                value = args[++i];
            }
            return true;
        };
        const auto once = [&](bool& given) {
            if (given)
                fail(option + " is given twice");
            given = true;
        };
        const auto flag = [&](bool& target) {
            if (hasValue)
                fail(option + " takes no value");
            target = true;
        };

        if (option == "--help" || option == "-h") {
            o.help = true;
        } else if (option == "--domain" || option == "--server") {
            if (modeGiven)
                fail("only one of --domain and --server may be given");
            modeGiven = true;
            if (takeValue()) {
                o.domainMode = option == "--domain";
                o.target = value;
            }
        } else if (option == "--controller") {
            if (!o.controller.empty())
                fail("--controller is given twice");
            if (takeValue() && value.empty())
                fail("--controller needs a host name or address");
            o.controller = value;
        } else if (option == "--group") {
            once(groupGiven);
            if (takeValue())
                o.group = value;
        } else if (option == "--sample") {
            if (sourceGiven)
                fail("only one of --sample and --directory may be given");
            sourceGiven = true;
            if (hasValue)
                fail("--sample takes no value");
            o.source = ProgramOptions::Source::BuiltInSample;
        } else if (option == "--directory") {
            if (sourceGiven)
                fail("only one of --sample and --directory may be given");
            sourceGiven = true;
            if (takeValue()) {
                if (value.empty())
                    fail("--directory needs a file name");
                o.source = ProgramOptions::Source::SampleFile;
                o.directoryFile = value;
            }
        } else if (option == "--filter") {
            once(filterGiven);
            if (takeValue() && !ParseFilter(value, o))
                fail("--filter takes none, locked, disabled, bad-passwords=N or password-age=N "
                     "(N a whole number), not \"" +
                     value + "\"");
        } else if (option == "--global-groups") {
            flag(o.globalGroups);
        } else if (option == "--local-groups") {
            flag(o.localGroups);
        } else if (option == "--hide") {
            if (takeValue()) {
                const int column = HideColumnOf(value);
                if (column < 0)
                    fail("--hide: \"" + value + "\" is no column the Hide menu offers");
                else
                    o.hiddenColumns.push_back(column);
            }
        } else if (option == "--format") {
            once(formatGiven);
            if (takeValue()) {
                if (value == "json")
                    o.format = HeadlessOptions::Format::Json;
                else if (value == "tsv")
                    o.format = HeadlessOptions::Format::Tsv;
                else if (value == "csv")
                    o.format = HeadlessOptions::Format::Csv;
                else if (value == "html")
                    o.format = HeadlessOptions::Format::Html;
                else if (value == "pdf")
                    o.format = HeadlessOptions::Format::Pdf;
                else if (value == "xlsx")
                    o.format = HeadlessOptions::Format::Xlsx;
                else
                    fail("--format takes json, tsv, csv, html, pdf or xlsx, not \"" + value + "\"");
            }
        } else if (option == "--output") {
            if (!o.outputFile.empty())
                fail("--output is given twice");
            if (takeValue() && value.empty())
                fail("--output needs a file name");
            o.outputFile = value;
        } else if (option == "--user") {
            if (!o.user.empty())
                fail("--user is given twice");
            if (takeValue() && value.empty())
                fail("--user needs a name");
            o.user = value;
        } else if (option == "--authentication-file") {
            if (!o.authenticationFile.empty())
                fail("--authentication-file is given twice");
            if (takeValue() && value.empty())
                fail("--authentication-file needs a file name");
            o.authenticationFile = value;
        } else if (option == "--timeout") {
            if (o.timeoutSeconds)
                fail("--timeout is given twice");
            if (takeValue()) {
                o.timeoutSeconds = ParseTimeoutSeconds(value);
                if (!o.timeoutSeconds)
                    fail("--timeout takes whole seconds from 1 to " +
                         std::to_string(kMaxCallTimeoutSeconds) + ", not \"" + value + "\"");
            }
        } else if (option == "--password") {
            fail("passwords are not taken on the command line: give --user to be asked on the "
                 "terminal, or --authentication-file");
        } else {
            fail("unknown option: " + args[i]);
        }
    }
    if (o.error.empty() && !o.help) {
        if (!modeGiven)
            fail("one of --domain and --server is needed");
        else if (!groupGiven)
            fail("--group is needed");
        else if (!o.controller.empty() && !o.domainMode)
            fail("--controller names the controller of a --domain; a --server is asked itself");
        else if (!o.user.empty() && !o.authenticationFile.empty())
            fail("only one of --user and --authentication-file may be given");
        else if (o.format == HeadlessOptions::Format::Pdf && o.outputFile.empty())
            fail("--format pdf needs --output FILE");
        else if (o.format == HeadlessOptions::Format::Xlsx && o.outputFile.empty())
            fail("--format xlsx needs --output FILE");
    }
    return o;
}

std::string HeadlessUsage(const std::string& programName) {
    const std::string p = programName + " report";
    const std::string pad(p.size() + 8, ' ');
    return "Usage: " + p + " (--domain NAME | --server NAME) --group NAME\n" + pad +
           "[--controller HOST] " + "[--sample | --directory FILE]\n" + pad +
           "[--filter none | locked | disabled | bad-passwords=N | password-age=N]\n" + pad +
           "[--global-groups] [--local-groups] [--hide COLUMN]...\n" + pad +
           "[--format json | tsv | csv | html | pdf | xlsx] [--output FILE]\n" + pad +
           "[--user NAME] [--authentication-file FILE]\n" + pad +
           "[--timeout SECONDS]\n"
           "\n"
           "Runs the window's report without a window and prints the finished table. The group\n"
           "list is read first, as opening it in the window does.\n"
           "\n"
           "  --domain NAME     report on a domain: its controller is looked up and asked\n"
           "  --controller HOST the domain's controller (a name or an address), asked instead\n"
           "                    of looking it up; see \"Finding the controller\" below\n"
           "  --server NAME     report on one server's local accounts\n"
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
           "  --hide COLUMN     leave a column out, by its title or number; may be repeated:\n"
           "                      1 \"PWD Age\", 2 \"Privilege\", 3 \"HomeDirDrive\", 4 \"Home "
           "Dir\",\n"
           "                      5 \"Comment\", 6 \"ScriptPath\", 7 \"Full Name\",\n"
           "                      8 \"User Comment\", 9 \"Last Logon\", 10 \"Last Logoff\",\n"
           "                      11 \"Acct Expires\", 12 \"Bad Pwds\", 13 \"NumLogons\",\n"
           "                      16 \"Domain Groups\", 17 \"Local Groups\"\n"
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
           "  --output FILE     write the table to FILE instead of standard output; the file\n"
           "                    is replaced only when the whole report is written\n"
           "  --user NAME       log on as NAME (DOMAIN\\NAME or NAME@REALM); the password is\n"
           "                    asked on the terminal, without echo\n"
           "  --authentication-file FILE\n"
           "                    log on with the lines \"username = \", \"password = \" and\n"
           "                    \"domain = \" of FILE (Samba's -A format); keep it readable by\n"
           "                    its owner only\n"
           "  --timeout SECONDS how long each directory call waits for a server that does not\n"
           "                    answer before it fails (default: the window's CallTimeout\n"
           "                    setting, else 20)\n"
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
           "The status line's last text (\"Displayed 12 of 12 users.\") goes to standard error;\n"
           "on a terminal, the progress of the run is shown there too.\n"
           "\n"
           "Exit status: 0 after a run, also when nobody is displayed; 1 when the directory or\n"
           "the output fails (the message on standard error); 2 for a usage error.\n";
}

void WriteReportJson(const ReportTable& table, std::ostream& out) {
    std::vector<std::string> keys;
    std::vector<int> stored;
    for (int c = 0; c < table.ColCount(); ++c) {
        stored.push_back(table.StoredColumnOf(c));
        std::string key = "\"";
        AppendJsonString(key, table.Cell(stored.back(), 0));
        key += "\": \"";
        keys.push_back(std::move(key));
    }
    out << '[';
    std::string line;
    for (int row = table.FixedRows(); row < table.RowCount(); ++row) {
        line.assign(row == table.FixedRows() ? "\n  {" : ",\n  {");
        for (std::size_t c = 0; c < keys.size(); ++c) {
            if (c != 0)
                line += ", ";
            line += keys[c];
            AppendJsonString(line, table.Cell(stored[c], row));
            line += '"';
        }
        line += '}';
        out << line;
    }
    out << (table.RowCount() > table.FixedRows() ? "\n]\n" : "]\n");
}

std::string ReportTsvText(const ReportTable& table) {
    std::string text = table.ClipboardText({0, 0, table.ColCount() - 1, table.RowCount() - 1});
    text += "\r\n";
    return text;
}

int RunHeadlessReport(const HeadlessOptions& options, NetApi& directory,
                      const RegionalSettings& regional, std::ostream& out, std::ostream& err) {
    // Opened before the run, so an output that cannot be written costs no report.
    std::unique_ptr<QSaveFile> file;
    if (!options.outputFile.empty()) {
        file = std::make_unique<QSaveFile>(QString::fromStdString(options.outputFile));
        // Unbuffered: QSaveFile commits a file whose buffered tail could not be written.
        if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            err << "kolmaro: cannot write " << options.outputFile << ": " << QtErrorText(*file)
                << '\n';
            return kHeadlessDirectoryFailed;
        }
    }

    NoCursor cursor;
    // The calls run as the window's do: on a directory thread, each with its deadline.
    DirectoryThread calls(directory, CallTimeout(nullptr, options.timeoutSeconds));
    // A backend stuck in a call it cannot interrupt must not be freed under its thread; the
    // program then ends at once (its report has failed by the call's deadline already).
    struct EndCalls {
        DirectoryThread& calls;
        std::ostream& err;
        ~EndCalls() {
            if (!calls.Finish(std::chrono::milliseconds(500))) {
                err.flush();
                std::fflush(nullptr);
                std::_Exit(kHeadlessDirectoryFailed);
            }
        }
    } endCalls{calls, err};
    DirectoryAccess access(calls, cursor);
    ReportTable table;
    // A fresh table has empty rows below the header; a group without members leaves the row
    // count alone, and those rows are no users.
    table.SetDataRowCount(0);
    for (int column : options.hiddenColumns)
        table.ConcealColumn(column);
    UserReport report(access, table, cursor, regional);
    FixedReportControls controls;
    controls.domainMode = options.domainMode;
    controls.groupName = options.group;
    controls.filter = options.filter;
    controls.passwordAttempts = options.passwordAttempts;
    controls.minPasswordAge = options.minPasswordAge;
    controls.getGlobalGroups = options.globalGroups;
    controls.getLocalGroups = options.localGroups;

    ConsoleReportHost host(err, options.showProgress);
    try {
        // The group list is filled first, as opening it in the window does.
        access.QueryTarget = options.target;
        if (options.domainMode)
            access.DCName = access.GetDCName(access.QueryTarget);
        if (options.domainMode)
            access.EnumGlobalGroups();
        else
            access.EnumLocalGroups();
        access.GroupListFilled = true;
        report.Run(controls, host);
    } catch (const std::exception& e) {
        host.ClearProgress();
        err << ErrorBoxText(e.what()) << '\n';
        return kHeadlessDirectoryFailed;
    }
    host.ClearProgress();

    if (options.format == HeadlessOptions::Format::Pdf) {
        file.reset();
        if (!WriteReportPdf(table, regional, options.outputFile, err))
            return kHeadlessDirectoryFailed;
    } else if (options.format == HeadlessOptions::Format::Xlsx) {
        file.reset();
        try {
            WriteWorksheetFile(table, options.outputFile, "Kolmaro");
        } catch (const std::exception& e) {
            err << "kolmaro: " << e.what() << '\n';
            return kHeadlessDirectoryFailed;
        }
    } else if (options.format == HeadlessOptions::Format::Csv ||
               options.format == HeadlessOptions::Format::Html) {
        // The same writers as Save As, with their messages; the file opened above only made
        // sure that one can be written.
        try {
            if (file) {
                file.reset();
                if (options.format == HeadlessOptions::Format::Csv)
                    WriteCsvFile(table, options.outputFile);
                else
                    WriteHtmlFile(table, THTMLSettings{}, options.outputFile);
            } else {
                StreamDevice device(out);
                if (options.format == HeadlessOptions::Format::Csv)
                    WriteCsv(table, device);
                else
                    WriteHtml(table, THTMLSettings{}, device);
                errno = 0;
                out.flush();
                if (!out)
                    throw EExportWriteError(StandardOutputFailure());
            }
        } catch (const EReportGridError& e) {
            err << "kolmaro: " << e.what() << '\n';
            return kHeadlessDirectoryFailed;
        }
    } else if (file) {
        DeviceStreamBuf buffer(*file);
        std::ostream device(&buffer);
        if (options.format == HeadlessOptions::Format::Json)
            WriteReportJson(table, device);
        else
            device << ReportTsvText(table);
        device.flush();
        if (!device || !file->commit()) {
            err << "kolmaro: cannot write " << options.outputFile << ": " << QtErrorText(*file)
                << '\n';
            return kHeadlessDirectoryFailed;
        }
    } else {
        errno = 0;
        if (options.format == HeadlessOptions::Format::Json)
            WriteReportJson(table, out);
        else
            out << ReportTsvText(table);
        out.flush();
        if (!out) {
            err << "kolmaro: cannot write the report to standard output: "
                << StandardOutputFailure() << '\n';
            return kHeadlessDirectoryFailed;
        }
    }
    err << host.Status() << '\n';
    return 0;
}

int HeadlessReportMain(int argc, char** argv, const std::vector<std::string>& args) {
    const std::string programName = "kolmaro";
    HeadlessOptions options = ParseHeadlessOptions(args);
    if (!options.error.empty()) {
        std::cerr << programName << " report: " << options.error << "\n\n"
                  << UsageReminder(HeadlessUsage(programName), programName + " report --help");
        return kHeadlessUsageError;
    }
    if (options.help) {
        std::cout << HeadlessUsage(programName);
        return 0;
    }
    options.showProgress = isatty(STDERR_FILENO) == 1;

    // Qt's file and locale services, without any display; pages also need its fonts.
    std::unique_ptr<QCoreApplication> app;
    if (options.format == HeadlessOptions::Format::Pdf) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt's notes about the missing desktop session are no news to a job without one.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::cerr << text.toStdString() << '\n';
        });
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("Kolmaro"));

    std::optional<SambaCredentials> fileLogon;
    std::unique_ptr<NetApi> directory;
    try {
        if (!options.authenticationFile.empty())
            fileLogon = ReadAuthenticationFile(options.authenticationFile, std::cerr);
        if (options.source == ProgramOptions::Source::BuiltInSample)
            directory = std::make_unique<SampleDirectory>(SampleDirectory::BuiltIn());
        else if (options.source == ProgramOptions::Source::SampleFile)
            directory = std::make_unique<SampleDirectory>(
                SampleDirectory::FromFile(QString::fromStdString(options.directoryFile)));
    } catch (const std::exception& e) {
        std::cerr << programName << " report: " << e.what() << '\n';
        return kHeadlessUsageError;
    }

    std::unique_ptr<HeadlessLogon> logon;
    std::string settingsFile;
    if (!directory) {
        const std::string problem = SambaDirectory::SetupProblem();
        if (!problem.empty()) {
            std::cerr << ErrorBoxText(problem) << '\n';
            return kHeadlessDirectoryFailed;
        }
        logon = std::make_unique<HeadlessLogon>(std::move(fileLogon), options.user, std::cerr);
        directory = std::make_unique<LogonDirectory>(
            SambaCredentials::FromEnvironment(),
            [&logon](const std::string& server, const std::string& reason) {
                return logon->Ask(server, reason);
            },
            [](SambaCredentials credentials) -> std::unique_ptr<NetApi> {
                return std::make_unique<SambaDirectory>(std::move(credentials));
            },
            ControllerFinder());
        // The network's controllers may be named in the user's settings; a sample has none.
        settingsFile = NamedControllers::UserSettingsFile();
    }
    if (!options.controller.empty() || !settingsFile.empty()) {
        NamedControllers named;
        named.Set(options.target, options.controller);
        directory = std::make_unique<NamedControllerDirectory>(std::move(directory),
                                                               std::move(named), settingsFile);
    }
    if (!options.timeoutSeconds)
        options.timeoutSeconds =
            static_cast<int>(CallTimeout(CurrentUserStore().get(), std::nullopt).count());
    return RunHeadlessReport(options, *directory, RegionalSettings::FromSystemLocale(), std::cout,
                             std::cerr);
}

} // namespace kolmaro
