#include "samba/SambaDirectory.h"

#include "samba/SambaDirectoryState.h"

namespace kolmaro {
namespace {

// The listings of a group's nesting as they are read: each one's members as MemberList takes them,
// its member groups as GroupGetMemberGroups names them.
struct NestedListings {
    SambaDirectory::State* s;
    const std::string& host;
    std::vector<GroupListing>* listings;
    std::optional<MemberList> current;
};

void AddNested(void* ctx, const char* group, const char* member, std::uint32_t rid,
               std::uint32_t type) {
    auto* c = static_cast<NestedListings*>(ctx);
    if (member == nullptr) {
        c->listings->push_back({group, {}, {}});
        c->current.emplace(MemberList{c->s, c->host, &c->listings->back().users, {}, {}});
    } else if (type == kSidNameUser)
        AddMember(&*c->current, member, rid, type);
    else if (type == static_cast<std::uint32_t>(SidType::Group) ||
             type == static_cast<std::uint32_t>(SidType::Alias))
        c->listings->back().groups.push_back({member, {}, static_cast<SidType>(type)});
}

// What a bulk read answers when the directory service is not offered to this logon, or cannot be
// reached: SAMR reads the report then, unless it must not.
NetStatus BulkAnswer(NetStatus st, bool required) {
    const bool unread =
        st != kSuccess && st != net_status::GroupNotFound && st != net_status::ConnectionAborted;
    return st == net_status::NotSupported || (!required && unread) ? net_status::NotSupported : st;
}

// The record of a page that the directory's account name names: as asked, or in capitals (the
// directory answers names in its own case); null for an account the page did not ask for.
UserRecord* RecordNamed(const std::unordered_map<std::string, std::size_t>& index,
                        std::vector<UserRecord>& records, const std::string& name) {
    auto it = index.find(name);
    if (it == index.end())
        it = index.find(AsciiUpper(name));
    return it == index.end() ? nullptr : &records[it->second];
}

// A page of records read over LDAP, filled in as the directory answers.
struct RecordPage {
    const SambaDirectory::State::LdapDomain* domain;
    const Privileges* privileges;
    bool groups;
    std::int64_t now;
    std::unordered_map<std::string, std::size_t> index; // account name -> position
    std::vector<UserRecord>* records;
};

void AddRecord(void* ctx, const ksmb_ldap_user* u) {
    auto* page = static_cast<RecordPage*>(ctx);
    UserRecord* found = RecordNamed(page->index, *page->records, u->account_name);
    if (found == nullptr)
        return;
    UserRecord& record = *found;
    ksmb_user samr{};
    samr.account_name = u->account_name;
    samr.full_name = u->full_name;
    samr.home_directory = u->home_directory;
    samr.home_drive = u->home_drive;
    samr.logon_script = u->logon_script;
    samr.profile_path = u->profile_path;
    samr.description = u->description;
    samr.comment = u->comment;
    samr.last_logon = u->last_logon;
    samr.last_logoff = u->last_logoff;
    samr.last_password_change = u->pwd_last_set;
    samr.acct_expiry = u->account_expires;
    samr.rid = u->rid;
    samr.primary_gid = u->primary_group_id;
    samr.acct_flags = SamrAccountFlags(u->user_account_control, u->uac_computed);
    samr.bad_password_count = SamrBadPasswordCount(u->bad_pwd_count, u->bad_password_time,
                                                   page->domain->observationWindow, page->now);
    samr.logon_count = u->logon_count;
    samr.password_expired = SamrPasswordExpired(u->uac_computed) ? 1 : 0;
    record = UserRecord{};
    FillUserInfo(samr, record.info);
    record.info.priv = page->privileges->Of(u->rid, u->primary_group_id);
    if (page->groups) {
        std::vector<MemberOfGroup> memberOf;
        for (std::uint32_t k = 0; k < u->member_of_count; ++k)
            if (const auto group = page->domain->byDn.find(u->member_of[k]);
                group != page->domain->byDn.end())
                memberOf.push_back(group->second);
        record.globalGroups = SamrGlobalGroups(u->primary_group_id, memberOf, page->domain->groups);
        record.localGroups =
            SamrLocalGroups(std::move(memberOf), page->domain->groups, page->domain->builtin);
        record.groupsRead = true;
    }
}

// What one controller keeps of its own for a page of accounts, filled in as it answers.
struct ControllerFieldsPage {
    std::int64_t observationWindow;
    std::int64_t now;
    std::unordered_map<std::string, std::size_t> index; // account name -> position
    std::vector<UserRecord>* records;
};

void AddControllerFields(void* ctx, const ksmb_ldap_user* u) {
    auto* page = static_cast<ControllerFieldsPage*>(ctx);
    UserRecord* found = RecordNamed(page->index, *page->records, u->account_name);
    if (found == nullptr)
        return;
    UserRecord& record = *found;
    record = UserRecord{};
    record.info.last_logon = LastLogonField(u->last_logon);
    record.info.last_logoff = LastLogoffField(u->last_logoff);
    record.info.num_logons = u->logon_count;
    record.info.bad_pw_count = SamrBadPasswordCount(u->bad_pwd_count, u->bad_password_time,
                                                    page->observationWindow, page->now);
    record.info.flags = UserFlags(SamrAccountFlags(0, u->uac_computed)) & UF_LOCKOUT;
}

} // namespace

NetStatus SambaDirectory::GroupGetUsersInBulk(const std::string& server, const std::string& group,
                                              bool required, std::vector<std::string>& users) {
    const NetStatus st = s_->ListCall(0, server, users, [&](const std::string& host) {
        s_->ForgetDomainFacts(host);
        MemberList collect{s_.get(), host, &users, {}, {}};
        // The records' domain facts come in the same round trips as the listing.
        Privileges privileges;
        State::LdapDomain domain;
        ksmb_ldap_domain_facts facts{&LdapDomainFacts::Add,
                                     &domain,
                                     kPrivilegeAliases,
                                     3,
                                     &AddPrivilegeMember,
                                     &privileges,
                                     0,
                                     0};
        const std::uint32_t listed = ksmb_ldap_group_members(
            s_->session, host.c_str(), group.c_str(), &AddMember, &collect, &facts);
        if (listed == kSuccess)
            s_->KeepDomainFacts(host, privileges, domain, facts);
        return listed;
    });
    // The named pipes may still answer, with the explicit members at least.
    const NetStatus answer = BulkAnswer(st, required);
    if (answer == net_status::NotSupported)
        users.clear();
    return answer;
}

NetStatus SambaDirectory::GroupGetNestedInBulk(const std::string& server, const std::string& group,
                                               bool required, std::vector<GroupListing>& listings) {
    const NetStatus st = s_->ListCall(0, server, listings, [&](const std::string& host) {
        s_->ForgetDomainFacts(host);
        s_->primaryGroupStatus = kSuccess;
        NestedListings collect{s_.get(), host, &listings, std::nullopt};
        return ksmb_ldap_nested_groups(s_->session, host.c_str(), group.c_str(), &AddNested,
                                       &collect);
    });
    const NetStatus answer = BulkAnswer(st, required);
    if (answer == net_status::NotSupported)
        listings.clear();
    return answer;
}

NetStatus SambaDirectory::UserGetInfoInBulk(const std::string& server,
                                            const std::vector<std::string>& users, bool groups,
                                            std::vector<UserRecord>& records) {
    records.clear();
    if (const NetStatus st = s_->Ready(); st != kSuccess)
        return st;
    const std::string host = s_->HostOf(server);
    RecordPage page{nullptr, nullptr, groups, NtTimeNow(), {}, &records};
    NetStatus st = s_->PrivilegesOf(host, page.privileges, true);
    if (st == kSuccess)
        st = s_->LdapDomainOf(host, page.domain);
    if (st != kSuccess)
        return st;
    std::vector<const char*> names;
    for (std::size_t i = 0; i < users.size(); ++i) {
        names.push_back(users[i].c_str());
        page.index.emplace(users[i], i);
        page.index.emplace(AsciiUpper(users[i]), i);
    }
    st = s_->Reconnecting(host, [&] {
        UserRecord missing;
        missing.status = net_status::UserNotFound;
        records.assign(users.size(), missing);
        return static_cast<NetStatus>(ksmb_ldap_users(s_->session, host.c_str(), names.data(),
                                                      static_cast<std::uint32_t>(names.size()),
                                                      groups ? 1 : 0, &AddRecord, &page));
    });
    if (st != kSuccess)
        records.clear();
    return st;
}

NetStatus SambaDirectory::UserGetControllerFieldsInBulk(const std::string& server,
                                                        const std::vector<std::string>& users,
                                                        std::vector<UserRecord>& records) {
    records.clear();
    if (const NetStatus st = s_->Ready(); st != kSuccess)
        return st;
    const std::string host = s_->HostOf(server);
    ControllerFieldsPage page{0, NtTimeNow(), {}, &records};
    if (const NetStatus st = s_->ObservationWindowOf(host, page.observationWindow); st != kSuccess)
        return st;
    std::vector<const char*> names;
    for (std::size_t i = 0; i < users.size(); ++i) {
        names.push_back(users[i].c_str());
        page.index.emplace(users[i], i);
        page.index.emplace(AsciiUpper(users[i]), i);
    }
    const NetStatus st = s_->Reconnecting(host, [&] {
        UserRecord missing;
        missing.status = net_status::UserNotFound;
        records.assign(users.size(), missing);
        return static_cast<NetStatus>(ksmb_ldap_controller_fields(
            s_->session, host.c_str(), names.data(), static_cast<std::uint32_t>(names.size()),
            &AddControllerFields, &page));
    });
    if (st != kSuccess)
        records.clear();
    return st;
}

} // namespace kolmaro
