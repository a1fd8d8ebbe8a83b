/* SAMR and LSA over Samba's DCE/RPC client library. Only Samba's public interface is used: the
 * generated call stubs of Debian's build live in a private library, so every call goes through
 * dcerpc_binding_handle_call with the public interface tables, which is all those stubs do. */
#include "samba/SambaRpc.h"

#include <stdbool.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <core/error.h>
#include <core/ntstatus.h>
#include <core/werror.h>
#include <credentials.h>
#include <dcerpc.h>
#include <gen_ndr/lsa.h>
#include <gen_ndr/ndr_samr.h>
#include <gen_ndr/samr.h>
#include <gen_ndr/security.h>
#include <ldb.h>
#include <param.h>
#include <talloc.h>
#include <tevent.h>
#include <util/data_blob.h>
#include <util/time.h>

extern const struct ndr_interface_table ndr_table_lsarpc;
/* Not in Samba's public headers, but exported by its public utility library. */
struct tevent_context* samba_tevent_context_init(TALLOC_CTX* mem_ctx);

enum {
    ST_OK = 0,
    ST_NOT_ENOUGH_MEMORY = 8,
    ST_BAD_NET_PATH = 53,
    ST_INVALID_PARAMETER = 87,
    ST_LOGON_FAILURE = 1326,
    ST_NO_SUCH_LOGON_SESSION = 1312, /* no usable Kerberos tickets */
    ST_NO_SUCH_ALIAS = 1376,
    ST_GROUP_NOT_FOUND = 2220,
    ST_USER_NOT_FOUND = 2221,
    ST_INVALID_COMPUTER = 2351,
    ST_TIMEOUT = 1460,
};

/* SAMR answers at most this many names or ids per call. */
#define LOOKUP_CHUNK 1000

struct ksmb_conn {
    struct ksmb_conn* next;
    char* host;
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
    int pool; /* connections per host that overlapping calls may spread over */
};

/* -------------------------------------------------------------------------------- runtime --- */

static void* (*rt_events)(void);
static int (*rt_wait)(void* ev, int (*done)(void*), void* arg);

void ksmb_set_runtime(void* (*events)(void), int (*wait)(void* ev, int (*done)(void*), void* arg)) {
    rt_events = events;
    rt_wait = wait;
}

/* The loop new connections are made on: the calling thread's, or the session's own. */
static struct tevent_context* conn_ev(struct ksmb_session* s) {
    void* ev = rt_events != NULL ? rt_events() : NULL;
    return ev != NULL ? ev : s->ev;
}

static int flag_set(void* arg) {
    return *(bool*)arg;
}

/* What a wait that did not end with the server's answer leaves behind. */
static NTSTATUS wait_failure(int how) {
    return how == KSMB_WAIT_TIMED_OUT ? NT_STATUS_IO_TIMEOUT : NT_STATUS_CONNECTION_ABORTED;
}

/* ------------------------------------------------------------------------------ statuses --- */

static bool is_unreachable(NTSTATUS st) {
    static const uint32_t codes[] = {
        0xc0000236, /* CONNECTION_REFUSED */ 0xc000023c, /* NETWORK_UNREACHABLE */
        0xc000023d, /* HOST_UNREACHABLE */ 0xc000023e,   /* PROTOCOL_UNREACHABLE */
        0xc000023f, /* PORT_UNREACHABLE */ 0xc00000b5,   /* IO_TIMEOUT */
        0xc00000cc, /* BAD_NETWORK_NAME */ 0xc00000be,   /* BAD_NETWORK_PATH */
        0xc0000034,                                      /* OBJECT_NAME_NOT_FOUND (no such host) */
        0xc000020c, /* CONNECTION_DISCONNECTED */ 0xc000020d,  /* CONNECTION_RESET */
        0xc0000241, /* CONNECTION_ABORTED */ 0xc00000c4,       /* UNEXPECTED_NETWORK_ERROR */
        0xc0000185, /* IO_DEVICE_ERROR */ 0xc000014b,          /* PIPE_BROKEN */
        0xc00000b0, /* PIPE_DISCONNECTED */ 0xc0000011,        /* END_OF_FILE */
        0xc00000c3, /* INVALID_NETWORK_RESPONSE */ 0xc0000035, /* OBJECT_NAME_COLLISION */
        0xc000009a, /* INSUFFICIENT_RESOURCES: too many connections */
    };
    for (size_t i = 0; i < sizeof codes / sizeof codes[0]; ++i)
        if (NT_STATUS_V(st) == codes[i])
            return true;
    return false;
}

/* The platform's status for a Samba status: logon failures keep their own reason, every way of
 * not reaching the server is "network path not found", as the platform reports it. */
static uint32_t platform_status(NTSTATUS st) {
    if (NT_STATUS_IS_OK(st))
        return ST_OK;
    if (NT_STATUS_EQUAL(st, NT_STATUS_NO_MEMORY))
        return ST_NOT_ENOUGH_MEMORY;
    if (NT_STATUS_EQUAL(st, NT_STATUS_INVALID_COMPUTER_NAME))
        return ST_INVALID_COMPUTER;
    if (is_unreachable(st))
        return ST_BAD_NET_PATH;
    return W_ERROR_V(ntstatus_to_werror(st));
}

/* ---------------------------------------------------------------------------------- SIDs --- */

static bool parse_sid(const char* text, struct dom_sid* sid) {
    memset(sid, 0, sizeof *sid);
    if (strncasecmp(text, "S-", 2) != 0)
        return false;
    char* end;
    unsigned long rev = strtoul(text + 2, &end, 10);
    if (end == text + 2 || *end != '-' || rev > 255)
        return false;
    const char* p = end + 1;
    unsigned long long auth = strtoull(p, &end, 10);
    if (end == p || auth >= (1ULL << 48))
        return false;
    sid->sid_rev_num = (uint8_t)rev;
    for (int i = 0; i < 6; ++i)
        sid->id_auth[i] = (uint8_t)(auth >> (8 * (5 - i)));
    while (*end == '-') {
        p = end + 1;
        unsigned long sub = strtoul(p, &end, 10);
        if (end == p || sub > 0xFFFFFFFFul || sid->num_auths >= 15)
            return false;
        sid->sub_auths[sid->num_auths++] = (uint32_t)sub;
    }
    return *end == '\0';
}

static char* sid_text(TALLOC_CTX* mem, const struct dom_sid* sid) {
    unsigned long long auth = 0;
    for (int i = 0; i < 6; ++i)
        auth = (auth << 8) | sid->id_auth[i];
    char* text = talloc_asprintf(mem, "S-%u-%llu", sid->sid_rev_num, auth);
    for (int i = 0; text != NULL && i < sid->num_auths; ++i)
        text = talloc_asprintf_append_buffer(text, "-%u", sid->sub_auths[i]);
    return text;
}

static struct dom_sid sid_with_rid(const struct dom_sid* domain, uint32_t rid) {
    struct dom_sid sid = *domain;
    if (sid.num_auths < 15)
        sid.sub_auths[sid.num_auths++] = rid;
    return sid;
}

/* ------------------------------------------------------------------------------ RPC calls --- */

static void req_done(struct tevent_req* req) {
    *(bool*)tevent_req_callback_data_void(req) = true;
}

/* One call on the connection. With a runtime, the request is sent and its answer waited for in
 * the runtime's way, which ends early at the call's deadline or when the call is abandoned; the
 * request is then cancelled and the connection, whose traffic is now out of step, is dropped. */
static NTSTATUS rpc_call(struct ksmb_conn* c, struct dcerpc_binding_handle* h,
                         const struct ndr_interface_table* table, uint32_t opnum, TALLOC_CTX* mem,
                         void* r) {
    if (rt_wait == NULL || c->ev == NULL)
        return dcerpc_binding_handle_call(h, NULL, table, opnum, mem, r);
    if (c->dead)
        return NT_STATUS_CONNECTION_DISCONNECTED;
    struct tevent_req* req =
        dcerpc_binding_handle_call_send(mem, c->ev, h, NULL, table, opnum, mem, r);
    if (req == NULL)
        return NT_STATUS_NO_MEMORY;
    bool done = false;
    tevent_req_set_callback(req, req_done, &done);
    int how = rt_wait(c->ev, flag_set, &done);
    if (how != KSMB_WAIT_DONE) {
        talloc_free(req);
        c->dead = true;
        return wait_failure(how);
    }
    NTSTATUS st = dcerpc_binding_handle_call_recv(req);
    talloc_free(req);
    return st;
}

