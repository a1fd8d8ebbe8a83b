#include "samba/SamrUserRecord.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

#include "samba/NtTimeFields.h"

namespace kolmaro {
namespace {

// The account-control bits of SAMR and the USER_INFO flags they become.
struct FlagPair {
    std::uint32_t acb, uf;
};
constexpr FlagPair kAccountFlags[] = {
    {0x00000001, 0x0002},    // disabled
    {0x00000002, 0x0008},    // home directory required
    {0x00000004, 0x0020},    // password not required
    {0x00000008, 0x0100},    // temporary duplicate account
    {0x00000010, 0x0200},    // normal account
    {0x00000040, 0x0800},    // interdomain trust
    {0x00000080, 0x1000},    // workstation trust
    {0x00000100, 0x2000},    // server trust
    {0x00000200, 0x10000},   // password never expires
    {0x00000400, 0x0010},    // locked out
    {0x00000800, 0x0080},    // encrypted text password allowed
    {0x00001000, 0x40000},   // smart card required
    {0x00002000, 0x80000},   // trusted for delegation
    {0x00004000, 0x100000},  // not delegated
    {0x00008000, 0x200000},  // DES keys only
    {0x00010000, 0x400000},  // no Kerberos pre-authentication
    {0x00020000, 0x800000},  // password expired
    {0x00040000, 0x1000000}, // trusted to authenticate for delegation
    {0x00080000, 0x2000000}, // no authorisation data required
};
constexpr std::uint32_t kUfScript = 0x0001; // always set by the platform

} // namespace

std::uint32_t UserFlags(std::uint32_t acb) {
    std::uint32_t flags = kUfScript;
    for (const FlagPair& f : kAccountFlags)
        if ((acb & f.acb) != 0)
            flags |= f.uf;
    return flags;
}

void FillUserInfo(const ksmb_user& record, UserInfo3& info) {
    info.name = record.account_name;
    const std::uint32_t changed = NtTimeToSeconds(record.last_password_change);
    const auto now = static_cast<std::uint64_t>(std::max<std::time_t>(std::time(nullptr), 0));
    info.password_age = static_cast<std::uint32_t>(
        now > changed ? std::min<std::uint64_t>(now - changed, 0xFFFFFFFFu) : 0);
    info.home_dir = record.home_directory;
    info.comment = record.description;
    info.flags = UserFlags(record.acct_flags);
    info.script_path = record.logon_script;
    info.full_name = record.full_name;
    info.usr_comment = record.comment;
    info.last_logon = LastLogonField(record.last_logon);
    info.last_logoff = LastLogoffField(record.last_logoff);
    info.acct_expires = AccountExpiresField(record.acct_expiry);
    info.bad_pw_count = record.bad_password_count;
    info.num_logons = record.logon_count;
    info.profile = record.profile_path;
    info.home_dir_drive = record.home_drive;
    info.password_expired = record.password_expired != 0 ? 1 : 0;
    info.user_id = record.rid;
    info.primary_group_id = record.primary_gid;
}

} // namespace kolmaro
