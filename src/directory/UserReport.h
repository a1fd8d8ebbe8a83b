#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "base/CursorControl.h"
#include "directory/DirectoryAccess.h"
#include "directory/NestedMembers.h"
#include "locale/RegionalSettings.h"
#include "table/ReportColumns.h"

namespace kolmaro {

class PagedRecords;
class EveryControllerDirectory;
class ReadAhead;
class ReportTable;

// Which accounts a run shows.
enum class ReportFilter { None, LockedOnly, DisabledOnly, BadPasswordsOnly, PasswordAge };

// What a run reads from the window. Each is asked again at every use, so a change made while the
// run lets window messages through takes effect from the next member on.
class ReportControls {
public:
    virtual ~ReportControls() = default;
    virtual bool DomainMode() const = 0;
    virtual std::string GroupName() const = 0;
    virtual ReportFilter Filter() const = 0;
    virtual int PasswordAttempts() const = 0; // the bad-password threshold
    virtual int MinPasswordAge() const = 0;   // the password-age threshold, in days
    virtual bool GetGlobalGroups() const = 0;
    virtual bool GetLocalGroups() const = 0;
    // Whether the members of the groups nested in the group are listed too.
    virtual bool IncludeNested() const { return false; }
    // Whether a domain-mode run asks every controller of the domain for the account records.
    virtual bool AskEveryController() const { return false; }
};

// Fixed inputs, for runs without a window.
struct FixedReportControls final : ReportControls {
    bool domainMode = true;
    std::string groupName;
    ReportFilter filter = ReportFilter::None;
    int passwordAttempts = 0;
    int minPasswordAge = 0;
    bool getGlobalGroups = false;
    bool getLocalGroups = false;
    bool includeNested = false;
    bool askEveryController = false;

    bool DomainMode() const override { return domainMode; }
    std::string GroupName() const override { return groupName; }
    ReportFilter Filter() const override { return filter; }
    int PasswordAttempts() const override { return passwordAttempts; }
    int MinPasswordAge() const override { return minPasswordAge; }
    bool GetGlobalGroups() const override { return getGlobalGroups; }
    bool GetLocalGroups() const override { return getLocalGroups; }
    bool IncludeNested() const override { return includeNested; }
    bool AskEveryController() const override { return askEveryController; }
};

// Where a run reports, besides the table.
class ReportHost {
public:
    virtual ~ReportHost() = default;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetCaption(const std::string& text) = 0;
    // What the status line says in more words (its tooltip: the controllers asked), and whether
    // it warns; each run sets it at its start and its end.
    virtual void SetStatusDetail(const std::string& detail, bool warning) {
        (void)detail;
        (void)warning;
    }
    // Lets pending window messages run (repaint, input).
    virtual void ProcessEvents() = 0;
};

// Raised when a command that reads or writes the table is started while a run is under way.
class EReportBusy : public std::runtime_error {
public:
    EReportBusy() : std::runtime_error("Please wait until the report has finished.") {}
    explicit EReportBusy(const std::string& message) : std::runtime_error(message) {}
};

// The titles of the report's columns, in column order: with nested groups, one more.
const std::vector<std::string>& ReportColumnTitles(bool includeNested = false);

inline const std::string kApplicationTitle = "Domain Kolmaro";

// What the directory answered for one displayed row, before it became cell texts; the table's
// other outputs never read it.
struct ReportRecord {
    UserInfo3 info;
    // Only the SID is known (a local group's member the server could not name): `info` is empty.
    std::string unnamedSid;
    bool globalGroupsRead = false;
    bool localGroupsRead = false;
    std::vector<std::string> globalGroups;
    std::vector<std::string> localGroups;
    // With nested groups: the Member Through cell, the groups between the reported one and the
    // member; empty for a direct member.
    std::string through;
};

// The report run: lists the group's members, fetches each account record, applies the filter
// and writes one row per displayed member. Owned by the main window; holds the members of the
// last run and whether a run is under way.
class UserReport {
public:
    UserReport(DirectoryAccess& directory, ReportTable& table, CursorControl& cursor,
               RegionalSettings regional)
        : directory_(directory), table_(table), cursor_(cursor), regional_(std::move(regional)) {}

    // Runs one report. Failures of the directory end the run with ENTException, told in the
    // status line as well, and leave the table as far as it got; a call while a run is under way
    // raises EReportBusy and changes nothing.
    void Run(const ReportControls& controls, ReportHost& host);

