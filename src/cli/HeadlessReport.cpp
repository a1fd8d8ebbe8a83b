#include "cli/HeadlessReport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSaveFile>
#include <QString>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "base/CursorControl.h"
#include "base/MessageText.h"
#include "base/OutputTarget.h"
#include "cli/ConsoleReportHost.h"
#include "cli/HeadlessLogon.h"
#include "cli/HeadlessPdf.h"
#include "cli/HeadlessSnapshot.h"
#include "cli/OpenDirectory.h"
#include "directory/DirectoryAccess.h"
#include "directory/ENTException.h"
#include "directory/EveryControllerDirectory.h"
#include "directory/UserReport.h"
#include "export/CsvFile.h"
#include "export/DeviceStreamBuf.h"
#include "export/ExportFile.h"
#include "export/HtmlFile.h"
#include "export/JsonFile.h"
#include "export/ReportSnapshot.h"
#include "export/SnapshotCompare.h"
#include "export/SnapshotFile.h"
#include "export/StreamDevice.h"
#include "export/TsvFile.h"
#include "export/WorksheetFile.h"
#include "netapi/CallTimeout.h"
#include "netapi/DirectoryThread.h"
#include "settings/KeyValueStore.h"
#include "settings/ReadProtocol.h"
#include "table/ReportTable.h"

