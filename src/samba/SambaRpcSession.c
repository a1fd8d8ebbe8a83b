/* The session and its connections over Samba's DCE/RPC client library. Only Samba's public
 * interface is used: the generated call stubs of Debian's build live in a private library, so every
 * call goes through dcerpc_binding_handle_call with the public interface tables, which is all those
 * stubs do. */
#include "samba/SambaRpcInternal.h"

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
#include <param.h>
#include <talloc.h>
#include <tevent.h>

/* Not in Samba's public headers, but exported by its public utility library. */
struct tevent_context* samba_tevent_context_init(TALLOC_CTX* mem_ctx);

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

int ksmb_runtime_wait(struct tevent_context* ev, int (*done)(void*), void* arg) {
    return rt_wait != NULL ? rt_wait(ev, done, arg) : -1;
}

bool ksmb_runtime_present(void) {
    return rt_wait != NULL;
}

static int flag_set(void* arg) {
    return *(bool*)arg;
}

/* What a wait that did not end with the server's answer leaves behind. */
static NTSTATUS wait_failure(int how) {
    return how == KSMB_WAIT_TIMED_OUT ? NT_STATUS_IO_TIMEOUT : NT_STATUS_CONNECTION_ABORTED;
}

/* ------------------------------------------------------------------------------ statuses --- */

