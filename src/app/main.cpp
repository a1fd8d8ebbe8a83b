// Kolmaro: account reports of Windows domains and servers.
#include <QApplication>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "netapi/CallTimeout.h"
#include "app/ErrorBox.h"
#include "cli/HeadlessReport.h"
#include "app/LogonDialog.h"
#include "samba/LogonDirectory.h"
#include "app/ProgramIcon.h"
#include "cli/ProgramOptions.h"
#include "app/StartupError.h"
#include "app/UAbout.h"
#include "app/UKolmaro.h"
#include "directory/UserReport.h"
#include "settings/KeyValueStore.h"
#include "netapi/NamedControllerDirectory.h"
#include "settings/NamedControllers.h"
#include "samba/SambaDirectory.h"
#include "sample/SampleDirectory.h"
#include "table/view/GridPainting.h"

using namespace kolmaro;

namespace {

constexpr int kUsageError = 2;

// The directory the command line chose; throws with a message for the user when it cannot be had.
std::unique_ptr<NetApi> OpenDirectory(const ProgramOptions& options) {
    switch (options.source) {
    case ProgramOptions::Source::BuiltInSample:
        return std::make_unique<SampleDirectory>(SampleDirectory::BuiltIn());
    case ProgramOptions::Source::SampleFile:
        return std::make_unique<SampleDirectory>(
            SampleDirectory::FromFile(QString::fromStdString(options.directoryFile)));
    case ProgramOptions::Source::Samba:
        break;
    }
    const std::string problem = SambaDirectory::SetupProblem();
    if (!problem.empty())
        throw std::runtime_error(problem);
    // The Kerberos ticket when there is one; otherwise the user is asked at the first call.
    auto network = std::make_unique<LogonDirectory>(
        SambaCredentials::FromEnvironment(),
        [](const std::string& server, const std::string& reason) {
            // Asked from the directory thread: the dialog belongs to the window's thread, which
            // keeps its event loop running while it waits for the directory.
            std::optional<SambaCredentials> logon;
            const auto ask = [&] {
                logon = LogonDialog::Ask(server, reason, QApplication::activeWindow());
            };
            if (QThread::currentThread() == QApplication::instance()->thread())
                ask();
            else
                QMetaObject::invokeMethod(QApplication::instance(), ask,
                                          Qt::BlockingQueuedConnection);
            return logon;
        },
        [](SambaCredentials credentials) -> std::unique_ptr<NetApi> {
            return std::make_unique<SambaDirectory>(std::move(credentials));
        },
        ControllerFinder());
    network->SetRetryLeftUnansweredIsCancel(true);
    // Controllers the user named in the settings file replace discovery for their domains.
    return std::make_unique<NamedControllerDirectory>(std::move(network), NamedControllers(),
                                                      NamedControllers::UserSettingsFile());
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The command-line report needs no display, so it starts before any window system is opened.
    if (!args.empty() && args.front() == "report")
        return HeadlessReportMain(argc, argv,
                                  std::vector<std::string>(args.begin() + 1, args.end()));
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
            directory = OpenDirectory(options);
    } catch (const std::exception& e) {
        return ReportStartupError(argc, argv, e.what(), kUsageError);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kolmaro"));
    // No display name: the window system would add it to every dialog's caption.
    QApplication::setWindowIcon(ProgramIcon());
    QApplication::setFont(ReportGridFont());

    if (!directory) {
        try {
            directory = OpenDirectory(options);
        } catch (const std::exception& e) {
            return ReportStartupError(argc, argv, e.what(), 1);
        }
    }

    TKolmaroForm form(*directory, RegionalSettings::FromSystemLocale());
    form.Calls().SetCallTimeout(CallTimeout(CurrentUserStore().get(), options.timeoutSeconds));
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
