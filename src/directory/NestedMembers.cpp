#include "directory/NestedMembers.h"

#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "base/AsciiCase.h"
#include "netapi/DirectoryThread.h"
#include "netapi/NetErrorText.h"

namespace kolmaro {
namespace {

constexpr int kListLevel = 0;

bool IsComputerAccount(const std::string& name) {
    return name.find('$') != std::string::npos;
}

// One breadth-first walk from a top group down through the groups nested in it.
class Expansion {
public:
    Expansion(DirectoryAccess& directory, std::string server, std::string top,
              const NestedProgress& progress, const std::vector<GroupListing>* listings = nullptr)
        : api_(directory.Api()), server_(std::move(server)), top_(std::move(top)),
          progress_(progress) {
        seenGroups_.insert(AsciiUpper(server_) + '\n' + AsciiUpper(top_));
        if (listings != nullptr)
            for (const GroupListing& l : *listings)
                listed_.emplace(AsciiUpper(l.name), &l);
    }

    // The listing read in bulk of a global group of the run's own server, if there is one.
    const GroupListing* Listed(const std::string& group, const std::string& server) const {
        if (server != server_)
            return nullptr;
        const auto it = listed_.find(AsciiUpper(group));
        return it == listed_.end() ? nullptr : it->second;
    }

    // `server` is the one that lists the member's group; its records are there too.
    void AddMember(std::string name, bool named, const std::string& through,
                   const std::string& server = {}) {
        const std::string& at = server == server_ ? std::string() : server;
        // An unnamed member is its SID, which no account name can equal; two servers' accounts
        // of one name are two accounts.
        if (seenMembers_.insert(AsciiUpper(at) + '\n' + (named ? AsciiUpper(name) : name)).second)
            listing_.members.push_back({std::move(name), named, through, at});
    }

    // `parent` is the path of the group that holds it, empty for the top group; `server` lists
    // it (empty: the run's own); `label` names it in paths (empty: its name).
    void Enqueue(const std::string& name, SidType type, const std::string& parent,
                 const std::string& server = {}, const std::string& label = {}) {
        const std::string& from = server.empty() ? server_ : server;
        if (!seenGroups_.insert(AsciiUpper(from) + '\n' + AsciiUpper(name)).second)
            return; // met before: through another branch, or a cycle
        const std::string& shown = label.empty() ? name : label;
        queue_.push_back({name, type,
                          parent.empty() ? shown : parent + std::string(kPathSeparator) + shown,
                          from});
    }

    void NotePrimaryGroupStatus() {
        if (listing_.primaryGroupStatus == net_status::Success)
            listing_.primaryGroupStatus = api_.PrimaryGroupStatus();
    }

    void NotExpanded(std::string path, NetStatus status) {
        listing_.notExpanded.push_back({std::move(path), status});
    }

    void Report() {
        if (!progress_(listing_.members.size()))
            throw ECallStopped();
    }

    NestedListing Run() {
        Report();
        while (!queue_.empty()) {
            const Pending group = std::move(queue_.front());
            queue_.pop_front();
            const NetStatus status =
                group.type == SidType::Alias ? ReadLocal(group) : ReadGlobal(group);
            if (status != net_status::Success)
                NotExpanded(top_ + std::string(kPathSeparator) + group.path, status);
            Report();
        }
        return std::move(listing_);
    }

    // The groups nested directly in a global group.
    NetStatus EnqueueMemberGroups(const std::string& group, const std::string& path,
                                  const std::string& server = {}) {
        const std::string& from = server.empty() ? server_ : server;
        std::vector<AccountName> read;
        const GroupListing* listed = Listed(group, from);
        const NetStatus status = listed != nullptr
                                     ? net_status::Success
                                     : api_.GroupGetMemberGroups(from, group, kListLevel, read);
        if (status == net_status::Success)
            for (const AccountName& g : listed != nullptr ? listed->groups : read)
                Enqueue(g.account, g.type, path, from);
        return status;
    }

    // A member of another domain in the top group (a member server's domain group or user):
    // listed, and its record read, by its domain's controller.
    void AddOtherDomainMember(const AccountName& a) {
        const std::string label = a.domain + "\\" + a.account;
        const Controller& dc = ControllerOf(a.domain);
        if (dc.status != net_status::Success)
            NotExpanded(top_ + std::string(kPathSeparator) + label, dc.status);
        else if (a.type == SidType::User)
            AddMember(a.account, true, {}, dc.name);
        else
            Enqueue(a.account, a.type, {}, dc.name, label);
    }

private:
    struct Controller {
        NetStatus status = net_status::Success;
        std::string name;
    };

    // Asked once per domain: its users and groups are found in one place.
    const Controller& ControllerOf(const std::string& domain) {
        const auto [it, fresh] = controllers_.try_emplace(AsciiUpper(domain));
        if (fresh)
            it->second.status = api_.GetDCName({}, domain, it->second.name);
        return it->second;
    }

    struct Pending {
        std::string name;
        SidType type;
        std::string path;   // below the top group, down to this one
        std::string server; // the one that lists it
    };

