/* What the files of the RPC layer share: a session, its connections, the call plumbing and the
 * SID helpers. Private to src/samba; nothing outside it includes this header. */
#ifndef KOLMARO_SAMBA_RPC_INTERNAL_H
#define KOLMARO_SAMBA_RPC_INTERNAL_H

#include "samba/SambaRpc.h"

#include <stdbool.h>
#include <stdint.h>

#include <core/ntstatus.h>
#include <dcerpc.h>
#include <gen_ndr/security.h>
#include <ldb.h>
#include <talloc.h>
#include <tevent.h>

extern const struct ndr_interface_table ndr_table_lsarpc;

/* The platform's status codes that the calls answer. */
enum {
    ST_OK = 0,
    ST_NOT_ENOUGH_MEMORY = 8,
    ST_NOT_SUPPORTED = 50,
    ST_BAD_NET_PATH = 53,
    ST_INVALID_PARAMETER = 87,
    ST_LOGON_FAILURE = 1326,
    ST_NO_SUCH_LOGON_SESSION = 1312, /* no usable Kerberos tickets */
    ST_NO_SUCH_ALIAS = 1376,
    ST_GROUP_NOT_FOUND = 2220,
    ST_USER_NOT_FOUND = 2221,
    ST_INVALID_COMPUTER = 2351,
    ST_WRONG_TARGET_NAME = 1396, /* the Kerberos ticket cannot be used for this server */
    ST_TIMEOUT = 1460,
};

/* A group's or local group's name as LookupRids gave it. */
struct ksmb_name {
    bool builtin; /* of the builtin domain, else of the account domain */
    uint32_t rid, type;
    const char* name;
};

struct ksmb_conn {
    struct ksmb_conn* next;
    struct ksmb_session* session;
    char* host;
    /* The SMB session and SAMR pipe are opened by the first call that needs them: a read over
     * LDAP alone never waits for them. */
    bool samr_open, samr_opening;
    struct dcerpc_pipe* samr;
    struct policy_handle connect_h, domain_h, builtin_h;
    struct dom_sid domain_sid;
    struct dcerpc_pipe* lsa;
    struct policy_handle lsa_h;
    /* The directory service, opened at the first primary-group listing; `no_ldap` once the server
     * has refused it. */
    struct ldb_context* ldb;
    struct ldb_dn* naming_context;
    bool no_ldap;
    /* The user last opened stays open: the group columns ask about the same user next. One call
     * at a time uses it; a call that overlaps another opens a handle of its own. */
    bool user_open;
    bool user_busy;
    uint32_t user_rid;
    struct policy_handle user_h;
    /* The names the group columns have looked up since the last member listing, ordered by
     * domain and relative id: nearly every member is in the same few groups. */
    struct ksmb_name* names;
    uint32_t name_count, name_capacity;
    /* The loop the connection was made on, which carries its traffic. */
    struct tevent_context* ev;
    /* Calls using the connection now; a dropped one is freed when the last of them ends. */
    int users;
    bool dead;
    bool ready; /* set up, not still connecting */
    NTSTATUS connect_status;
};

struct ksmb_session {
    struct tevent_context* ev;
    struct loadparm_context* lp;
    struct cli_credentials* creds;
    struct ksmb_conn* conns;
    int pool;       /* connections per host that overlapping calls may spread over */
    uint64_t calls; /* SAMR and LSA calls sent */
};

/* A reply's list as it was decoded: a count the server sent with no array behind it is no list
 * the client can read. */
#define LIST_OK(count, array) ((count) == 0 || (array) != NULL)

/* Both the transport and the call must succeed. */
#define CALL(expr, r)                                                                              \
    do {                                                                                           \
        NTSTATUS call_st_ = (expr);                                                                \
        if (!NT_STATUS_IS_OK(call_st_))                                                            \
            return call_st_;                                                                       \
        if (!NT_STATUS_IS_OK((r).out.result))                                                      \
            return (r).out.result;                                                                 \
    } while (0)

/* Whether `st` means the server was not reached or the connection broke. */
bool ksmb_is_unreachable(NTSTATUS st);

/* What a connection or bind that failed with `st` answers: a Kerberos logon whose ticket the
 * host cannot take answers KSMB_TICKET_REFUSED, which asks for another logon; else `st`. */