static NTSTATUS samr_call(struct ksmb_conn* c, uint32_t opnum, TALLOC_CTX* mem, void* r) {
    return rpc_call(c, c->samr->binding_handle, &ndr_table_samr, opnum, mem, r);
}

/* The operation number of an LSA call, from the public interface table. */
static uint32_t lsa_opnum(const char* name) {
    for (uint32_t i = 0; i < ndr_table_lsarpc.num_calls; ++i)
        if (strcmp(ndr_table_lsarpc.calls[i].name, name) == 0)
            return i;
    return UINT32_MAX;
}

static NTSTATUS lsa_call(struct ksmb_conn* c, const char* name, TALLOC_CTX* mem, void* r) {
    uint32_t opnum = lsa_opnum(name);
    if (opnum == UINT32_MAX)
        return NT_STATUS_NOT_IMPLEMENTED;
    return rpc_call(c, c->lsa->binding_handle, &ndr_table_lsarpc, opnum, mem, r);
}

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

static NTSTATUS close_handle(struct ksmb_conn* c, struct policy_handle* h) {
    struct samr_Close r = {0};
    r.in.handle = h;
    r.out.handle = h;
    TALLOC_CTX* tmp = talloc_new(c);
    NTSTATUS st = samr_call(c, NDR_SAMR_CLOSE, tmp, &r);
    talloc_free(tmp);
    return NT_STATUS_IS_OK(st) ? r.out.result : st;
}

static NTSTATUS open_domain(struct ksmb_conn* c, const struct dom_sid* sid,
                            struct policy_handle* h) {
    struct samr_OpenDomain r = {0};
    struct dom_sid copy = *sid;
    r.in.connect_handle = &c->connect_h;
    r.in.access_mask = SEC_FLAG_MAXIMUM_ALLOWED;
    r.in.sid = &copy;
    r.out.domain_handle = h;
    CALL(samr_call(c, NDR_SAMR_OPENDOMAIN, c, &r), r);
    return NT_STATUS_OK;
}

/* Samba 4.17 answers a refused connection with NO_MEMORY; a real shortage of memory would
 * show long before this point. */
/* Samba's handle of a call in progress, as its libraries have laid it out for many years; its
 * header is not among the public ones. Only the completion hook is set here. */
enum ksmb_composite_state {
    KSMB_COMPOSITE_INIT,
    KSMB_COMPOSITE_IN_PROGRESS,
    KSMB_COMPOSITE_DONE,
    KSMB_COMPOSITE_ERROR
};
struct composite_context {
    enum ksmb_composite_state state;
    void* private_data;
    NTSTATUS status;
    struct tevent_context* event_ctx;
    struct {
        void (*fn)(struct composite_context*);
        void* private_data;
    } async;
    bool used_wait;
};

static void connect_done(struct composite_context* cc) {
    *(bool*)cc->async.private_data = true;
}

static NTSTATUS pipe_connect(struct ksmb_session* s, struct ksmb_conn* c, struct dcerpc_pipe** pipe,
                             const struct ndr_interface_table* table) {
    char* binding = talloc_asprintf(c, "ncacn_np:%s", c->host);
    if (binding == NULL)
        return NT_STATUS_NO_MEMORY;
    NTSTATUS st;
    if (rt_wait == NULL) {
        st = dcerpc_pipe_connect(c, pipe, binding, table, s->creds, c->ev, s->lp);
    } else {
        /* Connecting waits for the server as a call does, and ends as early. */
        struct composite_context* cc =
            dcerpc_pipe_connect_send(c, binding, table, s->creds, c->ev, s->lp);
        if (cc == NULL) {
            talloc_free(binding);
            return NT_STATUS_NO_MEMORY;
        }
        bool done = false;
        cc->async.fn = connect_done;
        cc->async.private_data = &done;
        int how = rt_wait(c->ev, flag_set, &done);
        if (how != KSMB_WAIT_DONE) {
            talloc_free(cc);
            talloc_free(binding);
            return wait_failure(how);
        }
        st = dcerpc_pipe_connect_recv(cc, c, pipe);
    }
    talloc_free(binding);
    return NT_STATUS_EQUAL(st, NT_STATUS_NO_MEMORY) ? NT_STATUS_HOST_UNREACHABLE : st;
}

static NTSTATUS open_samr(struct ksmb_session* s, struct ksmb_conn* c) {
    TALLOC_CTX* tmp = talloc_new(c);
    NTSTATUS st = pipe_connect(s, c, &c->samr, &ndr_table_samr);
    if (!NT_STATUS_IS_OK(st)) {
        talloc_free(tmp);
        return st;
    }
    struct samr_Connect2 cr = {0};
    cr.in.system_name = talloc_asprintf(tmp, "\\\\%s", c->host);
    cr.in.access_mask = SEC_FLAG_MAXIMUM_ALLOWED;
    cr.out.connect_handle = &c->connect_h;
    st = samr_call(c, NDR_SAMR_CONNECT2, tmp, &cr);
    if (NT_STATUS_IS_OK(st))
        st = cr.out.result;

    /* The account domain is the one that is not "Builtin". */
    const char* domain = NULL;
    if (NT_STATUS_IS_OK(st)) {
        uint32_t resume = 0, count = 0;
        struct samr_SamArray* sam = NULL;
        struct samr_EnumDomains er = {0};
        er.in.connect_handle = &c->connect_h;
        er.in.buf_size = 0xFFFFFFFF;
        er.in.resume_handle = &resume;
        er.out.resume_handle = &resume;
        er.out.sam = &sam;
        er.out.num_entries = &count;
        st = samr_call(c, NDR_SAMR_ENUMDOMAINS, tmp, &er);
        if (NT_STATUS_IS_OK(st))
            st = er.out.result;
        if (NT_STATUS_IS_OK(st) && sam != NULL && !LIST_OK(sam->count, sam->entries))
            st = NT_STATUS_INVALID_NETWORK_RESPONSE;
        for (uint32_t i = 0; NT_STATUS_IS_OK(st) && sam != NULL && i < sam->count; ++i) {
            const char* name = sam->entries[i].name.string;
            if (name != NULL && strcasecmp(name, "Builtin") != 0) {
                domain = name;
                break;
            }
        }
        if (NT_STATUS_IS_OK(st) && domain == NULL)
            st = NT_STATUS_NO_SUCH_DOMAIN;
    }
    if (NT_STATUS_IS_OK(st)) {
        struct lsa_String name = {0};
        struct dom_sid2* sid = NULL;
        struct samr_LookupDomain lr = {0};
        name.string = domain;
        lr.in.connect_handle = &c->connect_h;
        lr.in.domain_name = &name;
        lr.out.sid = &sid;
        st = samr_call(c, NDR_SAMR_LOOKUPDOMAIN, tmp, &lr);
        if (NT_STATUS_IS_OK(st))
            st = lr.out.result;
        if (NT_STATUS_IS_OK(st) && sid == NULL)
            st = NT_STATUS_NO_SUCH_DOMAIN;
        if (NT_STATUS_IS_OK(st))
            c->domain_sid = *sid;
    }
    if (NT_STATUS_IS_OK(st))
        st = open_domain(c, &c->domain_sid, &c->domain_h);
    if (NT_STATUS_IS_OK(st)) {
        struct dom_sid builtin;
        parse_sid("S-1-5-32", &builtin);
        st = open_domain(c, &builtin, &c->builtin_h);
    }
    talloc_free(tmp);
    return st;
}

static void unlink_conn(struct ksmb_session* s, struct ksmb_conn* c) {
    for (struct ksmb_conn** p = &s->conns; *p != NULL; p = &(*p)->next) {
        if (*p == c) {
            *p = c->next;
            break;
        }
    }
    c->next = NULL;
}

