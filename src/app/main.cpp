// Kolmaro: account reports of Windows domains and servers.
#include <QApplication>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/ErrorBox.h"
#include "app/LogonDialog.h"
#include "app/ProgramIcon.h"
#include "app/StartupError.h"
#include "app/UAbout.h"
#include "app/UKolmaro.h"
#include "cli/HeadlessReport.h"
#include "cli/OpenDirectory.h"
#include "cli/ProgramOptions.h"
#include "directory/UserReport.h"
#include "netapi/CallTimeout.h"
#include "samba/SambaCredentials.h"
#include "settings/KeyValueStore.h"
#include "settings/ReadProtocol.h"
#include "table/view/GridPainting.h"

using namespace kolmaro;

namespace {

constexpr int kUsageError = 2;

// The directory the command line chose; throws with a message for the user when it cannot be had.
std::unique_ptr<NetApi> OpenWindowDirectory(const ProgramOptions& options) {
    DirectoryChoice choice;
    choice.source = options.source;
    choice.directoryFile = options.directoryFile;
    // Without a Kerberos ticket the user is asked at the first call.
    choice.askLogon = [](const std::string& server, const std::string& reason) {
        // Asked from the directory thread: the dialog belongs to the window's thread, which
        // keeps its event loop running while it waits for the directory.
        std::optional<SambaCredentials> logon;
        const auto ask = [&] {
            logon = LogonDialog::Ask(server, reason, QApplication::activeWindow());
        };
        if (QThread::currentThread() == QApplication::instance()->thread())
            ask();
        else
            QMetaObject::invokeMethod(QApplication::instance(), ask, Qt::BlockingQueuedConnection);
        return logon;
    };
    choice.retryLeftUnansweredIsCancel = true;
    return OpenDirectory(choice);
}

// The window from start to exit status: the options, the directory file, the window.
int WindowMain(int argc, char** argv, const std::vector<std::string>& args);

} // namespace

int main(int argc, char** argv) {
    // Past a file-size limit (ulimit -f) a write then fails with EFBIG, which the save reports
    // with its reason, instead of the signal ending the program and its window.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    // The command-line report needs no display, so it starts before any window system is opened.
    if (!args.empty() && args.front() == "report")
        return HeadlessReportMain(argc, argv,
                                  std::vector<std::string>(args.begin() + 1, args.end()));
    try {
        return WindowMain(argc, argv, args);
    } catch (const std::exception& e) {
        // Running out of memory where no command handler tells it in the error box: while the
        // directory file is read, the window is built, or an event is handled.
        if (!RanOutOfMemory(e))
            throw;
        return ReportStartupError(argc, argv, kNotEnoughMemory, 1);
    }
}

namespace {

int WindowMain(int argc, char** argv, const std::vector<std::string>& args) {
    const ProgramOptions options = ParseProgramOptions(args);
    const std::string programName = "kolmaro";
    if (!options.error.empty()) {
        std::fprintf(stderr, "%s: %s\n\n%s", programName.c_str(), options.error.c_str(),
                     UsageReminder(ProgramUsage(programName), programName + " --help").c_str());
        return kUsageError;
    }
    if (options.help) {
        std::fputs(ProgramUsage(programName).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("Kolmaro %s\n", kProgramVersion);
        return 0;
    }

    std::unique_ptr<NetApi> directory;
    try {
        // Files are read before any window exists: a bad file ends the start with exit 2, told
        // on standard error and, with a display, in the error box.
        if (options.source != ProgramOptions::Source::Samba)
            directory = OpenWindowDirectory(options);
    } catch (const std::exception& e) {
        if (RanOutOfMemory(e))
            throw; // no fault of the file
        return ReportStartupError(argc, argv, e.what(), kUsageError);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kolmaro"));
    // No display name: the window system would add it to every dialog's caption.
    QApplication::setWindowIcon(ProgramIcon());
    QApplication::setFont(ReportGridFont());

    if (!directory) {
        try {
            directory = OpenWindowDirectory(options);
        } catch (const std::exception& e) {
            if (RanOutOfMemory(e))
                throw;
            return ReportStartupError(argc, argv, e.what(), 1);
        }
    }

    TKolmaroForm form(*directory, RegionalSettings::FromSystemLocale());
    form.Calls().SetCallTimeout(CallTimeout(CurrentUserStore().get(), options.timeoutSeconds));
    form.Directory().Protocol = StoredReadProtocol(CurrentUserStore().get(), std::nullopt);
    form.show();
    const int status = QApplication::exec();
    // A backend stuck in a call it cannot interrupt must not hold up the end of the program, nor
    // be freed under the thread that is in it.
    if (!form.Calls().Finish(std::chrono::milliseconds(500))) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace
