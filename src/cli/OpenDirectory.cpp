#include "cli/OpenDirectory.h"

#include <QString>

#include "netapi/NamedControllerDirectory.h"
#include "samba/SambaDirectory.h"
#include "sample/SampleDirectory.h"
#include "settings/NamedControllers.h"

namespace kolmaro {

namespace {

// The sample the choice names; nothing for the network.
std::unique_ptr<NetApi> OpenSample(const DirectoryChoice& choice) {
    switch (choice.source) {
    case ProgramOptions::Source::BuiltInSample:
        return std::make_unique<SampleDirectory>(SampleDirectory::BuiltIn());
    case ProgramOptions::Source::SampleFile:
        return std::make_unique<SampleDirectory>(
            SampleDirectory::FromFile(QString::fromStdString(choice.directoryFile)));
    case ProgramOptions::Source::Samba:
        break;
    }
    return nullptr;
}

// The network through Samba, on the Kerberos ticket when there is one; otherwise the user is
// asked at the first call.
std::unique_ptr<NetApi> OpenNetwork(const DirectoryChoice& choice) {
    const std::string problem = SambaDirectory::SetupProblem();
    if (!problem.empty())
        throw ESambaSetupError(problem);
    auto network = std::make_unique<LogonDirectory>(
        SambaCredentials::FromEnvironment(), choice.askLogon,
        [](SambaCredentials credentials) -> std::unique_ptr<NetApi> {
            return std::make_unique<SambaDirectory>(std::move(credentials));
        },
        ControllerFinder());
    network->SetRetryLeftUnansweredIsCancel(choice.retryLeftUnansweredIsCancel);
    return network;
}

} // namespace

std::unique_ptr<NetApi> OpenDirectory(const DirectoryChoice& choice) {
    std::unique_ptr<NetApi> directory = OpenSample(choice);
    std::string settingsFile;
    if (!directory) {
        directory = OpenNetwork(choice);
        // The network's controllers may be named in the user's settings; a sample has none.
        settingsFile = NamedControllers::UserSettingsFile();
    }
    if (choice.controller.empty() && settingsFile.empty())
        return directory;
    NamedControllers named;
    named.Set(choice.domain, choice.controller);
    return std::make_unique<NamedControllerDirectory>(std::move(directory), std::move(named),
                                                      settingsFile);
}

} // namespace kolmaro