/* Drops a connection: no new call uses it, and it is closed once the calls on it have ended. */
static void drop_conn(struct ksmb_session* s, struct ksmb_conn* c) {
    unlink_conn(s, c);
    c->dead = true;
    if (c->users == 0)
        talloc_free(c); /* closes the pipes and their SMB connections */
}

static void release_conn(struct ksmb_session* s, struct ksmb_conn* c) {
    if (--c->users == 0 && c->dead) {
        unlink_conn(s, c);
        talloc_free(c);
    }
}

static int conn_settled(void* arg) {
    struct ksmb_conn* c = arg;
    return c->ready || c->dead;
}

/* A host name or address goes into a binding string, where brackets, colons or commas would
 * add transport options: only the characters of names and IPv4 addresses pass. */
static bool valid_host(const char* host) {
    if (*host == '\0')
        return false;
    for (const char* p = host; *p != '\0'; ++p) {
        const char ch = *p;
        if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
              ch == '-' || ch == '.' || ch == '_'))
            return false;
    }
    return true;
}

/* Whether a Kerberos logon still has a ticket to connect with (a password logon always has its
 * password). Tickets expire during a session, and Samba counts one that has only minutes left as
 * expired; a connection attempt without a usable one fails with a status that does not say so. */
static bool tickets_usable(struct ksmb_session* s) {
    if (cli_credentials_get_kerberos_state(s->creds) != CRED_USE_KERBEROS_REQUIRED)
        return true;
    struct ccache_container* ccc = NULL;
    const char* error = NULL;
    return cli_credentials_get_ccache(s->creds, s->ev, s->lp, &ccc, &error) == 0;
}

/* A connection to `host` for one call, made on first use: the least busy of the host's, or a new
 * one while the host has fewer than the session's pool. The call ends with finish(). */
static NTSTATUS get_conn(struct ksmb_session* s, const char* host, struct ksmb_conn** out) {
    *out = NULL;
    if (s->creds == NULL)
        return NT_STATUS_LOGON_FAILURE; /* never an anonymous session */
    if (!valid_host(host))
        return NT_STATUS_INVALID_COMPUTER_NAME;
    for (;;) {
        struct ksmb_conn *best = NULL, *connecting = NULL;
        int count = 0;
        for (struct ksmb_conn* c = s->conns; c != NULL; c = c->next) {
            if (c->dead || strcasecmp(c->host, host) != 0)
                continue;
            ++count;
            if (!c->ready)
                connecting = c;
            else if (best == NULL || c->users < best->users)
                best = c;
        }
        if (best != NULL && (best->users == 0 || count >= s->pool)) {
            best->users++;
            *out = best;
            return NT_STATUS_OK;
        }
        if (count >= s->pool && connecting != NULL && rt_wait != NULL) {
            /* Another call is connecting to the host: its connection is shared. */
            connecting->users++;
            int how = rt_wait(connecting->ev, conn_settled, connecting);
            NTSTATUS st = connecting->connect_status;
            bool dead = connecting->dead;
            release_conn(s, connecting);
            if (how != KSMB_WAIT_DONE)
                return wait_failure(how);
            if (dead)
                return NT_STATUS_IS_OK(st) ? NT_STATUS_CONNECTION_DISCONNECTED : st;
            continue;
        }
        break;
    }
    if (!tickets_usable(s))
        return NT_STATUS_NO_SUCH_LOGON_SESSION;
    struct ksmb_conn* c = talloc_zero(s, struct ksmb_conn);
    if (c == NULL || (c->host = talloc_strdup(c, host)) == NULL) {
        talloc_free(c);
        return NT_STATUS_NO_MEMORY;
    }
    c->ev = conn_ev(s);
    c->users = 1;
    c->next = s->conns;
    s->conns = c;
    NTSTATUS st = open_samr(s, c);
    if (!NT_STATUS_IS_OK(st)) {
        c->connect_status = st;
        c->dead = true;
        release_conn(s, c);
        return st;
    }
    c->ready = true;
    *out = c;
    return NT_STATUS_OK;
}

int ksmb_connected(ksmb_session* s, const char* host) {
    for (struct ksmb_conn* c = s->conns; c != NULL; c = c->next)
        if (!c->dead && c->ready && strcasecmp(c->host, host) == 0)
            return 1;
    return 0;
}

void ksmb_set_pool(ksmb_session* s, int connections) {
    s->pool = connections < 1 ? 1 : connections;
}

/* Ends a call on `c` (NULL when it got none). A failed transport or a wait cut short leaves a
 * connection that cannot be used again. */
static uint32_t finish(struct ksmb_session* s, struct ksmb_conn* c, NTSTATUS st) {
    if (c != NULL) {
        if (is_unreachable(st) || c->dead)
            c->dead = true;
        release_conn(s, c);
    }
    if (NT_STATUS_EQUAL(st, NT_STATUS_IO_TIMEOUT))
        return ST_TIMEOUT;
    return platform_status(st);
}

static NTSTATUS lookup_name(struct ksmb_conn* c, TALLOC_CTX* mem, struct policy_handle* domain,
                            const char* name, uint32_t* rid, uint32_t* type) {
    struct lsa_String names[1] = {{0}};
    struct samr_Ids rids = {0}, types = {0};
    struct samr_LookupNames r = {0};
    names[0].string = name;
    r.in.domain_handle = domain;
    r.in.num_names = 1;
    r.in.names = names;
    r.out.rids = &rids;
    r.out.types = &types;
    CALL(samr_call(c, NDR_SAMR_LOOKUPNAMES, mem, &r), r);
    if (rids.count != 1 || types.count != 1 || rids.ids == NULL || types.ids == NULL)
        return NT_STATUS_NONE_MAPPED;
    *rid = rids.ids[0];
    *type = types.ids[0];
    return NT_STATUS_OK;
}

/* Names the relative ids of one domain, in their order; unnamed ones are left out. */
static NTSTATUS lookup_rids(struct ksmb_conn* c, TALLOC_CTX* mem, struct policy_handle* domain,
                            const uint32_t* ids, uint32_t count, ksmb_entry_fn fn, void* ctx) {
    for (uint32_t start = 0; start < count; start += LOOKUP_CHUNK) {
        uint32_t n = count - start < LOOKUP_CHUNK ? count - start : LOOKUP_CHUNK;
        struct lsa_Strings names = {0};
        struct samr_Ids types = {0};
        struct samr_LookupRids r = {0};
        r.in.domain_handle = domain;
        r.in.num_rids = n;
        r.in.rids = (uint32_t*)(ids + start);
        r.out.names = &names;
        r.out.types = &types;
        NTSTATUS st = samr_call(c, NDR_SAMR_LOOKUPRIDS, mem, &r);
        if (!NT_STATUS_IS_OK(st))
            return st;
        if (NT_STATUS_EQUAL(r.out.result, NT_STATUS_NONE_MAPPED))
            continue; /* deleted accounts */
        if (!NT_STATUS_IS_OK(r.out.result) && !NT_STATUS_EQUAL(r.out.result, STATUS_SOME_UNMAPPED))
            return r.out.result;
        if (!LIST_OK(names.count, names.names) || !LIST_OK(types.count, types.ids))
            return NT_STATUS_INVALID_NETWORK_RESPONSE;
        for (uint32_t i = 0; i < names.count && i < n; ++i) {
            const char* name = names.names[i].string;
            if (name != NULL && *name != '\0')
                fn(ctx, name, ids[start + i], i < types.count ? types.ids[i] : 0);
        }
    }
    return NT_STATUS_OK;
}

