#include "cli/ProgramOptions.h"

#include "netapi/CallTimeout.h"

namespace kolmaro {

ProgramOptions ParseProgramOptions(const std::vector<std::string>& args) {
    ProgramOptions o;
    bool sourceGiven = false;
    const auto setSource = [&](ProgramOptions::Source s, const std::string& option) {
        if (sourceGiven && o.error.empty())
            o.error = "only one of --sample and --directory may be given (" + option + ")";
        sourceGiven = true;
        o.source = s;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--sample") {
            setSource(ProgramOptions::Source::BuiltInSample, a);
        } else if (a == "--directory" || a.rfind("--directory=", 0) == 0) {
            std::string file;
            if (a == "--directory") {
                if (i + 1 >= args.size()) {
                    o.error = "--directory needs a file name";
                    break;
                }
                file = args[++i];
            } else {
                file = a.substr(std::string("--directory=").size());
            }
            if (file.empty() && o.error.empty())
                o.error = "--directory needs a file name";
            setSource(ProgramOptions::Source::SampleFile, a);
            o.directoryFile = file;
        } else if (a == "--timeout" || a.rfind("--timeout=", 0) == 0) {
            std::string value;
            if (a == "--timeout") {
                if (i + 1 >= args.size()) {
                    o.error = "--timeout needs a number of seconds";
                    break;
                }
                value = args[++i];
            } else {
                value = a.substr(std::string("--timeout=").size());
            }
            o.timeoutSeconds = ParseTimeoutSeconds(value);
            if (!o.timeoutSeconds && o.error.empty())
                o.error = "--timeout takes whole seconds from 1 to " +
                          std::to_string(kMaxCallTimeoutSeconds) + ", not \"" + value + "\"";
        } else if (o.error.empty()) {
            o.error = "unknown option: " + a;
        }
    }
    return o;
}

std::string UsageReminder(const std::string& help, const std::string& helpCommand) {
    const std::size_t end = help.find("\n\n");
    return help.substr(0, end == std::string::npos ? help.size() : end + 1) + "\nSee \"" +
           helpCommand + "\" for every option.\n";
}

std::string ProgramUsage(const std::string& programName) {
    return "Usage: " + programName +
           " [--sample | --directory FILE] [--timeout SECONDS]\n"
           "       " +
           programName + " report ...   (see " + programName +
           " report --help)\n"
           "\n"
           "Account reports of Windows domains and servers.\n"
           "\n"
           "  --sample          use the built-in sample domain (CORP, server FS1) instead of\n"
           "                    the network\n"
           "  --directory FILE  use a sample directory from a JSON file\n"
           "  --timeout SECONDS how long each directory call waits for a server that does not\n"
           "                    answer (default: the CallTimeout setting, else 20)\n"
           "  --help            show this help and exit\n"
           "  --version         show the version and exit\n"
           "\n"
           "In the window, type a domain (or, with Query Server, \\\\SERVER for one server's\n"
           "local accounts), pick a group from the group list and choose Run Report: every\n"
           "member becomes one row of the table. The filters show only locked-out, disabled,\n"
           "bad-password or old-password accounts; Options adds the members' global and local\n"
           "groups. A click on a column title sorts by it; the Search menu finds text, the\n"
           "Hide menu hides columns, Ctrl+C copies the selected cells, and the File menu saves\n"
           "the table and prints it. File > Save Snapshot keeps the report as the command\n"
           "kolmaro report --format snapshot does, and File > Compare with Snapshot marks the\n"
           "rows added and the cells changed since such a snapshot, lists the members removed\n"
           "and counts them in the status line.\n"
           "\n"
           "Without options the program asks the network: the domain's controller is found\n"
           "the way Samba finds it (DNS), and the logon is the Kerberos ticket (KRB5CCNAME)\n"
           "or a user name and password that the program asks for.\n"
           "\n"
           "Where the controller cannot be found that way (a VPN, a lab), opening the group\n"
           "list says \"Error 2453 : Could not find the domain controller for this domain.\";\n"
           "then name the controller in the [Controllers] section of the settings file\n"
           "~/.config/Kolmaro/Kolmaro.ini ($XDG_CONFIG_HOME/Kolmaro/Kolmaro.ini), one line per\n"
           "domain, as typed in the domain box, with the controller's name or address:\n"
           "    [Controllers]\n"
           "    EXAMPLE = dc1.example.com\n"
           "It counts from the next opening of the group list.\n"
           "\n"
           "\"" +
           programName +
           " report\" runs the same report without a window, for scripts\n"
           "and scheduled jobs, and prints the table as JSON, tab-separated text, CSV or\n"
           "HTML, or writes it to a PDF or XLSX file;\n"
           "\"" +
           programName +
           " report --help\" tells how.\n"
           "\n"
           "Files:\n"
           "  $XDG_CONFIG_HOME/Kolmaro/Registry.ini\n"
           "                    the domains and servers typed before (~/.config when\n"
           "                    XDG_CONFIG_HOME is unset)\n"
           "  $XDG_CONFIG_HOME/Kolmaro/Kolmaro.ini\n"
           "                    the print settings, and the controllers named for domains\n"
           "                    ([Controllers]); a plain profile file that may be edited by\n"
           "                    hand\n"
           "  /etc/samba/smb.conf\n"
           "                    Samba's client settings; it must exist, and may be empty\n"
           "\n"
           "Environment:\n"
           "  KRB5CCNAME        the Kerberos ticket cache to log on with (kinit)\n"
           "  KRB5_CONFIG       the Kerberos settings file\n"
           "  LC_ALL, LC_TIME, LANG\n"
           "                    the regional settings: the form of dates and times\n"
           "  TZ                the time zone that times are shown in\n"
           "  XDG_CONFIG_HOME   where the program keeps its files (default ~/.config)\n";
}

} // namespace kolmaro
