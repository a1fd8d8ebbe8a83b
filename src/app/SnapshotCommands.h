#pragma once
#include <QPointer>
#include <QString>

#include <optional>
#include <string>

#include "export/SnapshotFile.h"

class QDialog;
class QFileDialog;
class QLineEdit;
class QWidget;

namespace kolmaro {

class QtReportHost;
class TReportGrid;
class UserReport;
struct ReportComparison;

// File > Save Snapshot and Compare with Snapshot for the report on screen: the snapshot the
// command line's --format snapshot would make of the same run, and its comparison with an older
// one shown as marks on the grid, a list of the members removed and the status line.
class SnapshotCommands {
public:
    SnapshotCommands(QWidget* window, TReportGrid& grid, UserReport& report, QtReportHost& host,
                     QLineEdit* statusLine);
    ~SnapshotCommands();
    SnapshotCommands(const SnapshotCommands&) = delete;
    SnapshotCommands& operator=(const SnapshotCommands&) = delete;

    // One dialog each for the program's life, so their folder carries over.
    QFileDialog* SaveDialog = nullptr;
    QFileDialog* OpenDialog = nullptr;
    // The members the last comparison found removed; null while none is shown.
    QDialog* RemovedPanel() const { return removedPanel_; }

    // A run starts: the last report's snapshot and comparison are gone.
    void ReportStarted();
    // A run finished with its whole report on screen, asked as `header` says; the status line
    // holds the run's own words.
    void ReportFinished(SnapshotHeader header);
    // Whether a finished report is on screen, to be saved or compared.
    bool HasReport() const { return header_.has_value(); }
    // Whether the grid shows a comparison.
    bool Comparing() const { return comparing_; }

    // Asks for a file name and writes the report's snapshot there; false when the user
    // cancelled. Raises EReportGridError when it cannot be written.
    bool Save();
    // Asks for a snapshot and shows what changed since; false when the user cancelled or
    // declined to compare one of another group. Raises std::runtime_error for a file that
    // cannot be read, with its name and the place of the fault.
    bool Compare();
    // Takes the comparison's marks, panel and words off the window.
    void Clear();

private:
    Snapshot Now() const;
    // Whether `before` may be compared with the report; asks when it is of another group.
    bool Comparable(const SnapshotHeader& before, const Snapshot& now, const QString& path);
    void ShowRemoved(const ReportComparison& comparison, const std::string& since);
    void CloseRemoved();

    QWidget* window_;
    TReportGrid& grid_;
    UserReport& report_;
    QtReportHost& host_;
    QLineEdit* statusLine_;
    std::optional<SnapshotHeader> header_;
    QString runStatus_, runDetail_;
    bool runWarning_ = false;
    bool comparing_ = false;
    QPointer<QDialog> removedPanel_;
};

} // namespace kolmaro
