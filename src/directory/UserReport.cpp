#include "directory/UserReport.h"

#include "base/LocalTime.h"
#include "base/MessageText.h"
#include "directory/EveryControllerDirectory.h"
#include "directory/NestedMembers.h"
#include "directory/PagedRecords.h"
#include "directory/ReadAhead.h"
#include "netapi/DirectoryThread.h"
#include "netapi/NetErrorText.h"
#include "table/ReportColumns.h"
#include "table/ReportTable.h"

namespace kolmaro {
namespace {

constexpr int kUserInfoLevel = 3;
constexpr std::uint32_t kSecondsPerDay = 86400;

enum Column {
    UserID,
    PWDAge,
    Privilege,
    HomeDirDrive,
    HomeDir,
    Comment,
    ScriptPath,
    FullName,
    UserComment,
    LastLogon,
    LastLogoff,
    AcctExpires,
    BadPwds,
    NumLogons,
    Profile,
    PwdExp,
    DomainGroups,
    LocalGroups
};

// Clears the running flag however the run ends.
class RunningFlag {
public:
    explicit RunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~RunningFlag() { flag_ = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    bool& flag_;
};

} // namespace

const char* PrivilegeText(std::uint32_t priv) {
    switch (priv) {
    case 0:
        return "Guest";
    case 1:
        return "User";
    case 2:
        return "Admin";
    default:
        return "";
    }
}

bool UserReport::BeginEveryController(const ReportControls& controls) {
    if (every_ == nullptr || !controls.DomainMode() || !controls.AskEveryController())
        return false;
    std::vector<DomainController> controllers;
    const NetStatus st = directory_.Api().GetDomainControllers(directory_.DCName, controllers);
    // A domain without a directory service to list them has its one controller asked.
    if (st != net_status::NotSupported)
        directory_.Check(st);
    every_->Begin(directory_.DCName, controllers);
    return true;
}

std::string PrimaryGroupNotice(NetStatus status) {
    if (status == net_status::Success)
        return {};
    return " Primary-group members could not be read: " + NetErrorMessage(status);
}

const std::vector<std::string>& ReportColumnTitles(bool includeNested) {
    static const std::vector<std::string> titles(kReportColumnTitles.begin(),
                                                 kReportColumnTitles.begin() + kReportColumnCount);
    static const std::vector<std::string> nested(kReportColumnTitles.begin(),
                                                 kReportColumnTitles.end());
    return includeNested ? nested : titles;
}

std::string DateTimeText(std::uint32_t secondsField, const RegionalSettings& regional) {
    // The field is unsigned: read as signed, every date after 2038-01-19 would fall before 1970.
    const std::int64_t seconds = secondsField;
    const CivilTime local = ToLocalCivilTime(seconds);
    const DateTimeValue value = EncodeDateTime(local);
    std::string text = FormatDateTime(regional.shortDateFormat, value, regional);
    if (local.hour != 0 || local.minute != 0 || local.second != 0) {
        text += ' ';
        text += FormatDateTime(regional.longTimeFormat, value, regional);
    }
    return text;
}

std::string GroupListText(const std::vector<std::string>& groups) {
    std::string text;
    for (const std::string& group : groups) {
        text += " \"";
        text += group;
        text += '"';
    }
    return text;
}

bool PassesFilter(const UserInfo3& info, const ReportControls& controls) {
    switch (controls.Filter()) {
    case ReportFilter::LockedOnly:
        return (info.flags & UF_LOCKOUT) != 0;
    case ReportFilter::DisabledOnly:
        return (info.flags & UF_ACCOUNTDISABLE) != 0;
    case ReportFilter::BadPasswordsOnly:
        // Thresholds are unbounded and may be negative; compare without unsigned wrap-around.
        return static_cast<std::int64_t>(info.bad_pw_count) >= controls.PasswordAttempts();
    case ReportFilter::PasswordAge:
        return static_cast<std::int64_t>(info.password_age / kSecondsPerDay) >
               controls.MinPasswordAge();
    case ReportFilter::None:
        break;
    }
    return true;
}

void UserReport::WriteAccountColumns(int row, const UserInfo3& info) {
    const auto never = [this](std::uint32_t field, std::uint32_t neverValue) {
        return field == neverValue ? std::string(kNeverText) : DateTimeText(field, regional_);
    };
    table_.SetCell(UserID, row, info.name);
    table_.SetCell(PWDAge, row, std::to_string(info.password_age / kSecondsPerDay));
    table_.SetCell(Privilege, row, PrivilegeText(info.priv));
    table_.SetCell(HomeDirDrive, row, info.home_dir_drive);
    table_.SetCell(HomeDir, row, info.home_dir);
    table_.SetCell(Comment, row, info.comment);
    table_.SetCell(ScriptPath, row, info.script_path);
    table_.SetCell(FullName, row, info.full_name);
    table_.SetCell(UserComment, row, info.usr_comment);
    table_.SetCell(LastLogon, row, never(info.last_logon, 0));
    // Servers that record logoffs write "never" as the end of time, which is no date to show.
    table_.SetCell(LastLogoff, row,
                   info.last_logoff == TIMEQ_FOREVER ? std::string(kNeverText)
                                                     : never(info.last_logoff, 0));
    table_.SetCell(AcctExpires, row, never(info.acct_expires, TIMEQ_FOREVER));
    table_.SetCell(BadPwds, row, std::to_string(info.bad_pw_count));
    table_.SetCell(NumLogons, row, std::to_string(info.num_logons));
    table_.SetCell(Profile, row, info.profile);
    table_.SetCell(PwdExp, row, info.password_expired == 1 ? "Yes" : "No");
}

bool UserReport::ListMembers(const ReportControls& controls, ReportHost& host) {
    bool inBulk = false;
    std::vector<std::string> names;
    std::vector<bool> unnamed;
    std::vector<std::string> through;
    std::vector<std::string> servers;
    notExpanded_.clear();
    notRead_.clear();
    if (controls.IncludeNested()) {
        const std::string found = kApplicationTitle + " - Members found: ";
        const NestedProgress progress = [&](std::size_t count) {
            host.SetCaption(found + std::to_string(count));
            host.ProcessEvents();
            return !stopRequested_;
        };
        // Over LDAP the whole nesting comes in a few searches and the records follow in pages,
        // as for a listing in bulk (every controller is then asked a page at a time too).
        std::vector<GroupListing> listings;
        inBulk = controls.DomainMode() &&
                 directory_.GetNestedListingsForReport(controls.GroupName(), listings);
        NestedListing listing = controls.DomainMode()
                                    ? ExpandGlobalGroup(directory_, controls.GroupName(), progress,
                                                        inBulk ? &listings : nullptr)
                                    : ExpandLocalGroup(directory_, controls.GroupName(), progress);
        for (NestedMember& m : listing.members) {
            names.push_back(std::move(m.name));
            unnamed.push_back(!m.named);
            through.push_back(std::move(m.through));
            servers.push_back(std::move(m.server));
        }
        notExpanded_ =
            PrimaryGroupNotice(listing.primaryGroupStatus) + NotExpandedNotice(listing.notExpanded);
    } else if (controls.DomainMode()) {
        inBulk = directory_.GetGlobalGroupMembersForReport(controls.GroupName(), names);
        unnamed.assign(names.size(), false);
    } else {
        for (LocalGroupMember& m : directory_.GetLocalGroupMembers(controls.GroupName())) {
            names.push_back(std::move(m.name));
            unnamed.push_back(!m.named);
        }
    }
    // A failed listing leaves the last run's members.
    memberNames_ = std::move(names);
    unnamed_ = std::move(unnamed);
    through_ = std::move(through);
    recordServer_ = std::move(servers);
    notReadAhead_ = unnamed_;
    for (std::size_t i = 0; i < recordServer_.size(); ++i)
        if (!recordServer_[i].empty())
            notReadAhead_[i] = true;
    return inBulk;
}

bool UserReport::WriteMemberRow(int row, int i, const ReportControls& controls, ReadAhead* ahead,
                                PagedRecords* paged) {
    const std::string& member = memberNames_[static_cast<std::size_t>(i - 1)];
    const auto at = static_cast<std::size_t>(i - 1);
    UserInfo3 info;
    if (at < recordServer_.size() && !recordServer_[at].empty()) {
        // A user of another domain: its record is on its domain's controller, which may not
        // answer or may refuse this logon (over a trust). As with a nested group that cannot be
        // read, the run goes on and the status line names it.
        const NetStatus status =
            directory_.Api().UserGetInfo(recordServer_[at], member, kUserInfoLevel, info);
        if (status != net_status::Success) {
            const std::string& through = through_[at];
            notRead_.push_back({controls.GroupName() + std::string(kPathSeparator) +
                                    (through.empty() ? "" : through + std::string(kPathSeparator)) +
                                    member,
                                status});
            return false;
        }
    } else {
        info = paged                   ? paged->UserInfo(i, controls)
               : ahead                 ? ahead->UserInfo(i, controls)
               : controls.DomainMode() ? directory_.GetDomainUserInfo(kUserInfoLevel, member)
                                       : directory_.GetServerUserInfo(kUserInfoLevel, member);
    }
    if (!PassesFilter(info, controls))
        return false;

    WriteAccountColumns(row, info);
    ReportRecord record;
    record.info = std::move(info);
    if (controls.GetGlobalGroups() && controls.DomainMode()) {
        record.globalGroups = paged   ? paged->GlobalGroups(i)
                              : ahead ? ahead->GlobalGroups(i)
                                      : directory_.GetUserGlobalGroups(member);
        record.globalGroupsRead = true;
        table_.SetCell(DomainGroups, row, GroupListText(record.globalGroups));
    }
    if (controls.GetLocalGroups() && controls.DomainMode()) {
        record.localGroups = paged   ? paged->LocalGroups(i)
                             : ahead ? ahead->LocalGroups(i)
                                     : directory_.GetUserLocalGroups(member);
        record.localGroupsRead = true;
        table_.SetCell(LocalGroups, row, GroupListText(record.localGroups));
    }
    if (keepRecords_) {
        records_.resize(static_cast<std::size_t>(row - 1));
        records_.push_back(std::move(record));
    }
    return true;
}

void UserReport::Run(const ReportControls& controls, ReportHost& host) {
    RefuseWhileRunning();
    RunningFlag running(running_);
    stopRequested_ = false;
    try {
        RunSteps(controls, host);
    } catch (const ECallStopped&) {
        throw;
    } catch (const std::exception& e) {
        // Otherwise "Busy..." stays after the error box has gone.
        host.SetStatusText("Report failed: " +
                           ErrorBoxText(RanOutOfMemory(e) ? kNotEnoughMemory : e.what()));
        throw;
    }
}

void UserReport::RunSteps(const ReportControls& controls, ReportHost& host) {
    cursor_.SetHourglass();
    host.SetStatusText("Busy...");
    host.SetStatusDetail({}, false);
    // The mode the members were listed in says where the run's records come from.
    const bool domainRun = controls.DomainMode();

    table_.EmptyAllCells();
    const bool nested = controls.IncludeNested();
    // The Member Through column comes and goes with the option; hidden columns stay hidden.
    if (!nested)
        table_.RevealColumn(kMemberThroughColumn);
    table_.SetColCount(ReportColumnCount(nested) - table_.ConcealedCount());
    table_.SetColumnHeaders(ReportColumnTitles(nested));
    records_.clear();
    controllersAsked_.clear();

    bool inBulk = false;
    try {
        inBulk = ListMembers(controls, host);
    } catch (const ECallStopped&) {
        cursor_.SetArrow();
        if (nested)
            host.SetCaption(kApplicationTitle); // it counted the members found
        host.SetStatusText("Stopped.");
        return;
    }
    // With nested groups the expansion kept the listings' status itself; a listing in bulk
    // has all its members or fails.
    const std::string notice = (controls.DomainMode() && !nested && !inBulk
                                    ? PrimaryGroupNotice(directory_.Api().PrimaryGroupStatus())
                                    : std::string()) +
                               notExpanded_;
    if (memberNames_.empty()) {
        cursor_.SetArrow();
        host.SetStatusText("No users are in the " + controls.GroupName() + " group." + notice);
        return;
    }

    bool everyController = false;
    try {
        everyController = BeginEveryController(controls);
    } catch (const ECallStopped&) {
        cursor_.SetArrow();
        host.SetStatusText("Stopped.");
        return;
    }
    EveryControllerRun every(every_, everyController);
    const int n = static_cast<int>(memberNames_.size());
    table_.SetRowCount(n + 1);
    int displayed = 0;
    const std::string progress = kApplicationTitle + " - Querying User ";
    const std::string ofTotal = " of " + std::to_string(n);

    // Members listed in bulk come with their records a page at a time; on the directory thread
    // the next page's call, or otherwise the next members' calls, are under way while a row is
    // written.
    std::unique_ptr<PagedRecords> paged;
    std::unique_ptr<ReadAhead> ahead;
    auto* thread = dynamic_cast<DirectoryThread*>(&directory_.Api());
    if (inBulk)
        paged = std::make_unique<PagedRecords>(directory_, memberNames_, thread);
    else if (thread != nullptr)
        ahead = std::make_unique<ReadAhead>(*thread, directory_, memberNames_, notReadAhead_);

    for (int i = 1; i <= n; ++i) {
        const std::string& member = memberNames_[static_cast<std::size_t>(i - 1)];
        host.SetCaption(progress + std::to_string(i) + ofTotal);

        // A row whose calls are stopped is not written; the rows before it stay.
        const int row = displayed + 1;
        if (unnamed_[static_cast<std::size_t>(i - 1)]) {
            // Only its SID is known: the other cells stay empty, and an empty cell meets no
            // filter's condition.
            if (controls.Filter() != ReportFilter::None)
                continue;
            table_.SetCell(UserID, row, member);
            if (keepRecords_) {
                records_.resize(static_cast<std::size_t>(row - 1));
                records_.emplace_back().unnamedSid = member;
            }
        } else {
            try {
                if (!WriteMemberRow(row, i, controls, ahead.get(), paged.get()))
                    continue;
            } catch (const ECallStopped&) {
                for (int c = 0; c < table_.ColCount(); ++c)
                    table_.SetCell(c, row, std::string());
                stopRequested_ = true;
                break;
            }
        }

        if (nested) {
            const std::string& through = through_[static_cast<std::size_t>(i - 1)];
            table_.SetCell(kMemberThroughColumn, row, through);
            if (keepRecords_)
                records_.back().through = through;
        }
        host.ProcessEvents();
        ++displayed;
        if (stopRequested_)
            break;
    }

    table_.FitRowHeights(true, 4);
    table_.FitColumnWidths(true, 4);
    cursor_.SetArrow();
    host.SetCaption(kApplicationTitle);
    // The status line's pieces: the count, then each aside in parentheses, then the notices.
    std::string status = (stopRequested_ ? "Stopped after " : "Displayed ") +
                         std::to_string(displayed) + " of " + std::to_string(n) + " users";
    std::vector<std::string> asides;
    std::string silent;
    if (domainRun) {
        const ControllersAsked* asked = every.End();
        if (asked != nullptr)
            controllersAsked_ = asked->names;
        asides.push_back(RecordSourceText(directory_.DCName, asked));
        if (asked != nullptr)
            silent = SilentControllersNotice(*asked);
        host.SetStatusDetail(ControllersDetail(directory_.DCName, asked), !silent.empty());
    }
    if (inBulk)
        asides.push_back(kReadOverLdapText);
    for (std::size_t k = 0; k < asides.size(); ++k)
        status += (k == 0 ? " (" : ", ") + asides[k] + (k + 1 == asides.size() ? ")" : "");
    host.SetStatusText(status + "." + notice + NotReadNotice(notRead_) + silent);
    // Keeps the header row even when nobody is displayed, so later runs write their titles again.
    table_.SetDataRowCount(displayed);
    if (keepRecords_)
        records_.resize(static_cast<std::size_t>(displayed));
}

} // namespace kolmaro