namespace kolmaro {

namespace {

// Why standard output took no more: the system's reason for the refused write, when errno was
// cleared before writing.
std::string StandardOutputFailure() {
    return errno != 0 ? std::strerror(errno) : "the stream refused the bytes";
}

// The options' output file, opened before the run so that an output that cannot be written costs
// no report: a regular file through a QSaveFile, a device, a FIFO or a stream such as
// /dev/stdout in place.
struct OutputFile {
    std::unique_ptr<QSaveFile> replacing;
    std::unique_ptr<InPlaceFile> inPlace;
};

void TellWriteFailure(const std::string& fileName, const std::string& reason, std::ostream& err) {
    err << "kolmaro: cannot write " << fileName << ": " << reason << '\n';
}

// Opens the options' output file, if any. False, with the reason on `err`, when it cannot be.
bool OpenOutputFile(const HeadlessOptions& options, OutputFile& file, std::ostream& err) {
    if (options.outputFile.empty())
        return true;
    const OutputTarget target = ClassifyOutputTarget(options.outputFile);
    if (target.kind == OutputTargetKind::Refused) {
        err << "kolmaro: Cannot create file " << options.outputFile << ": " << target.problem
            << '\n';
        return false;
    }
    if (target.kind == OutputTargetKind::Stream) {
        // The workbook's writer opens its target itself; a FIFO opened here first would end
        // for its reader before the workbook came.
        if (options.format == HeadlessOptions::Format::Xlsx)
            return true;
        file.inPlace = std::make_unique<InPlaceFile>(options.outputFile, target);
        if (!file.inPlace->IsOpen()) {
            TellWriteFailure(options.outputFile, file.inPlace->Problem(), err);
            return false;
        }
        return true;
    }
    file.replacing = std::make_unique<QSaveFile>(QString::fromStdString(options.outputFile));
    // Unbuffered: QSaveFile commits a file whose buffered tail could not be written.
    if (!file.replacing->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        TellWriteFailure(options.outputFile, file.replacing->errorString().toStdString(), err);
        return false;
    }
    return true;
}

// Ends the directory thread when the run ends. A backend stuck in a call it cannot interrupt
// must not be freed under its thread; the program then ends at once (its report has failed by
// the call's deadline already).
class CallsEnd {
public:
    CallsEnd(DirectoryThread& calls, std::ostream& err) : calls_(calls), err_(err) {}
    CallsEnd(const CallsEnd&) = delete;
    CallsEnd& operator=(const CallsEnd&) = delete;
    ~CallsEnd() {
        if (!calls_.Finish(std::chrono::milliseconds(500))) {
            err_.flush();
            std::fflush(nullptr);
            std::_Exit(kHeadlessDirectoryFailed);
        }
    }

private:
    DirectoryThread& calls_;
    std::ostream& err_;
};

// The controller of `domain`; where none is found, the message names the domain and both ways
// to name its controller.
std::string ControllerOf(DirectoryAccess& access, const std::string& domain) {
    try {
        return access.GetDCName(domain);
    } catch (const ENTException& e) {
        if (e.ErrorCode != net_status::DCNotFound)
            throw;
        throw std::runtime_error(std::string(e.what()) + "\nName the controller of " + domain +
                                 " with --controller HOST, or for good as the line \"" + domain +
                                 " = HOST\" in the [Controllers] section of "
                                 "~/.config/Kolmaro/Kolmaro.ini.");
    }
}

// Runs the report (in server mode after filling the group list, as opening it in the window
// does); `status` receives the status line's last text. False, with the directory's message on
// `err`, when the run failed.
bool RunReport(const HeadlessOptions& options, DirectoryAccess& access, UserReport& report,
               std::string& status, std::ostream& err) {
    const FixedReportControls controls = ReportControlsOf(options);
    ConsoleReportHost host(err, options.showProgress);
    try {
        // A domain's group list would cost a connection's round trips before the listing, which
        // names a group that is not there itself.
        access.QueryTarget = options.target;
        if (options.domainMode)
            access.DCName = ControllerOf(access, access.QueryTarget);
        else
            access.EnumLocalGroups();
        access.GroupListFilled = true;
        report.Run(controls, host);
    } catch (const std::exception& e) {
        host.ClearProgress();
        if (RanOutOfMemory(e))
            throw; // told where the program ends
        err << ErrorBoxText(e.what()) << '\n';
        return false;
    }
    host.ClearProgress();
    status = host.Status();
    return true;
}

// CSV and HTML: the same writers as Save As, with their messages; a regular file opened before
// the run only made sure that one can be written.
bool WriteSaveAsFormat(const HeadlessOptions& options, const ReportTable& table, OutputFile& file,
                       std::ostream& out, std::ostream& err) {
    const bool csv = options.format == HeadlessOptions::Format::Csv;
    const auto put = [&](QIODevice& device) {
        if (csv)
            return WriteCsv(table, device);
        WriteHtml(table, THTMLSettings{}, device);
        return true;
    };
    try {
        if (file.replacing) {
            file.replacing.reset();
            if (csv)
                WriteCsvFile(table, options.outputFile);
            else
                WriteHtmlFile(table, THTMLSettings{}, options.outputFile);
        } else if (file.inPlace) {
            WriteInPlace(*file.inPlace, options.outputFile, put);
        } else {
            StreamDevice device(out);
            put(device);
            errno = 0;
            out.flush();
            if (!out)
                throw EExportWriteError(StandardOutputFailure());
        }
    } catch (const EReportGridError& e) {
        err << "kolmaro: " << e.what() << '\n';
        return false;
    }
    return true;
}

// A finished run, for WriteResult.
struct ReportResult {
    const ReportTable& table;
    const std::vector<ReportRecord>& records;
    SnapshotHeader header;
    const Snapshot* old; // the snapshot to compare with, if any
};

// JSON or TSV, the formats of the command line alone.
void PutOwnFormat(const HeadlessOptions& options, const ReportTable& table, std::ostream& to) {
    if (options.format == HeadlessOptions::Format::Json)
        WriteJson(table, to);
    else
        to << TsvText(table);
}

// Writes one of the command line's own formats to a stream.
using PutText = std::function<void(std::ostream&)>;

// A text format into the output file opened before the run; "" or why it refused bytes.
std::string PutOwnFormatInto(const PutText& put, OutputFile& file) {
    QIODevice& device =
        file.replacing ? static_cast<QIODevice&>(*file.replacing) : file.inPlace->Device();
    DeviceStreamBuf buffer(device);
    std::ostream to(&buffer);
    errno = 0;
    put(to);
    to.flush();
    if (!to)
        return WriteFailureReason(device);
    errno = 0;
    if (file.replacing)
        return file.replacing->commit() ? std::string() : WriteFailureReason(device);
    try {
        file.inPlace->Close();
    } catch (const EExportWriteError& e) {
        return e.Reason();
    }
    return {};
}

// A text format into the output file opened before the run, or else to standard output.
bool WriteOwnFormat(const HeadlessOptions& options, const PutText& put, OutputFile& file,
                    std::ostream& out, std::ostream& err) {
    if (file.replacing || file.inPlace) {
        const std::string reason = PutOwnFormatInto(put, file);
        if (reason.empty())
            return true;
        TellWriteFailure(options.outputFile, reason, err);
        return false;
    }
    errno = 0;
    put(out);
    out.flush();
    if (!out) {
        err << "kolmaro: cannot write the report to standard output: " << StandardOutputFailure()
            << '\n';
        return false;
    }
    return true;
}

// Writes the finished table in the options' format. False, with the reason on `err`, when it
// could not be written.
bool WriteTable(const HeadlessOptions& options, const ReportTable& table,
                const RegionalSettings& regional, OutputFile& file, std::ostream& out,
                std::ostream& err) {
    switch (options.format) {
    case HeadlessOptions::Format::Pdf:
        file.replacing.reset();
        return WriteReportPdf(table, regional, options.outputFile, file.inPlace.get(), err);
    case HeadlessOptions::Format::Xlsx:
        file.replacing.reset();
        try {
            WriteWorksheetFile(table, options.outputFile, "Kolmaro");
        } catch (const std::exception& e) {
            if (RanOutOfMemory(e))
                throw;
            err << "kolmaro: " << e.what() << '\n';
            return false;
        }
        return true;
    case HeadlessOptions::Format::Csv:
    case HeadlessOptions::Format::Html:
        return WriteSaveAsFormat(options, table, file, out, err);
    case HeadlessOptions::Format::Json:
    case HeadlessOptions::Format::Tsv:
    case HeadlessOptions::Format::Snapshot:
    case HeadlessOptions::Format::Text:
        break;
    }
    return WriteOwnFormat(
        options, [&](std::ostream& to) { PutOwnFormat(options, table, to); }, file, out, err);
}

// Writes what the comparison found in the options' format: text or JSON of its own, the others
// through the table writers. False, with the reason on `err`, when it could not be written.
bool WriteChanges(const HeadlessOptions& options, const Snapshot& old, const Snapshot& now,
                  const SnapshotChanges& changes, const RegionalSettings& regional,
                  OutputFile& file, std::ostream& out, std::ostream& err) {
    if (options.format == HeadlessOptions::Format::Text)
        return WriteOwnFormat(
            options, [&](std::ostream& to) { WriteChangesText(changes, old, now, to); }, file, out,
            err);
    if (options.format == HeadlessOptions::Format::Json)
        return WriteOwnFormat(
            options, [&](std::ostream& to) { WriteChangesJson(changes, old, now, to); }, file, out,
            err);
    ReportTable table(ChangesTableSettings());
    FillChangesTable(changes, table);
    return WriteTable(options, table, regional, file, out, err);
}

// Writes the run's result: its snapshot, what changed since the compared one, or the table.
// Returns the exit status.
int WriteResult(const HeadlessOptions& options, const ReportResult& result,
                const RegionalSettings& regional, OutputFile& file, std::ostream& out,
                std::ostream& err) {
    if (options.format != HeadlessOptions::Format::Snapshot && !result.old)
        return WriteTable(options, result.table, regional, file, out, err)
                   ? 0
                   : kHeadlessDirectoryFailed;
    const Snapshot now = SnapshotOf(result.header, result.records);
    if (!result.old)
        return WriteOwnFormat(
                   options, [&](std::ostream& to) { WriteSnapshot(now, to); }, file, out, err)
                   ? 0
                   : kHeadlessDirectoryFailed;
    const SnapshotChanges changes = CompareSnapshots(*result.old, now);
    if (!WriteChanges(options, *result.old, now, changes, regional, file, out, err))
        return kHeadlessDirectoryFailed;
    return changes.Any() ? kHeadlessChangesFound : 0;
}

// Qt's file and locale services, without any display; pages also need its fonts.
std::unique_ptr<QCoreApplication> StartQt(const HeadlessOptions& options, int& argc, char** argv) {
    std::unique_ptr<QCoreApplication> app;
    if (HeadlessFormatOf(options.format).drawsPages) {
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
    return app;
}

// Opens the directory the options name into `directory`, with `logon` for the logons it asks
// for. Returns 0, or the exit status after the reason has gone to standard error.
int OpenReportDirectory(const HeadlessOptions& options, const std::string& programName,
                        std::unique_ptr<HeadlessLogon>& logon, std::unique_ptr<NetApi>& directory) {
    DirectoryChoice choice;
    choice.source = options.source;
    choice.directoryFile = options.directoryFile;
    choice.domain = options.target;
    choice.controller = options.controller;
    choice.askLogon = [&logon](const std::string& server, const std::string& reason) {
        return logon->Ask(server, reason);
    };
    try {
        std::optional<SambaCredentials> fileLogon;
        if (!options.authenticationFile.empty())
            fileLogon = ReadAuthenticationFile(options.authenticationFile, std::cerr);
        logon = std::make_unique<HeadlessLogon>(std::move(fileLogon), options.user, std::cerr);
        directory = OpenDirectory(choice);
    } catch (const ESambaSetupError& e) {
        std::cerr << ErrorBoxText(e.what()) << '\n';
        return kHeadlessDirectoryFailed;
    } catch (const std::exception& e) {
        if (RanOutOfMemory(e))
            throw; // no fault of the options
        std::cerr << programName << " report: " << e.what() << '\n';
        return kHeadlessUsageError;
    }
    return 0;
}

} // namespace

int RunHeadlessReport(const HeadlessOptions& options, NetApi& directory,
                      const RegionalSettings& regional, std::ostream& out, std::ostream& err) {
    // A snapshot that cannot be compared costs no report; its members are read meanwhile.
    SnapshotHeader header = PlannedSnapshotHeader(options);
    ComparedSnapshot compared;
    if (!options.compareFile.empty())
        if (const int status = compared.Open(options, header, err); status != 0)
            return status;
    OutputFile file;
    if (!OpenOutputFile(options, file, err))
        return kHeadlessDirectoryFailed;

    NoCursor cursor;
    // The calls run as the window's do: on a directory thread, each with its deadline.
    EveryControllerDirectory every(directory);
    DirectoryThread calls(every, CallTimeout(nullptr, options.timeoutSeconds));
    const CallsEnd endCalls(calls, err);
    DirectoryAccess access(calls, cursor);
    access.Protocol = StoredReadProtocol(nullptr, options.protocol);
    ReportTable table;
    // A fresh table has empty rows below the header; a group without members leaves the row
    // count alone, and those rows are no users.
    table.SetDataRowCount(0);
    // The Member Through column is there to hide only in a report that has it.
    table.SetColCount(ReportColumnCount(options.nested));
    for (int column : options.hiddenColumns)
        table.ConcealColumn(column);
    UserReport report(access, table, cursor, regional);
    report.KeepRecords(options.format == HeadlessOptions::Format::Snapshot ||
                       !options.compareFile.empty());
    report.AskEveryControllerThrough(&every);

    std::string status;
    if (!RunReport(options, access, report, status, err))
        return kHeadlessDirectoryFailed;
    const Snapshot* old = nullptr;
    if (!options.compareFile.empty() && !(old = compared.Wait(options, header, err)))
        return kSnapshotRefused;
    FinishSnapshotHeader(header, access.DCName, report.LastControllersAsked());
    const int result = WriteResult(options, {table, report.Records(), std::move(header), old},
                                   regional, file, out, err);
    if (result != kHeadlessDirectoryFailed)
        err << status << '\n';
    return result;
}

namespace {

int ReportMain(int argc, char** argv, const std::vector<std::string>& args) {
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

    const std::unique_ptr<QCoreApplication> app = StartQt(options, argc, argv);
    std::unique_ptr<HeadlessLogon> logon;
    std::unique_ptr<NetApi> directory;
    if (const int status = OpenReportDirectory(options, programName, logon, directory); status != 0)
        return status;
    if (!options.timeoutSeconds)
        options.timeoutSeconds =
            static_cast<int>(CallTimeout(CurrentUserStore().get(), std::nullopt).count());
    if (!options.protocol)
        options.protocol = StoredReadProtocol(CurrentUserStore().get(), std::nullopt);
    return RunHeadlessReport(options, *directory, RegionalSettings::FromSystemLocale(), std::cout,
                             std::cerr);
}

} // namespace

int HeadlessReportMain(int argc, char** argv, const std::vector<std::string>& args) {
    try {
        return ReportMain(argc, argv, args);
    } catch (const std::exception& e) {
        if (!RanOutOfMemory(e))
            throw;
        // Wherever the report ran out: the unwinding has freed what it held, and telling it needs
        // no more.
        std::cerr << "kolmaro: " << kNotEnoughMemory << std::endl;
        return kHeadlessDirectoryFailed;
    }
}

} // namespace kolmaro