    NetStatus ReadGlobal(const Pending& group) {
        std::vector<std::string> users;
        if (const GroupListing* listed = Listed(group.name, group.server))
            users = listed->users; // complete: a bulk read has every member or fails
        else {
            // Its primary-group members come with it, as for the top group.
            const NetStatus status =
                api_.GroupGetUsers(group.server, group.name, kListLevel, users);
            if (status != net_status::Success)
                return status;
            NotePrimaryGroupStatus();
        }
        for (std::string& user : users)
            if (!IsComputerAccount(user))
                AddMember(std::move(user), true, group.path, group.server);
        return EnqueueMemberGroups(group.name, group.path, group.server);
    }

    // A domain-local group: its members come as SIDs, named on the server.
    NetStatus ReadLocal(const Pending& group) {
        std::vector<Sid> sids;
        NetStatus status = api_.LocalGroupGetMembers(group.server, group.name, kListLevel, sids);
        if (status != net_status::Success)
            return status;
        std::string& domain = domains_[AsciiUpper(group.server)];
        if (domain.empty()) {
            PrimaryDomainInfo info;
            if ((status = api_.GetPrimaryDomainInfo(group.server, info)) != net_status::Success)
                return status;
            domain = info.domainNameFlat;
        }
        const std::string& at = group.server;
        const std::string systemName = at.starts_with("\\\\") ? at.substr(2) : at;
        for (const Sid& sid : sids) {
            AccountName name;
            status = api_.LookupAccountSid(systemName, sid, name);
            if (status == net_status::NoneMapped) {
                AddMember(sid.text, false, group.path, group.server);
                continue;
            }
            if (status != net_status::Success)
                return status;
            // Accounts of other domains are read from their own controllers, which this walk
            // does not ask.
            if (!EqualsIgnoringAsciiCase(name.domain, domain))
                continue;
            if (name.type == SidType::User && !IsComputerAccount(name.account))
                AddMember(std::move(name.account), true, group.path, group.server);
            else if (name.type == SidType::Group || name.type == SidType::Alias)
                Enqueue(name.account, name.type, group.path, group.server);
        }
        return net_status::Success;
    }

    NetApi& api_;
    std::string server_;
    std::string top_;
    const NestedProgress& progress_;
    // The flat name of each server's domain, once a local group there needs it.
    std::unordered_map<std::string, std::string> domains_;
    std::unordered_map<std::string, Controller> controllers_; // by domain, in upper case
    NestedListing listing_;
    std::deque<Pending> queue_;
    std::unordered_set<std::string> seenMembers_;
    std::unordered_set<std::string> seenGroups_;
    std::unordered_map<std::string, const GroupListing*> listed_; // by upper-case name
};

} // namespace

NestedListing ExpandGlobalGroup(DirectoryAccess& directory, const std::string& group,
                                const NestedProgress& progress,
                                const std::vector<GroupListing>* listings) {
    Expansion walk(directory, directory.DCName, group, progress, listings);
    if (const GroupListing* listed = walk.Listed(group, directory.DCName)) {
        for (const std::string& user : listed->users)
            if (!IsComputerAccount(user))
                walk.AddMember(user, true, {});
    } else {
        for (std::string& user : directory.GetGlobalGroupMembers(group))
            walk.AddMember(std::move(user), true, {});
        walk.NotePrimaryGroupStatus();
    }
    // The users stand without the groups, as a nested group's do.
    if (const NetStatus status = walk.EnqueueMemberGroups(group, {}); status != net_status::Success)
        walk.NotExpanded(group, status);
    return walk.Run();
}

NestedListing ExpandLocalGroup(DirectoryAccess& directory, const std::string& group,
                               const NestedProgress& progress) {
    Expansion walk(directory, directory.QueryTarget, group, progress);
    std::vector<AccountName> accounts;
    for (LocalGroupMember& m : directory.GetLocalGroupMembers(group, &accounts))
        walk.AddMember(std::move(m.name), m.named, {});
    // The direct members before any group's, as for the server's own accounts.
    for (const AccountName& a : accounts)
        if (a.type == SidType::User)
            walk.AddOtherDomainMember(a);
    for (const AccountName& a : accounts) {
        if (a.type == SidType::User)
            continue;
        if (a.domain.empty())
            walk.Enqueue(a.account, a.type, {});
        else
            walk.AddOtherDomainMember(a);
    }
    return walk.Run();
}

namespace {

std::string PathsNotice(const char* lead, const std::vector<GroupNotExpanded>& paths) {
    std::string text;
    for (const GroupNotExpanded& g : paths) {
        text += text.empty() ? lead : "; ";
        text += g.path + " (" + NetErrorMessage(g.status) + ")";
    }
    return text;
}

} // namespace

std::string NotExpandedNotice(const std::vector<GroupNotExpanded>& groups) {
    return PathsNotice(" Not expanded: ", groups);
}

std::string NotReadNotice(const std::vector<GroupNotExpanded>& members) {
    return PathsNotice(" Not read: ", members);
}

} // namespace kolmaro