    // True while a run is under way (it lets window messages run between rows); commands that
    // touch the table must wait or be refused meanwhile.
    bool IsRunning() const { return running_; }
    // Raises EReportBusy while a run is under way.
    void RefuseWhileRunning() const {
        if (running_)
            throw busyMessage_.empty() ? EReportBusy() : EReportBusy(busyMessage_);
    }

    // Another long command that lets window messages through (a save) holds the busy state of a
    // run while it lives: IsRunning is true, RefuseWhileRunning refuses with its message, and
    // RequestStop asks that command to stop.
    class BusyHold {
    public:
        BusyHold(const BusyHold&) = delete;
        BusyHold& operator=(const BusyHold&) = delete;
        ~BusyHold() {
            report_.running_ = false;
            report_.busyMessage_.clear();
        }

    private:
        friend class UserReport;
        explicit BusyHold(UserReport& report) : report_(report) {}
        UserReport& report_;
    };
    // Raises EReportBusy while a run or another hold is under way.
    [[nodiscard]] BusyHold HoldBusy(std::string message) {
        RefuseWhileRunning();
        running_ = true;
        stopRequested_ = false;
        busyMessage_ = std::move(message);
        return BusyHold(*this);
    }
    // Asks a running report to stop after the row it is writing; for ending the program.
    void RequestStop() { stopRequested_ = true; }
    bool StopRequested() const { return stopRequested_; }

    // The members of the group of the last run; a member the server could not name by its SID.
    const std::vector<std::string>& MemberNames() const { return memberNames_; }

    const RegionalSettings& Regional() const { return regional_; }

    // Whether the runs from now on keep Records; off, a run holds no more than its table.
    void KeepRecords(bool keep) { keepRecords_ = keep; }
    // The directory's answers behind the last run's displayed rows, row 1 first, when kept.
    const std::vector<ReportRecord>& Records() const { return records_; }
    // The controllers the last run asked for every member, when it asked every controller.
    const std::vector<std::string>& LastControllersAsked() const { return controllersAsked_; }
    // The directory under the calls that asks every controller when the controls say so; null:
    // the option is not offered, and runs ask the one controller.
    void AskEveryControllerThrough(EveryControllerDirectory* every) { every_ = every; }

private:
    // Switches `every_` on for this run's controller; false when the run asks one controller.
    bool BeginEveryController(const ReportControls& controls);
    void RunSteps(const ReportControls& controls, ReportHost& host);
    // Whether the records come in bulk with the listing (PagedRecords).
    bool ListMembers(const ReportControls& controls, ReportHost& host);
    // Writes member i's row (1-based) unless the filter leaves it out, or its record is on
    // another domain's controller that did not give it (kept in notRead_); false if left out.
    bool WriteMemberRow(int row, int i, const ReportControls& controls, ReadAhead* ahead,
                        PagedRecords* paged);
    void WriteAccountColumns(int row, const UserInfo3& info);

    DirectoryAccess& directory_;
    ReportTable& table_;
    CursorControl& cursor_;
    RegionalSettings regional_;
    std::vector<std::string> memberNames_;
    std::vector<bool> unnamed_;             // per member: only its SID is known
    std::vector<std::string> through_;      // per member, with nested groups: the groups between
    std::vector<std::string> recordServer_; // per member, with nested groups: where its record
                                            // is, when not on the run's own server
    std::vector<bool> notReadAhead_;        // per member: unnamed, or its record elsewhere
    std::string notExpanded_;               // what the status line says of groups left unread
    std::vector<GroupNotExpanded> notRead_; // members whose record elsewhere was not given
    std::vector<ReportRecord> records_;
    std::vector<std::string> controllersAsked_;
    bool keepRecords_ = false;
    bool running_ = false;
    bool stopRequested_ = false;
    std::string busyMessage_; // the refusal while a hold is under way
    EveryControllerDirectory* every_ = nullptr;
};

// Whether the filter shows the account, with the thresholds as the controls read now.
bool PassesFilter(const UserInfo3& info, const ReportControls& controls);

// The cell text of a platform time field: local short date, and the long time unless it is
// exactly midnight.
std::string DateTimeText(std::uint32_t secondsField, const RegionalSettings& regional);

// What the status line adds when a member listing lacks the members through their primary group
// (`status`, as NetApi::PrimaryGroupStatus gives it); empty when it lacks none.
std::string PrimaryGroupNotice(NetStatus status);

// The Privilege column's text of a privilege level; empty for a level it does not name.
const char* PrivilegeText(std::uint32_t priv);

// " \"A\" \"B\"" for groups A and B; empty for none.
std::string GroupListText(const std::vector<std::string>& groups);

} // namespace kolmaro