static NTSTATUS enum_sam(struct ksmb_conn* c, TALLOC_CTX* mem, struct policy_handle* domain,
                         uint32_t opnum, ksmb_entry_fn fn, void* ctx) {
    uint32_t resume = 0;
    for (;;) {
        uint32_t count = 0;
        struct samr_SamArray* sam = NULL;
        NTSTATUS result;
        if (opnum == NDR_SAMR_ENUMDOMAINGROUPS) {
            struct samr_EnumDomainGroups r = {0};
            r.in.domain_handle = domain;
            r.in.max_size = 0xFFFF;
            r.in.resume_handle = &resume;
            r.out.resume_handle = &resume;
            r.out.sam = &sam;
            r.out.num_entries = &count;
            NTSTATUS st = samr_call(c, opnum, mem, &r);
            if (!NT_STATUS_IS_OK(st))
                return st;
            result = r.out.result;
        } else {
            struct samr_EnumDomainAliases r = {0};
            r.in.domain_handle = domain;
            r.in.max_size = 0xFFFF;
            r.in.resume_handle = &resume;
            r.out.resume_handle = &resume;
            r.out.sam = &sam;
            r.out.num_entries = &count;
            NTSTATUS st = samr_call(c, opnum, mem, &r);
            if (!NT_STATUS_IS_OK(st))
                return st;
            result = r.out.result;
        }
        if (!NT_STATUS_IS_OK(result) && !NT_STATUS_EQUAL(result, STATUS_MORE_ENTRIES))
            return result;
        if (sam != NULL && !LIST_OK(sam->count, sam->entries))
            return NT_STATUS_INVALID_NETWORK_RESPONSE;
        for (uint32_t i = 0; sam != NULL && i < sam->count; ++i)
            if (sam->entries[i].name.string != NULL)
                fn(ctx, sam->entries[i].name.string, sam->entries[i].idx, 0);
        if (!NT_STATUS_EQUAL(result, STATUS_MORE_ENTRIES) || count == 0)
            return NT_STATUS_OK;
    }
}

/* A call's use of a user handle: the connection's kept one while no other call uses it, else one
 * of the call's own, closed when the call ends. */
struct user_use {
    bool slot, own;
    struct policy_handle h;
    struct policy_handle* handle;
};

static NTSTATUS open_user(struct ksmb_conn* c, struct user_use* u, uint32_t rid) {
    if (!u->slot && !u->own && !c->user_busy) {
        c->user_busy = true;
        u->slot = true;
    }
    if (u->slot) {
        u->handle = &c->user_h;
        if (c->user_open && c->user_rid == rid)
            return NT_STATUS_OK;
        if (c->user_open) {
            c->user_open = false;
            NTSTATUS st = close_handle(c, &c->user_h);
            if (is_unreachable(st))
                return st;
        }
    } else if (u->own) {
        u->own = false;
        NTSTATUS st = close_handle(c, &u->h);
        if (is_unreachable(st))
            return st;
    }
    struct samr_OpenUser r = {0};
    r.in.domain_handle = &c->domain_h;
    r.in.access_mask = SEC_FLAG_MAXIMUM_ALLOWED;
    r.in.rid = rid;
    r.out.user_handle = u->slot ? &c->user_h : &u->h;
    CALL(samr_call(c, NDR_SAMR_OPENUSER, c, &r), r);
    if (u->slot) {
        c->user_open = true;
        c->user_rid = rid;
    } else {
        u->own = true;
        u->handle = &u->h;
    }
    return NT_STATUS_OK;
}

static void end_user_use(struct ksmb_conn* c, struct user_use* u) {
    if (c == NULL)
        return;
    if (u->slot)
        c->user_busy = false;
    if (u->own && !c->dead)
        close_handle(c, &u->h);
    u->slot = u->own = false;
}

/* The relative id of user `name`: the hint when it is one, else by lookup. */
static NTSTATUS user_rid(struct ksmb_conn* c, TALLOC_CTX* mem, const char* name, uint32_t hint,
                         uint32_t* rid) {
    if (hint != 0) {
        *rid = hint;
        return NT_STATUS_OK;
    }
    uint32_t type = 0;
    NTSTATUS st = lookup_name(c, mem, &c->domain_h, name, rid, &type);
    if (NT_STATUS_EQUAL(st, NT_STATUS_NONE_MAPPED) ||
        (NT_STATUS_IS_OK(st) && type != SID_NAME_USER))
        return NT_STATUS_NO_SUCH_USER;
    return st;
}

static NTSTATUS query_user(struct ksmb_conn* c, TALLOC_CTX* mem, struct user_use* uu, uint32_t rid,
                           struct samr_UserInfo21** info) {
    NTSTATUS st = open_user(c, uu, rid);
    if (!NT_STATUS_IS_OK(st))
        return st;
    union samr_UserInfo* u = NULL;
    struct samr_QueryUserInfo r = {0};
    r.in.user_handle = uu->handle;
    r.in.level = 21;
    r.out.info = &u;
    CALL(samr_call(c, NDR_SAMR_QUERYUSERINFO, mem, &r), r);
    if (u == NULL)
        return NT_STATUS_INVALID_NETWORK_RESPONSE;
    *info = &u->info21;
    return NT_STATUS_OK;
}

static const char* text(const struct lsa_String* s) {
    return s->string != NULL ? s->string : "";
}

/* -------------------------------------------------------------------------------- session --- */

ksmb_session* ksmb_session_new(void) {
    ksmb_session* s = talloc_zero(NULL, ksmb_session);
    if (s == NULL)
        return NULL;
    s->ev = samba_tevent_context_init(s);
    s->lp = loadparm_init(s);
    /* A missing smb.conf is the same as an empty one for this library. */
    if (s->ev == NULL || s->lp == NULL || !lpcfg_load_default(s->lp)) {
        talloc_free(s);
        return NULL;
    }
    /* Errors come back as statuses; the library must not write on the user's terminal. */
    lpcfg_set_cmdline(s->lp, "log level", "0");
    dcerpc_init();
    s->pool = 1;
    return s;
}

static void wipe_password(ksmb_session* s) {
    if (s->creds == NULL)
        return;
    const char* password = cli_credentials_get_password(s->creds);
    if (password != NULL)
        explicit_bzero((char*)password, strlen(password));
}

void ksmb_session_free(ksmb_session* s) {
    if (s == NULL)
        return;
    while (s->conns != NULL)
        drop_conn(s, s->conns);
    wipe_password(s);
    talloc_free(s);
}

static uint32_t new_creds(ksmb_session* s) {
    wipe_password(s);
    while (s->conns != NULL)
        drop_conn(s, s->conns);
    TALLOC_FREE(s->creds);
    s->creds = cli_credentials_init(s);
    if (s->creds == NULL)
        return ST_NOT_ENOUGH_MEMORY;
    cli_credentials_set_conf(s->creds, s->lp);
    return ST_OK;
}

uint32_t ksmb_logon_password(ksmb_session* s, const char* domain, const char* user,
                             const char* password) {
    if (user == NULL || *user == '\0' || password == NULL)
        return ST_LOGON_FAILURE;
    uint32_t st = new_creds(s);
    if (st != ST_OK)
        return st;
    if (domain != NULL && *domain != '\0')
        cli_credentials_set_domain(s->creds, domain, CRED_SPECIFIED);
    cli_credentials_set_username(s->creds, user, CRED_SPECIFIED);
    cli_credentials_set_password(s->creds, password, CRED_SPECIFIED);
    cli_credentials_set_kerberos_state(s->creds, CRED_USE_KERBEROS_DISABLED, CRED_SPECIFIED);
    return ST_OK;
}

uint32_t ksmb_logon_ticket_cache(ksmb_session* s, const char* ccache, char* reason,
                                 uint32_t reason_size) {
    if (reason_size > 0)
        reason[0] = '\0';
    uint32_t st = new_creds(s);
    if (st != ST_OK)
        return st;
    const char* error = NULL;
    int rc = cli_credentials_set_ccache(s->creds, s->lp, ccache, CRED_SPECIFIED, &error);
    if (rc != 0) {
        if (reason_size > 0)
            snprintf(reason, reason_size, "%s",
                     error != NULL ? error : "the ticket cache cannot be read");
        TALLOC_FREE(s->creds);
        return ST_NO_SUCH_LOGON_SESSION;
    }
    /* A cache that cannot be read or holds no ticket names nobody; it would fail only later, at
     * the first connection, with a status that does not say why. */
    char* principal = cli_credentials_get_principal(s->creds, s);
    const bool named = principal != NULL && *principal != '\0';
    talloc_free(principal);
    if (!named) {
        if (reason_size > 0)
            snprintf(reason, reason_size, "it holds no Kerberos ticket");
        TALLOC_FREE(s->creds);
        return ST_NO_SUCH_LOGON_SESSION;
    }
    cli_credentials_set_kerberos_state(s->creds, CRED_USE_KERBEROS_REQUIRED, CRED_SPECIFIED);
    if (!tickets_usable(s)) {
        if (reason_size > 0)
            snprintf(reason, reason_size, "its Kerberos ticket has expired or expires in minutes");
        TALLOC_FREE(s->creds);
        return ST_NO_SUCH_LOGON_SESSION;
    }
    return ST_OK;
}

