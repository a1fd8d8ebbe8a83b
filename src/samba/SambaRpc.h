/* The account-database calls of one Samba session, over Samba's own DCE/RPC client (SAMR and
 * LSA on named pipes). Written in C because Samba's headers are C and do not compile as C++;
 * nothing of Samba shows in this header.
 *
 * Every call answers the platform's status code (0 = success). Texts are UTF-8. Result lists are
 * handed to the caller's callback one entry at a time and live only during that callback. */
#ifndef KOLMARO_SAMBA_RPC_H
#define KOLMARO_SAMBA_RPC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ksmb_session ksmb_session;

/* Receives one entry of a result list: a name (or a SID in text form), its relative id and the
 * account type (the platform's SID_NAME_USE values) where the call knows them, else 0. */
typedef void (*ksmb_entry_fn)(void* ctx, const char* text, uint32_t rid, uint32_t type);

typedef struct ksmb_user {
    const char *account_name, *full_name, *home_directory, *home_drive, *logon_script,
        *profile_path, *description, *comment;
    uint64_t last_logon, last_logoff, last_password_change, acct_expiry; /* NTTIME */
    uint32_t rid, primary_gid, acct_flags;
    uint32_t bad_password_count, logon_count, password_expired;
} ksmb_user;

typedef void (*ksmb_user_fn)(void* ctx, const ksmb_user* user);

/* How the embedding program waits: `wait` runs until done(arg) answers non-zero and answers
 * KSMB_WAIT_DONE, or gives up earlier (the call's deadline passed, or its caller abandoned it);
 * `events` gives the loop (a struct tevent_context*) that connections made on the calling thread
 * use, or NULL for the session's own. Without a runtime every call blocks until it is answered.
 * Set once, before any session is made. */
enum { KSMB_WAIT_DONE = 0, KSMB_WAIT_TIMED_OUT = 1, KSMB_WAIT_ABANDONED = 2 };
void ksmb_set_runtime(void* (*events)(void), int (*wait)(void* ev, int (*done)(void*), void* arg));

/* A session with no logon yet; NULL when out of memory. */
ksmb_session* ksmb_session_new(void);
/* Closes every connection and wipes the password held for the logon. */
void ksmb_session_free(ksmb_session* s);

/* How many connections to one host overlapping calls may spread over (default 1: they share one
 * connection, with their requests outstanding on it at once). */
void ksmb_set_pool(ksmb_session* s, int connections);

/* How many SAMR and LSA calls the session has sent to its servers. */
uint64_t ksmb_call_count(const ksmb_session* s);

/* Forgets the names of groups and local groups of `host` that the group lists keep from one
 * member to the next: a new member listing names them afresh. */
void ksmb_forget_names(ksmb_session* s, const char* host);

/* Whether a connection to `host` is kept open from an earlier call. A call that finds it dropped
 * fails with 53 and forgets it, so the next call connects again. */
int ksmb_connected(ksmb_session* s, const char* host);

/* Log on with a user name and password (NTLM). */
uint32_t ksmb_logon_password(ksmb_session* s, const char* domain, const char* user,
                             const char* password);
/* Log on with the Kerberos tickets in `ccache` (a KRB5CCNAME value). On failure, `reason`
 * (capacity `reason_size`) says why. */
uint32_t ksmb_logon_ticket_cache(ksmb_session* s, const char* ccache, char* reason,
                                 uint32_t reason_size);

/* The global groups of the account domain of `host`. */
uint32_t ksmb_enum_groups(ksmb_session* s, const char* host, ksmb_entry_fn fn, void* ctx);
/* The local groups of `host`: its builtin domain's, then its account domain's. */
uint32_t ksmb_enum_aliases(ksmb_session* s, const char* host, ksmb_entry_fn fn, void* ctx);
/* The direct members of a global group, with their relative ids. */
uint32_t ksmb_group_members(ksmb_session* s, const char* host, const char* group, ksmb_entry_fn fn,
                            void* ctx);
