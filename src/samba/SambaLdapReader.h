/* A global group's members and their account records, read from the directory service (LDAP) of
 * the controller in paged searches over the session's connection and logon, instead of one set of
 * SAMR calls per member. The values come as the directory holds them; what SAMR computes from them
 * is the caller's to compute. Texts are UTF-8; entries live only during their callback.
 *
 * Every call answers the platform's status code (0 = success); 50 (not supported) when the server
 * has no directory service (it refuses the connection: no AD controller). */
#ifndef KOLMARO_SAMBA_LDAP_READER_H
#define KOLMARO_SAMBA_LDAP_READER_H

#include "samba/SambaRpc.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The attributes a page of records asks for, ending in NULL (memberOf, the last, only with the
 * group columns). */
const char* const* ksmb_ldap_user_attributes(void);

/* An account's attributes as the directory holds them (0 or "" where it holds none). */
typedef struct ksmb_ldap_user {
    const char *account_name, *full_name, *home_directory, *home_drive, *logon_script,
        *profile_path, *description, *comment;
    uint64_t last_logon, last_logoff, pwd_last_set, account_expires; /* NTTIME */
    int64_t bad_password_time;                                       /* NTTIME */
    uint32_t rid, primary_group_id, user_account_control, uac_computed, bad_pwd_count, logon_count;
    /* memberOf, when asked for: the DNs case-folded, as ksmb_ldap_groups names groups. */
    const char* const* member_of;
    uint32_t member_of_count;
} ksmb_ldap_user;

typedef void (*ksmb_ldap_user_fn)(void* ctx, const ksmb_ldap_user* user);

/* A group of the account domain or Builtin: name, DN (case-folded), relative id, whether it is
 * Builtin's, its groupType and its objectGUID as the directory holds them (SAMR lists groups in
 * the order of their GUIDs' bytes). */
typedef void (*ksmb_ldap_group_fn)(void* ctx, const char* name, const char* dn, uint32_t rid,
                                   int builtin, uint32_t group_type, const uint8_t* guid);

/* The records of the accounts named `names[0..count)`, in searches of 100 names sent together,
 * so that they cost one round trip; fn gets each one found, in no set order. With `groups`, each
 * record carries its memberOf. */
uint32_t ksmb_ldap_users(ksmb_session* s, const char* host, const char* const* names,
                         uint32_t count, int groups, ksmb_ldap_user_fn fn, void* ctx);

/* Every group of the account domain and of Builtin. */
uint32_t ksmb_ldap_groups(ksmb_session* s, const char* host, ksmb_ldap_group_fn fn, void* ctx);

/* Receives one account of the account domain in the Builtin group `alias_rids[alias]`. */
typedef void (*ksmb_alias_entry_fn)(void* ctx, uint32_t alias, uint32_t rid, uint32_t type);

/* The accounts of the account domain in Builtin's local groups `alias_rids` (at most 8), as
 * ksmb_builtin_alias_accounts gives them over SAMR, in three searches for them all: fn gets each
 * member user (type 1) and member group (type 2) with its relative id, and the members of those
 * groups (type 1). 50 when a group's `member` values come in ranges (a Windows controller
 * gives at most 1500 at once), which SAMR lists whole. */
uint32_t ksmb_ldap_builtin_members(ksmb_session* s, const char* host, const uint32_t* alias_rids,
                                   uint32_t alias_count, ksmb_alias_entry_fn fn, void* ctx);

/* The domain's lockOutObservationWindow (a negative NTTIME interval, as stored). */
uint32_t ksmb_ldap_observation_window(ksmb_session* s, const char* host, int64_t* window);

/* What the records of a listing's accounts need from the domain besides their own attributes,
 * read in the same rounds of searches as the listing: every group (group_fn gets each, as from
 * ksmb_ldap_groups), the accounts of Builtin's groups `alias_rids` (alias_fn, as from
 * ksmb_ldap_builtin_members; `builtin_status` 50 where these cannot be read so) and the
 * observation window. Valid only when the listing succeeds. */
typedef struct ksmb_ldap_domain_facts {
    ksmb_ldap_group_fn group_fn;
    void* group_ctx;
    const uint32_t* alias_rids;
    uint32_t alias_count;
    ksmb_alias_entry_fn alias_fn;
    void* alias_ctx;
    int64_t observation_window;
    uint32_t builtin_status;
} ksmb_ldap_domain_facts;

/* The members of global group `group` as SAMR lists them: the `member` values (read in ranges)
 * in their stored order, then the accounts whose primary group it is; fn gets each one's account
 * name, relative id and SID type (1 account, 2 group, 4 alias). 2220 when there is no such global
 * group. With `facts` (or NULL), the domain's facts come along. */
uint32_t ksmb_ldap_group_members(ksmb_session* s, const char* host, const char* group,
                                 ksmb_entry_fn fn, void* ctx, ksmb_ldap_domain_facts* facts);

/* What the controller `host` keeps of its own for the accounts named `names[0..count)`, which
 * no other controller knows (never replicated, or not yet), in one search: fn gets each one found
 * with only account_name, last_logon, last_logoff, logon_count, bad_pwd_count,
 * bad_password_time and uac_computed set. */
uint32_t ksmb_ldap_controller_fields(ksmb_session* s, const char* host, const char* const* names,
                                     uint32_t count, ksmb_ldap_user_fn fn, void* ctx);

#ifdef __cplusplus
}
#endif

#endif