/* ------------------------------------------------------------------------------ the calls --- */

uint32_t ksmb_enum_groups(ksmb_session* s, const char* host, ksmb_entry_fn fn, void* ctx) {
    struct ksmb_conn* c = NULL;
    NTSTATUS st = get_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        st = enum_sam(c, tmp, &c->domain_h, NDR_SAMR_ENUMDOMAINGROUPS, fn, ctx);
        talloc_free(tmp);
    }
    return finish(s, c, st);
}

uint32_t ksmb_enum_aliases(ksmb_session* s, const char* host, ksmb_entry_fn fn, void* ctx) {
    struct ksmb_conn* c = NULL;
    NTSTATUS st = get_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        st = enum_sam(c, tmp, &c->builtin_h, NDR_SAMR_ENUMDOMAINALIASES, fn, ctx);
        if (NT_STATUS_IS_OK(st))
            st = enum_sam(c, tmp, &c->domain_h, NDR_SAMR_ENUMDOMAINALIASES, fn, ctx);
        talloc_free(tmp);
    }
    return finish(s, c, st);
}

static NTSTATUS group_members(struct ksmb_conn* c, TALLOC_CTX* tmp, const char* group,
                              ksmb_entry_fn fn, void* ctx) {
    uint32_t rid = 0, type = 0;
    NTSTATUS st = lookup_name(c, tmp, &c->domain_h, group, &rid, &type);
    if (NT_STATUS_EQUAL(st, NT_STATUS_NONE_MAPPED) ||
        (NT_STATUS_IS_OK(st) && type != SID_NAME_DOM_GRP))
        return NT_STATUS_NO_SUCH_GROUP;
    if (!NT_STATUS_IS_OK(st))
        return st;
    struct policy_handle gh;
    struct samr_OpenGroup og = {0};
    og.in.domain_handle = &c->domain_h;
    og.in.access_mask = SEC_FLAG_MAXIMUM_ALLOWED;
    og.in.rid = rid;
    og.out.group_handle = &gh;
    CALL(samr_call(c, NDR_SAMR_OPENGROUP, tmp, &og), og);
    struct samr_RidAttrArray* rids = NULL;
    struct samr_QueryGroupMember qm = {0};
    qm.in.group_handle = &gh;
    qm.out.rids = &rids;
    st = samr_call(c, NDR_SAMR_QUERYGROUPMEMBER, tmp, &qm);
    if (NT_STATUS_IS_OK(st))
        st = qm.out.result;
    NTSTATUS cst = close_handle(c, &gh);
    if (NT_STATUS_IS_OK(st) && is_unreachable(cst))
        st = cst;
    if (NT_STATUS_IS_OK(st) && rids != NULL && !LIST_OK(rids->count, rids->rids))
        st = NT_STATUS_INVALID_NETWORK_RESPONSE;
    if (NT_STATUS_IS_OK(st) && rids != NULL && rids->count > 0)
        st = lookup_rids(c, tmp, &c->domain_h, rids->rids, rids->count, fn, ctx);
    return st;
}

uint32_t ksmb_group_members(ksmb_session* s, const char* host, const char* group, ksmb_entry_fn fn,
                            void* ctx) {
    struct ksmb_conn* c = NULL;
    NTSTATUS st = get_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        st = group_members(c, tmp, group, fn, ctx);
        talloc_free(tmp);
    }
    uint32_t result = finish(s, c, st);
    return NT_STATUS_EQUAL(st, NT_STATUS_NO_SUCH_GROUP) ? ST_GROUP_NOT_FOUND : result;
}

static NTSTATUS alias_members(struct ksmb_conn* c, TALLOC_CTX* tmp, const char* alias,
                              ksmb_entry_fn fn, void* ctx) {
    uint32_t rid = 0, type = 0;
    struct policy_handle* domain = &c->builtin_h;
    NTSTATUS st = lookup_name(c, tmp, domain, alias, &rid, &type);
    if (NT_STATUS_EQUAL(st, NT_STATUS_NONE_MAPPED)) {
        domain = &c->domain_h;
        st = lookup_name(c, tmp, domain, alias, &rid, &type);
    }
    if (NT_STATUS_EQUAL(st, NT_STATUS_NONE_MAPPED) ||
        (NT_STATUS_IS_OK(st) && type != SID_NAME_ALIAS))
        return NT_STATUS_NO_SUCH_ALIAS;
    if (!NT_STATUS_IS_OK(st))
        return st;
    struct policy_handle ah;
    struct samr_OpenAlias oa = {0};
    oa.in.domain_handle = domain;
    oa.in.access_mask = SEC_FLAG_MAXIMUM_ALLOWED;
    oa.in.rid = rid;
    oa.out.alias_handle = &ah;
    CALL(samr_call(c, NDR_SAMR_OPENALIAS, tmp, &oa), oa);
    struct lsa_SidArray sids = {0};
    struct samr_GetMembersInAlias gm = {0};
    gm.in.alias_handle = &ah;
    gm.out.sids = &sids;
    st = samr_call(c, NDR_SAMR_GETMEMBERSINALIAS, tmp, &gm);
    if (NT_STATUS_IS_OK(st))
        st = gm.out.result;
    NTSTATUS cst = close_handle(c, &ah);
    if (NT_STATUS_IS_OK(st) && is_unreachable(cst))
        st = cst;
    if (NT_STATUS_IS_OK(st) && !LIST_OK(sids.num_sids, sids.sids))
        st = NT_STATUS_INVALID_NETWORK_RESPONSE;
    for (uint32_t i = 0; NT_STATUS_IS_OK(st) && i < sids.num_sids; ++i) {
        if (sids.sids[i].sid == NULL)
            continue;
        char* t = sid_text(tmp, sids.sids[i].sid);
        if (t == NULL)
            return NT_STATUS_NO_MEMORY;
        fn(ctx, t, 0, 0);
    }
    return st;
}

uint32_t ksmb_alias_members(ksmb_session* s, const char* host, const char* alias, ksmb_entry_fn fn,
                            void* ctx) {
    struct ksmb_conn* c = NULL;
    NTSTATUS st = get_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        st = alias_members(c, tmp, alias, fn, ctx);
        talloc_free(tmp);
    }
    uint32_t result = finish(s, c, st);
    return NT_STATUS_EQUAL(st, NT_STATUS_NO_SUCH_ALIAS) ? ST_NO_SUCH_ALIAS : result;
}

/* The account record of `user`; with a hint whose account turns out to have another name (it was
 * renamed since the hint was taken), looks the name up after all. */
static NTSTATUS user_info21(struct ksmb_conn* c, TALLOC_CTX* tmp, struct user_use* uu,
                            const char* user, uint32_t hint, struct samr_UserInfo21** info) {
    uint32_t rid = 0;
    NTSTATUS st = user_rid(c, tmp, user, hint, &rid);
    if (NT_STATUS_IS_OK(st))
        st = query_user(c, tmp, uu, rid, info);
    if (hint != 0 &&
        (NT_STATUS_EQUAL(st, NT_STATUS_NO_SUCH_USER) ||
         (NT_STATUS_IS_OK(st) && strcasecmp(text(&(*info)->account_name), user) != 0))) {
        st = user_rid(c, tmp, user, 0, &rid);
        if (NT_STATUS_IS_OK(st))
            st = query_user(c, tmp, uu, rid, info);
    }
    return st;
}