bool ksmb_is_unreachable(NTSTATUS st) {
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

NTSTATUS ksmb_ticket_refusal(struct ksmb_session* s, NTSTATUS st) {
    if (s->creds == NULL ||
        cli_credentials_get_kerberos_state(s->creds) != CRED_USE_KERBEROS_REQUIRED)
        return st;
    /* Samba answers every ticket the host cannot take with INVALID_PARAMETER: a host named by
     * its address, a name with no service principal (for named pipes cifs/ or host/, for LDAP
     * ldap/), a server outside the realm. Once Kerberos is required no mechanism is left. */
    return NT_STATUS_EQUAL(st, NT_STATUS_INVALID_PARAMETER) ? KSMB_TICKET_REFUSED : st;
}

/* The platform's status for a Samba status: logon failures keep their own reason, every way of
 * not reaching the server is "network path not found", as the platform reports it. */
static uint32_t platform_status(NTSTATUS st) {
    if (NT_STATUS_IS_OK(st))
        return ST_OK;
    if (NT_STATUS_EQUAL(st, KSMB_TICKET_REFUSED))
        return ST_WRONG_TARGET_NAME;
    if (NT_STATUS_EQUAL(st, NT_STATUS_NO_MEMORY))
        return ST_NOT_ENOUGH_MEMORY;
    if (NT_STATUS_EQUAL(st, NT_STATUS_INVALID_COMPUTER_NAME))
        return ST_INVALID_COMPUTER;
    if (ksmb_is_unreachable(st))
        return ST_BAD_NET_PATH;
    return W_ERROR_V(ntstatus_to_werror(st));
}

/* ---------------------------------------------------------------------------------- SIDs --- */

bool ksmb_parse_sid(const char* text, struct dom_sid* sid) {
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

char* ksmb_sid_text(TALLOC_CTX* mem, const struct dom_sid* sid) {
    unsigned long long auth = 0;
    for (int i = 0; i < 6; ++i)
        auth = (auth << 8) | sid->id_auth[i];
    char* text = talloc_asprintf(mem, "S-%u-%llu", sid->sid_rev_num, auth);
    for (int i = 0; text != NULL && i < sid->num_auths; ++i)
        text = talloc_asprintf_append_buffer(text, "-%u", sid->sub_auths[i]);
    return text;
}

struct dom_sid ksmb_sid_with_rid(const struct dom_sid* domain, uint32_t rid) {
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
    if (rt_wait == NULL || c->ev == NULL) {
        c->session->calls++;
        return dcerpc_binding_handle_call(h, NULL, table, opnum, mem, r);
    }
    if (c->dead)
        return NT_STATUS_CONNECTION_DISCONNECTED;
    c->session->calls++;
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

NTSTATUS ksmb_samr_call(struct ksmb_conn* c, uint32_t opnum, TALLOC_CTX* mem, void* r) {
    return rpc_call(c, c->samr->binding_handle, &ndr_table_samr, opnum, mem, r);
}

/* The operation number of an LSA call, from the public interface table. */
static uint32_t lsa_opnum(const char* name) {
    for (uint32_t i = 0; i < ndr_table_lsarpc.num_calls; ++i)
        if (strcmp(ndr_table_lsarpc.calls[i].name, name) == 0)
            return i;
    return UINT32_MAX;
}

NTSTATUS ksmb_lsa_call(struct ksmb_conn* c, const char* name, TALLOC_CTX* mem, void* r) {
    uint32_t opnum = lsa_opnum(name);
    if (opnum == UINT32_MAX)
        return NT_STATUS_NOT_IMPLEMENTED;
    return rpc_call(c, c->lsa->binding_handle, &ndr_table_lsarpc, opnum, mem, r);
}

NTSTATUS ksmb_close_handle(struct ksmb_conn* c, struct policy_handle* h) {
    struct samr_Close r = {0};
    r.in.handle = h;
    r.out.handle = h;
    TALLOC_CTX* tmp = talloc_new(c);
    NTSTATUS st = ksmb_samr_call(c, NDR_SAMR_CLOSE, tmp, &r);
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
    CALL(ksmb_samr_call(c, NDR_SAMR_OPENDOMAIN, c, &r), r);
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

NTSTATUS ksmb_pipe_connect(struct ksmb_session* s, struct ksmb_conn* c, struct dcerpc_pipe** pipe,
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
    NTSTATUS st = ksmb_pipe_connect(s, c, &c->samr, &ndr_table_samr);
    if (!NT_STATUS_IS_OK(st)) {
        talloc_free(tmp);
        return st;
    }
    struct samr_Connect2 cr = {0};
    cr.in.system_name = talloc_asprintf(tmp, "\\\\%s", c->host);
    cr.in.access_mask = SEC_FLAG_MAXIMUM_ALLOWED;
    cr.out.connect_handle = &c->connect_h;
    st = ksmb_samr_call(c, NDR_SAMR_CONNECT2, tmp, &cr);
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
        st = ksmb_samr_call(c, NDR_SAMR_ENUMDOMAINS, tmp, &er);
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
        st = ksmb_samr_call(c, NDR_SAMR_LOOKUPDOMAIN, tmp, &lr);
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
        ksmb_parse_sid("S-1-5-32", &builtin);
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
    return (c->ready && !c->samr_opening) || c->dead;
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

/* Whether `c` is idle and keeps a handle of user `rid` that no call uses. */
static bool keeps_user(const struct ksmb_conn* c, uint32_t rid) {
    return rid != 0 && c->users == 0 && c->user_open && !c->user_busy && c->user_rid == rid;
}

/* Opens the SAMR pipe of `c`, which the calling call uses, unless it is open. A connection
 * whose pipe cannot be opened is dropped, as one that cannot connect is never kept; the call
 * ends with that. */
static NTSTATUS need_samr(struct ksmb_session* s, struct ksmb_conn* c) {
    if (c->samr_open)
        return NT_STATUS_OK;
    NTSTATUS st = tickets_usable(s) ? NT_STATUS_OK : NT_STATUS_NO_SUCH_LOGON_SESSION;
    if (NT_STATUS_IS_OK(st)) {
        c->samr_opening = true;
        st = ksmb_ticket_refusal(s, open_samr(s, c));
        c->samr_opening = false;
        if (!NT_STATUS_IS_OK(st)) {
            c->connect_status = st;
            c->dead = true;
        }
    }
    if (!NT_STATUS_IS_OK(st)) {
        release_conn(s, c);
        return st;
    }
    c->samr_open = true;
    return NT_STATUS_OK;
}

/* A connection to `host` for one call, made on first use: an idle one that keeps user `rid`
 * open, else the least busy of the host's, or a new one while the host has fewer than the
 * session's pool. `samr` asks for its SAMR pipe. The call ends with ksmb_finish(). */
static NTSTATUS get_conn(struct ksmb_session* s, const char* host, uint32_t rid, bool samr,
                         struct ksmb_conn** out) {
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
            if (!c->ready || (samr && c->samr_opening))
                connecting = c;
            else if (best == NULL || c->users < best->users ||
                     (keeps_user(c, rid) && !keeps_user(best, rid)))
                best = c;
        }
        if (best != NULL && (best->users == 0 || count >= s->pool)) {
            best->users++;
            NTSTATUS st = samr ? need_samr(s, best) : NT_STATUS_OK;
            if (NT_STATUS_IS_OK(st))
                *out = best;
            return st;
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
    c->session = s;
    c->ev = conn_ev(s);
    c->users = 1;
    c->next = s->conns;
    s->conns = c;
    NTSTATUS st = samr ? need_samr(s, c) : NT_STATUS_OK;
    if (!NT_STATUS_IS_OK(st))
        return st;
    c->ready = true;
    *out = c;
    return NT_STATUS_OK;
}

NTSTATUS ksmb_get_conn(struct ksmb_session* s, const char* host, struct ksmb_conn** out) {
    return get_conn(s, host, 0, true, out);
}

NTSTATUS ksmb_get_ldap_conn(struct ksmb_session* s, const char* host, struct ksmb_conn** out) {
    return get_conn(s, host, 0, false, out);
}

NTSTATUS ksmb_get_user_conn(struct ksmb_session* s, const char* host, uint32_t rid,
                            struct ksmb_conn** out) {
    return get_conn(s, host, rid, true, out);
}

int ksmb_connected(ksmb_session* s, const char* host) {
    for (struct ksmb_conn* c = s->conns; c != NULL; c = c->next)
        if (!c->dead && c->ready && strcasecmp(c->host, host) == 0)
            return 1;
    return 0;
}

uint64_t ksmb_call_count(const ksmb_session* s) {
    return s->calls;
}

void ksmb_set_pool(ksmb_session* s, int connections) {
    s->pool = connections < 1 ? 1 : connections;
}

/* Ends a call on `c` (NULL when it got none). A failed transport or a wait cut short leaves a
 * connection that cannot be used again. */
uint32_t ksmb_finish(struct ksmb_session* s, struct ksmb_conn* c, NTSTATUS st) {
    if (c != NULL) {
        if (ksmb_is_unreachable(st) || c->dead)
            c->dead = true;
        release_conn(s, c);
    }
    if (NT_STATUS_EQUAL(st, NT_STATUS_IO_TIMEOUT))
        return ST_TIMEOUT;
    return platform_status(st);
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