NTSTATUS ksmb_ticket_refusal(struct ksmb_session* s, NTSTATUS st);
/* A status of this program's own (customer bit set): the platform's ST_WRONG_TARGET_NAME. */
#define KSMB_TICKET_REFUSED NT_STATUS(0xE0000574)

/* Reads a SID in text form ("S-1-5-32"); false if it is not one. */
bool ksmb_parse_sid(const char* text, struct dom_sid* sid);
/* The text form of a SID, allocated on `mem`; NULL when out of memory. */
char* ksmb_sid_text(TALLOC_CTX* mem, const struct dom_sid* sid);
/* The SID of relative id `rid` in `domain`. */
struct dom_sid ksmb_sid_with_rid(const struct dom_sid* domain, uint32_t rid);

/* One SAMR call on the connection; the transport's status (the call's own is in `r`). */
NTSTATUS ksmb_samr_call(struct ksmb_conn* c, uint32_t opnum, TALLOC_CTX* mem, void* r);
/* One LSA call, named as in the interface table; the transport's status. */
NTSTATUS ksmb_lsa_call(struct ksmb_conn* c, const char* name, TALLOC_CTX* mem, void* r);
/* Closes a SAMR handle. */
NTSTATUS ksmb_close_handle(struct ksmb_conn* c, struct policy_handle* h);
/* Opens a named pipe to the connection's host for `table`, logged on as the session is. */
NTSTATUS ksmb_pipe_connect(struct ksmb_session* s, struct ksmb_conn* c, struct dcerpc_pipe** pipe,
                           const struct ndr_interface_table* table);

/* A connection to `host` for one call; the call ends with ksmb_finish(). */
NTSTATUS ksmb_get_conn(struct ksmb_session* s, const char* host, struct ksmb_conn** out);
/* The same for a call that uses only the directory service (LDAP): its SAMR pipe is not opened
 * for it. */
NTSTATUS ksmb_get_ldap_conn(struct ksmb_session* s, const char* host, struct ksmb_conn** out);
/* The same for a call about user `rid` (0 = not known): an idle connection that keeps the user's
 * handle open from the call before is taken first, so the handle serves again. */
NTSTATUS ksmb_get_user_conn(struct ksmb_session* s, const char* host, uint32_t rid,
                            struct ksmb_conn** out);
/* Ends a call on `c` (NULL when it got none) and answers its platform status. */
uint32_t ksmb_finish(struct ksmb_session* s, struct ksmb_conn* c, NTSTATUS st);

/* The relative id and type of one name in a SAMR domain; NONE_MAPPED when it has none. */
NTSTATUS ksmb_lookup_name(struct ksmb_conn* c, TALLOC_CTX* mem, struct policy_handle* domain,
                          const char* name, uint32_t* rid, uint32_t* type);

/* Names the relative ids of one domain, in their order; unnamed ones are left out. */
NTSTATUS ksmb_lookup_rids(struct ksmb_conn* c, TALLOC_CTX* mem, struct policy_handle* domain,
                          const uint32_t* ids, uint32_t count, ksmb_entry_fn fn, void* ctx);
/* The same for groups or local groups, asking the server only for the ids it has not named
 * since the last member listing (ksmb_forget_names). */
NTSTATUS ksmb_lookup_group_rids(struct ksmb_conn* c, TALLOC_CTX* mem, struct policy_handle* domain,
                                const uint32_t* ids, uint32_t count, ksmb_entry_fn fn, void* ctx);

/* Waits for done(arg) on `ev` as the session's calls wait (KSMB_WAIT_*); -1 without a runtime,
 * when the caller waits on its own. */
int ksmb_runtime_wait(struct tevent_context* ev, int (*done)(void*), void* arg);
/* Whether the session's calls wait through a runtime, with its deadlines. */
bool ksmb_runtime_present(void);

/* Opens the directory service (LDAP) of `c`'s host, logged on as the session is, unless it is
 * open; a server that refuses the connection has none, and `c->ldb` stays NULL. */
NTSTATUS ksmb_open_ldap(struct ksmb_session* s, struct ksmb_conn* c);
/* The Samba status of a failed LDAP operation: the client names the transport's status in its
 * error text; a refused bind is a refused logon. */
NTSTATUS ksmb_ldap_status(struct ldb_context* ldb, int ret);
/* The relative id of an objectSid in the account domain of `c`, or 0. */
uint32_t ksmb_domain_rid_of(const struct ksmb_conn* c, const struct ldb_val* v);

#endif