uint32_t ksmb_user_info(ksmb_session* s, const char* host, const char* user, uint32_t rid_hint,
                        ksmb_user_fn fn, void* ctx) {
    struct ksmb_conn* c = NULL;
    NTSTATUS st = get_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        struct samr_UserInfo21* i = NULL;
        struct user_use uu = {0};
        st = user_info21(c, tmp, &uu, user, rid_hint, &i);
        if (NT_STATUS_IS_OK(st)) {
            ksmb_user u = {0};
            u.account_name = text(&i->account_name);
            u.full_name = text(&i->full_name);
            u.home_directory = text(&i->home_directory);
            u.home_drive = text(&i->home_drive);
            u.logon_script = text(&i->logon_script);
            u.profile_path = text(&i->profile_path);
            u.description = text(&i->description);
            u.comment = text(&i->comment);
            u.last_logon = i->last_logon;
            u.last_logoff = i->last_logoff;
            u.last_password_change = i->last_password_change;
            u.acct_expiry = i->acct_expiry;
            u.rid = i->rid;
            u.primary_gid = i->primary_gid;
            u.acct_flags = i->acct_flags;
            u.bad_password_count = i->bad_password_count;
            u.logon_count = i->logon_count;
            u.password_expired = i->password_expired;
            fn(ctx, &u);
        }
        end_user_use(c, &uu);
        talloc_free(tmp);
    }
    uint32_t result = finish(s, c, st);
    return NT_STATUS_EQUAL(st, NT_STATUS_NO_SUCH_USER) ? ST_USER_NOT_FOUND : result;
}

static NTSTATUS groups_of_user(struct ksmb_conn* c, TALLOC_CTX* tmp, struct user_use* uu,
                               const char* user, uint32_t hint, uint32_t* rid,
                               struct samr_RidWithAttributeArray** groups) {
    NTSTATUS st = user_rid(c, tmp, user, hint, rid);
    if (NT_STATUS_IS_OK(st))
        st = open_user(c, uu, *rid);
    if (!NT_STATUS_IS_OK(st))
        return st;
    struct samr_GetGroupsForUser r = {0};
    r.in.user_handle = uu->handle;
    r.out.rids = groups;
    CALL(samr_call(c, NDR_SAMR_GETGROUPSFORUSER, tmp, &r), r);
    if (*groups != NULL && !LIST_OK((*groups)->count, (*groups)->rids))
        return NT_STATUS_INVALID_NETWORK_RESPONSE;
    return NT_STATUS_OK;
}

uint32_t ksmb_user_groups(ksmb_session* s, const char* host, const char* user, uint32_t rid_hint,
                          ksmb_entry_fn fn, void* ctx) {
    struct ksmb_conn* c = NULL;
    NTSTATUS st = get_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        uint32_t rid = 0;
        struct samr_RidWithAttributeArray* groups = NULL;
        struct user_use uu = {0};
        st = groups_of_user(c, tmp, &uu, user, rid_hint, &rid, &groups);
        end_user_use(c, &uu);
        if (NT_STATUS_IS_OK(st) && groups != NULL && groups->count > 0) {
            uint32_t* ids = talloc_array(tmp, uint32_t, groups->count);
            if (ids == NULL)
                st = NT_STATUS_NO_MEMORY;
            for (uint32_t i = 0; ids != NULL && i < groups->count; ++i)
                ids[i] = groups->rids[i].rid;
            if (ids != NULL)
                st = lookup_rids(c, tmp, &c->domain_h, ids, groups->count, fn, ctx);
        }
        talloc_free(tmp);
    }
    uint32_t result = finish(s, c, st);
    return NT_STATUS_EQUAL(st, NT_STATUS_NO_SUCH_USER) ? ST_USER_NOT_FOUND : result;
}

static NTSTATUS aliases_in(struct ksmb_conn* c, TALLOC_CTX* tmp, struct policy_handle* domain,
                           struct lsa_SidArray* sids, ksmb_entry_fn fn, void* ctx) {
    struct samr_Ids rids = {0};
    struct samr_GetAliasMembership r = {0};
    r.in.domain_handle = domain;
    r.in.sids = sids;
    r.out.rids = &rids;
    CALL(samr_call(c, NDR_SAMR_GETALIASMEMBERSHIP, tmp, &r), r);
    if (rids.count == 0)
        return NT_STATUS_OK;
    if (rids.ids == NULL)
        return NT_STATUS_INVALID_NETWORK_RESPONSE;
    return lookup_rids(c, tmp, domain, rids.ids, rids.count, fn, ctx);
}

uint32_t ksmb_user_aliases(ksmb_session* s, const char* host, const char* user, uint32_t rid_hint,
                           int indirect, ksmb_entry_fn fn, void* ctx) {
    struct ksmb_conn* c = NULL;
    NTSTATUS st = get_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        uint32_t rid = 0;
        struct samr_RidWithAttributeArray* groups = NULL;
        struct user_use uu = {0};
        if (indirect) {
            st = groups_of_user(c, tmp, &uu, user, rid_hint, &rid, &groups);
            end_user_use(c, &uu);
        } else {
            st = user_rid(c, tmp, user, rid_hint, &rid);
        }
        /* The user's SID and its groups' SIDs, as many as one request may carry. */
        uint32_t n = 1 + (groups != NULL ? groups->count : 0);
        if (NT_STATUS_IS_OK(st) && (n == 0 || n > 20480))
            st = NT_STATUS_INVALID_NETWORK_RESPONSE;
        struct lsa_SidPtr* ptrs = talloc_zero_array(tmp, struct lsa_SidPtr, n);
        struct dom_sid* sids = talloc_zero_array(tmp, struct dom_sid, n);
        if (ptrs == NULL || sids == NULL)
            st = NT_STATUS_NO_MEMORY;
        if (NT_STATUS_IS_OK(st)) {
            sids[0] = sid_with_rid(&c->domain_sid, rid);
            for (uint32_t i = 1; i < n; ++i)
                sids[i] = sid_with_rid(&c->domain_sid, groups->rids[i - 1].rid);
            for (uint32_t i = 0; i < n; ++i)
                ptrs[i].sid = &sids[i];
            struct lsa_SidArray array = {.num_sids = n, .sids = ptrs};
            st = aliases_in(c, tmp, &c->domain_h, &array, fn, ctx);
            if (NT_STATUS_IS_OK(st))
                st = aliases_in(c, tmp, &c->builtin_h, &array, fn, ctx);
        }
        talloc_free(tmp);
    }
    uint32_t result = finish(s, c, st);
    return NT_STATUS_EQUAL(st, NT_STATUS_NO_SUCH_USER) ? ST_USER_NOT_FOUND : result;
}

static NTSTATUS open_lsa(struct ksmb_session* s, struct ksmb_conn* c) {
    if (c->lsa != NULL)
        return NT_STATUS_OK;
    TALLOC_CTX* tmp = talloc_new(c);
    NTSTATUS st = pipe_connect(s, c, &c->lsa, &ndr_table_lsarpc);
    if (NT_STATUS_IS_OK(st)) {
        struct lsa_ObjectAttribute attr = {0};
        struct lsa_OpenPolicy2 r = {0};
        r.in.system_name = talloc_asprintf(tmp, "\\\\%s", c->host);
        r.in.attr = &attr;
        r.in.access_mask = SEC_FLAG_MAXIMUM_ALLOWED;
        r.out.handle = &c->lsa_h;
        st = lsa_call(c, "lsa_OpenPolicy2", tmp, &r);
        if (NT_STATUS_IS_OK(st))
            st = r.out.result;
    }
    if (!NT_STATUS_IS_OK(st))
        TALLOC_FREE(c->lsa);
    talloc_free(tmp);
    return st;
}