/* The accounts of `host`'s account domain whose primary group is the global group `group`, which
 * SAMR does not list as members on a Samba controller: read from the domain's directory service
 * (LDAP, logged on as the session is), fn gets each one's account name, relative id and type 1
 * (an account). A server without a directory service (it refuses the LDAP connection: no AD
 * controller) has none to add. */
uint32_t ksmb_group_primary_members(ksmb_session* s, const char* host, const char* group,
                                    ksmb_entry_fn fn, void* ctx);
/* The member SIDs of a local group (builtin or account domain). */
uint32_t ksmb_alias_members(ksmb_session* s, const char* host, const char* alias, ksmb_entry_fn fn,
                            void* ctx);
/* The account record of `user`. `rid_hint` (0 = none) saves the name lookup; it is checked against
 * the account name that comes back. */
uint32_t ksmb_user_info(ksmb_session* s, const char* host, const char* user, uint32_t rid_hint,
                        ksmb_user_fn fn, void* ctx);
/* The global groups `user` belongs to. */
uint32_t ksmb_user_groups(ksmb_session* s, const char* host, const char* user, uint32_t rid_hint,
                          ksmb_entry_fn fn, void* ctx);
/* The local groups of `host` that have `user` as a member (and, with `indirect`, one of its
 * global groups): the account domain's, then the builtin domain's. */
uint32_t ksmb_user_aliases(ksmb_session* s, const char* host, const char* user, uint32_t rid_hint,
                           int indirect, ksmb_entry_fn fn, void* ctx);
/* Whether none of the accounts `rids` of `host`'s account domain (at most KSMB_ALIAS_BATCH_MAX)
 * is a direct member of a local group of its account domain or its builtin domain: `none` gets
 * 1 then, else 0 (one of them is, or more). Two calls, however many accounts are asked about. */
enum { KSMB_ALIAS_BATCH_MAX = 256 };
uint32_t ksmb_users_without_aliases(ksmb_session* s, const char* host, const uint32_t* rids,
                                    uint32_t count, int* none);
/* Names one SID on `host` through LSA: fn gets the account name (NULL if the server cannot name
 * it), with `rid` unused and `type` the SID type; `domain` (capacity `domain_size`) gets the
 * domain name or is left empty. */
uint32_t ksmb_lookup_sid(ksmb_session* s, const char* host, const char* sid, ksmb_entry_fn fn,
                         void* ctx, char* domain, uint32_t domain_size);

/* A domain as LSA's policy names it: NetBIOS name and SID text, both empty for none. */
typedef struct ksmb_server_domain {
    char name[256];
    char sid[256];
} ksmb_server_domain;
/* The account domain of `host` (the one that keeps its accounts) and its primary domain (the
 * one it belongs to; a workgroup has a name and no SID). A controller's two are the same. */
uint32_t ksmb_server_domains(ksmb_session* s, const char* host, ksmb_server_domain* account,
                             ksmb_server_domain* primary);

/* The accounts of `host`'s account domain that are members of its builtin local group
 * `alias_rid`: fn gets each member user (type 1) and each member group (type 2) with its relative
 * id, and after a group the user members of that group (type 1). */
uint32_t ksmb_builtin_alias_accounts(ksmb_session* s, const char* host, uint32_t alias_rid,
                                     ksmb_entry_fn fn, void* ctx);

/* Receives one controller of a domain: its account name without the trailing "$", its DNS host
 * name ("" when the account has none) and whether it holds the PDC emulator role. */
typedef void (*ksmb_controller_fn)(void* ctx, const char* name, const char* dns_host, int pdc);

/* The controllers of the domain that `host` controls, from its directory service over LDAP: the
 * computer accounts of its Domain Controllers group (relative id 516) and the holder of the PDC
 * emulator role (the domain object's fSMORoleOwner). A server without a directory service
 * answers 50 (not supported). */
uint32_t ksmb_domain_controllers(ksmb_session* s, const char* host, ksmb_controller_fn fn,
                                 void* ctx);

#ifdef __cplusplus
}
#endif

#endif