uint32_t ksmb_lookup_sid(ksmb_session* s, const char* host, const char* sid_string,
                         ksmb_entry_fn fn, void* ctx, char* domain, uint32_t domain_size) {
    if (domain_size > 0)
        domain[0] = '\0';
    struct dom_sid sid;
    if (!parse_sid(sid_string, &sid))
        return ST_INVALID_PARAMETER;
    struct ksmb_conn* c = NULL;
    NTSTATUS st = get_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st))
        st = open_lsa(s, c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        struct lsa_SidPtr ptr = {.sid = &sid};
        struct lsa_SidArray sids = {.num_sids = 1, .sids = &ptr};
        struct lsa_TransNameArray2 names = {0};
        struct lsa_RefDomainList* domains = NULL;
        uint32_t count = 0;
        struct lsa_LookupSids2 r = {0};
        r.in.handle = &c->lsa_h;
        r.in.sids = &sids;
        r.in.level = LSA_LOOKUP_NAMES_ALL;
        r.in.lookup_options = 0;
        r.in.client_revision = LSA_CLIENT_REVISION_2;
        r.in.names = &names;
        r.in.count = &count;
        r.out.domains = &domains;
        r.out.names = &names;
        r.out.count = &count;
        st = lsa_call(c, "lsa_LookupSids2", tmp, &r);
        if (NT_STATUS_IS_OK(st)) {
            st = r.out.result;
            /* A SID the server cannot name is an answer, not a failure. */
            if (NT_STATUS_EQUAL(st, NT_STATUS_NONE_MAPPED) ||
                NT_STATUS_EQUAL(st, STATUS_SOME_UNMAPPED))
                st = NT_STATUS_OK;
        }
        if (NT_STATUS_IS_OK(st)) {
            const char* name = NULL;
            uint32_t type = 8; /* SID_NAME_UNKNOWN */
            if (names.count == 1 && names.names != NULL) {
                const struct lsa_TranslatedName2* n = &names.names[0];
                type = (uint32_t)n->sid_type;
                if (type != 8 && type != 7) /* unknown, invalid */
                    name = n->name.string;
                if (domains != NULL && domains->domains != NULL && n->sid_index < domains->count &&
                    domains->domains[n->sid_index].name.string && domain_size > 0)
                    snprintf(domain, domain_size, "%s", domains->domains[n->sid_index].name.string);
            }
            fn(ctx, name, 0, type);
        }
        talloc_free(tmp);
    }
    return finish(s, c, st);
}

/* ---------------------------------------------------------------------------- directory --- */

/* Accounts asked for per LDAP page; Windows controllers answer at most 1000 at a time. */
#define LDAP_PAGE 1000

static void ldap_quiet(void* context, enum ldb_debug_level level, const char* fmt, va_list ap) {
    (void)context;
    (void)level;
    (void)fmt;
    (void)ap;
}

/* The Samba status of a failed LDAP operation: the client names the transport's status in its
 * error text; a refused bind is a refused logon. */
static NTSTATUS ldap_status(struct ldb_context* ldb, int ret) {
    if (ret == LDB_ERR_INVALID_CREDENTIALS)
        return NT_STATUS_LOGON_FAILURE;
    if (ret == LDB_ERR_INSUFFICIENT_ACCESS_RIGHTS || ret == LDB_ERR_STRONG_AUTH_REQUIRED ||
        ret == LDB_ERR_INAPPROPRIATE_AUTHENTICATION || ret == LDB_ERR_CONFIDENTIALITY_REQUIRED)
        return NT_STATUS_ACCESS_DENIED;
    const char* text = ldb != NULL ? ldb_errstring(ldb) : NULL;
    const char* nt = text != NULL ? strstr(text, "NT_STATUS_") : NULL;
    if (nt != NULL) {
        char name[96];
        size_t n = 0;
        while (n + 1 < sizeof name &&
               ((nt[n] >= 'A' && nt[n] <= 'Z') || (nt[n] >= '0' && nt[n] <= '9') || nt[n] == '_')) {
            name[n] = nt[n];
            ++n;
        }
        name[n] = '\0';
        NTSTATUS st = nt_status_string_to_code(name);
        if (!NT_STATUS_IS_OK(st) && !NT_STATUS_EQUAL(st, NT_STATUS_UNSUCCESSFUL))
            return st;
    }
    return NT_STATUS_UNEXPECTED_NETWORK_ERROR;
}

static NTSTATUS open_ldap(struct ksmb_session* s, struct ksmb_conn* c) {
    if (c->ldb != NULL || c->no_ldap)
        return NT_STATUS_OK;
    TALLOC_CTX* tmp = talloc_new(c);
    struct ldb_context* ldb = ldb_init(c, s->ev);
    char* url = talloc_asprintf(tmp, "ldap://%s", c->host);
    if (ldb == NULL || url == NULL) {
        talloc_free(tmp);
        talloc_free(ldb);
        return NT_STATUS_NO_MEMORY;
    }
    ldb_set_debug(ldb, ldap_quiet, NULL);
    /* The same logon as the session's named pipes. */
    ldb_set_opaque(ldb, "credentials", s->creds);
    ldb_set_opaque(ldb, "loadparm", s->lp);
    NTSTATUS st = NT_STATUS_OK;
    int ret = ldb_connect(ldb, url, 0, NULL);
    if (ret != LDB_SUCCESS) {
        st = ldap_status(ldb, ret);
        if (NT_STATUS_EQUAL(st, NT_STATUS_CONNECTION_REFUSED)) {
            c->no_ldap = true;
            st = NT_STATUS_OK;
        }
    } else {
        static const char* const attrs[] = {"defaultNamingContext", NULL};
        struct ldb_result* res = NULL;
        ret = ldb_search(ldb, tmp, &res, ldb_dn_new(tmp, ldb, ""), LDB_SCOPE_BASE, attrs, NULL);
        const char* nc =
            ret == LDB_SUCCESS && res->count == 1
                ? ldb_msg_find_attr_as_string(res->msgs[0], "defaultNamingContext", NULL)
                : NULL;
        if (ret != LDB_SUCCESS)
            st = ldap_status(ldb, ret);
        else if (nc == NULL || (c->naming_context = ldb_dn_new(ldb, ldb, nc)) == NULL)
            st = NT_STATUS_INVALID_NETWORK_RESPONSE;
    }
    if (NT_STATUS_IS_OK(st) && !c->no_ldap)
        c->ldb = ldb;
    else
        talloc_free(ldb);
    talloc_free(tmp);
    return st;
}

/* The relative id of an objectSid in the account domain of `c`, or 0. */
static uint32_t domain_rid_of(const struct ksmb_conn* c, const struct ldb_val* v) {
    const struct dom_sid* d = &c->domain_sid;
    if (v == NULL || v->length != 8 + 4 * ((size_t)d->num_auths + 1) ||
        v->data[0] != d->sid_rev_num || v->data[1] != d->num_auths + 1 ||
        memcmp(v->data + 2, d->id_auth, 6) != 0)
        return 0;
    uint32_t sub[16];
    for (int i = 0; i <= d->num_auths; ++i) {
        const uint8_t* p = v->data + 8 + 4 * i;
        sub[i] = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    }
    if (memcmp(sub, d->sub_auths, sizeof(uint32_t) * d->num_auths) != 0)
        return 0;
    return sub[d->num_auths];
}

static NTSTATUS primary_members(struct ksmb_session* s, struct ksmb_conn* c, TALLOC_CTX* tmp,
                                const char* group, ksmb_entry_fn fn, void* ctx) {
    uint32_t rid = 0, type = 0;
    NTSTATUS st = lookup_name(c, tmp, &c->domain_h, group, &rid, &type);
    if (NT_STATUS_EQUAL(st, NT_STATUS_NONE_MAPPED) ||
        (NT_STATUS_IS_OK(st) && type != SID_NAME_DOM_GRP))
        return NT_STATUS_NO_SUCH_GROUP;
    if (NT_STATUS_IS_OK(st))
        st = open_ldap(s, c);
    if (!NT_STATUS_IS_OK(st) || c->ldb == NULL)
        return st;
    static const char* const attrs[] = {"sAMAccountName", "objectSid", NULL};
    char* filter = talloc_asprintf(tmp, "(primaryGroupID=%u)", rid);
    if (filter == NULL)
        return NT_STATUS_NO_MEMORY;
    DATA_BLOB cookie = data_blob_null;
    do {
        struct ldb_result* res = talloc_zero(tmp, struct ldb_result);
        struct ldb_paged_control* paged = talloc_zero(tmp, struct ldb_paged_control);
        struct ldb_request* req = NULL;
        if (res == NULL || paged == NULL)
            return NT_STATUS_NO_MEMORY;
        paged->size = LDAP_PAGE;
        paged->cookie = (char*)cookie.data;
        paged->cookie_len = (int)cookie.length;
        int ret = ldb_build_search_req(&req, c->ldb, tmp, c->naming_context, LDB_SCOPE_SUBTREE,
                                       filter, attrs, NULL, res, ldb_search_default_callback, NULL);
        if (ret == LDB_SUCCESS)
            ret = ldb_request_add_control(req, LDB_CONTROL_PAGED_RESULTS_OID, true, paged);
        if (ret == LDB_SUCCESS)
            ret = ldb_request(c->ldb, req);
        if (ret == LDB_SUCCESS)
            ret = ldb_wait(req->handle, LDB_WAIT_ALL);
        if (ret != LDB_SUCCESS) {
            st = ldap_status(c->ldb, ret);
            /* A connection in an unknown state is not used again. */
            TALLOC_FREE(c->ldb);
            return st;
        }
        for (unsigned i = 0; i < res->count; ++i) {
            const char* name = ldb_msg_find_attr_as_string(res->msgs[i], "sAMAccountName", NULL);
            uint32_t member = domain_rid_of(c, ldb_msg_find_ldb_val(res->msgs[i], "objectSid"));
            if (name != NULL && *name != '\0' && member != 0)
                fn(ctx, name, member, SID_NAME_USER);
        }
        cookie = data_blob_null;
        for (unsigned i = 0; res->controls != NULL && res->controls[i] != NULL; ++i) {
            const struct ldb_control* ctl = res->controls[i];
            if (ctl->oid != NULL && strcmp(ctl->oid, LDB_CONTROL_PAGED_RESULTS_OID) == 0 &&
                ctl->data != NULL) {
                const struct ldb_paged_control* next = ctl->data;
                cookie = data_blob_talloc(tmp, next->cookie, (size_t)next->cookie_len);
            }
        }
    } while (cookie.length > 0);
    return NT_STATUS_OK;
}

uint32_t ksmb_group_primary_members(ksmb_session* s, const char* host, const char* group,
                                    ksmb_entry_fn fn, void* ctx) {
    struct ksmb_conn* c = NULL;
    NTSTATUS st = get_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        st = primary_members(s, c, tmp, group, fn, ctx);
        talloc_free(tmp);
    }
    if (NT_STATUS_EQUAL(st, NT_STATUS_NO_SUCH_GROUP))
        return ST_GROUP_NOT_FOUND;
    return finish(s, c, st);
}

/* The members of one group as relative ids, without names. */
static NTSTATUS group_member_rids(struct ksmb_conn* c, TALLOC_CTX* tmp, uint32_t rid,
                                  struct samr_RidAttrArray** rids) {
    struct policy_handle gh;
    struct samr_OpenGroup og = {0};
    og.in.domain_handle = &c->domain_h;
    og.in.access_mask = SEC_FLAG_MAXIMUM_ALLOWED;
    og.in.rid = rid;
    og.out.group_handle = &gh;
    CALL(samr_call(c, NDR_SAMR_OPENGROUP, tmp, &og), og);
    struct samr_QueryGroupMember qm = {0};
    qm.in.group_handle = &gh;
    qm.out.rids = rids;
    NTSTATUS st = samr_call(c, NDR_SAMR_QUERYGROUPMEMBER, tmp, &qm);
    if (NT_STATUS_IS_OK(st))
        st = qm.out.result;
    NTSTATUS cst = close_handle(c, &gh);
    if (NT_STATUS_IS_OK(st) && is_unreachable(cst))
        st = cst;
    if (NT_STATUS_IS_OK(st) && *rids != NULL && !LIST_OK((*rids)->count, (*rids)->rids))
        st = NT_STATUS_INVALID_NETWORK_RESPONSE;
    return st;
}

struct rid_list {
    uint32_t* rids;
    uint32_t count;
};

static void collect_rid(void* ctx, const char* text, uint32_t rid, uint32_t type) {
    (void)text;
    struct rid_list* l = ctx;
    if (type == SID_NAME_USER || type == SID_NAME_DOM_GRP) {
        l->rids[l->count] = rid;
        l->rids[l->count + 1] = type;
        l->count += 2;
    }
}

static NTSTATUS builtin_alias_accounts(struct ksmb_conn* c, TALLOC_CTX* tmp, uint32_t alias_rid,
                                       ksmb_entry_fn fn, void* ctx) {
    struct policy_handle ah;
    struct samr_OpenAlias oa = {0};
    oa.in.domain_handle = &c->builtin_h;
    oa.in.access_mask = SEC_FLAG_MAXIMUM_ALLOWED;
    oa.in.rid = alias_rid;
    oa.out.alias_handle = &ah;
    NTSTATUS st = samr_call(c, NDR_SAMR_OPENALIAS, tmp, &oa);
    if (!NT_STATUS_IS_OK(st))
        return st;
    if (NT_STATUS_EQUAL(oa.out.result, NT_STATUS_NO_SUCH_ALIAS))
        return NT_STATUS_OK; /* a server without this builtin group */
    if (!NT_STATUS_IS_OK(oa.out.result))
        return oa.out.result;
    struct lsa_SidArray sids = {0};
    struct samr_GetMembersInAlias gm = {0};
    gm.in.alias_handle = &ah;
    gm.out.sids = &sids;
    st = samr_call(c, NDR_SAMR_GETMEMBERSINALIAS, tmp, &gm);
    if (NT_STATUS_IS_OK(st))
        st = gm.out.result;
    NTSTATUS cst = close_handle(c, &ah);
    if (NT_STATUS_IS_OK(st) && is_unreachable(cst))
        st = cst;
    if (NT_STATUS_IS_OK(st) && !LIST_OK(sids.num_sids, sids.sids))
        st = NT_STATUS_INVALID_NETWORK_RESPONSE;
    if (!NT_STATUS_IS_OK(st))
        return st;

    /* Members of the account domain, by relative id; others cannot be its accounts. */
    uint32_t* rids = talloc_array(tmp, uint32_t, sids.num_sids + 1);
    uint32_t n = 0;
    if (rids == NULL)
        return NT_STATUS_NO_MEMORY;
    for (uint32_t i = 0; i < sids.num_sids; ++i) {
        const struct dom_sid* m = sids.sids[i].sid;
        if (m == NULL || m->num_auths != c->domain_sid.num_auths + 1)
            continue;
        struct dom_sid prefix = *m;
        prefix.num_auths--;
        if (memcmp(&prefix, &c->domain_sid,
                   offsetof(struct dom_sid, sub_auths) + sizeof(uint32_t) * prefix.num_auths) == 0)
            rids[n++] = m->sub_auths[m->num_auths - 1];
    }
    if (n == 0)
        return NT_STATUS_OK;
    struct rid_list typed = {talloc_array(tmp, uint32_t, 2 * n), 0};
    if (typed.rids == NULL)
        return NT_STATUS_NO_MEMORY;
    st = lookup_rids(c, tmp, &c->domain_h, rids, n, collect_rid, &typed);
    for (uint32_t i = 0; NT_STATUS_IS_OK(st) && i < typed.count; i += 2) {
        fn(ctx, NULL, typed.rids[i], typed.rids[i + 1]);
        if (typed.rids[i + 1] != SID_NAME_DOM_GRP)
            continue;
        struct samr_RidAttrArray* members = NULL;
        st = group_member_rids(c, tmp, typed.rids[i], &members);
        for (uint32_t k = 0; NT_STATUS_IS_OK(st) && members != NULL && k < members->count; ++k)
            fn(ctx, NULL, members->rids[k], SID_NAME_USER);
    }
    return st;
}

uint32_t ksmb_builtin_alias_accounts(ksmb_session* s, const char* host, uint32_t alias_rid,
                                     ksmb_entry_fn fn, void* ctx) {
    struct ksmb_conn* c = NULL;
    NTSTATUS st = get_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        st = builtin_alias_accounts(c, tmp, alias_rid, fn, ctx);
        talloc_free(tmp);
    }
    return finish(s, c, st);
}
