/* The primary-group members of a global group, from the domain's directory service over LDAP. */
#include "samba/SambaRpcInternal.h"

#include <errno.h>
#include <netdb.h>
#include <stdbool.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <core/error.h>
#include <core/ntstatus.h>
#include <gen_ndr/lsa.h>
#include <gen_ndr/security.h>
#include <ldb.h>
#include <talloc.h>
#include <tevent.h>
#include <util/data_blob.h>

/* ---------------------------------------------------------------------------- directory --- */

/* Accounts asked for per LDAP page; Windows controllers answer at most 1000 at a time. */
#define LDAP_PAGE 1000

static void ldap_quiet(void* context, enum ldb_debug_level level, const char* fmt, va_list ap) {
    (void)context;
    (void)level;
    (void)fmt;
    (void)ap;
}

NTSTATUS ksmb_ldap_status(struct ldb_context* ldb, int ret) {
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

/* Reads a SID in its binary form; false if `v` is not one. */
static bool sid_from_blob(const struct ldb_val* v, struct dom_sid* sid) {
    memset(sid, 0, sizeof *sid);
    if (v == NULL || v->length < 8 || v->data[1] > 15 || v->length != 8 + 4 * (size_t)v->data[1])
        return false;
    sid->sid_rev_num = v->data[0];
    sid->num_auths = (int8_t)v->data[1];
    memcpy(sid->id_auth, v->data + 2, 6);
    for (int i = 0; i < sid->num_auths; ++i) {
        const uint8_t* p = v->data + 8 + 4 * i;
        sid->sub_auths[i] =
            (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    }
    return true;
}

/* The account domain's SID from the domain object, for a connection that has not asked SAMR. */
static NTSTATUS read_domain_sid(struct ldb_context* ldb, TALLOC_CTX* tmp, struct ksmb_conn* c) {
    static const char* const attrs[] = {"objectSid", NULL};
    struct ldb_result* res = NULL;
    int ret = ldb_search(ldb, tmp, &res, c->naming_context, LDB_SCOPE_BASE, attrs, NULL);
    if (ret != LDB_SUCCESS)
        return ksmb_ldap_status(ldb, ret);
    struct dom_sid sid;
    if (res->count != 1 || !sid_from_blob(ldb_msg_find_ldb_val(res->msgs[0], "objectSid"), &sid))
        return NT_STATUS_INVALID_NETWORK_RESPONSE;
    c->domain_sid = sid;
    return NT_STATUS_OK;
}

static void fd_ready(struct tevent_context* ev, struct tevent_fd* fde, uint16_t flags, void* arg) {
    (void)ev;
    (void)fde;
    (void)flags;
    *(bool*)arg = true;
}

static int flag_up(void* arg) {
    return *(bool*)arg;
}

/* Waits, as the session's calls wait, until `fd` can be read or written as `flags` ask. */
static int wait_fd(struct ksmb_conn* c, int fd, uint16_t flags) {
    bool ready = false;
    struct tevent_fd* fde = tevent_add_fd(c->ev, c, fd, flags, fd_ready, &ready);
    if (fde == NULL)
        return KSMB_WAIT_ABANDONED;
    int how = ksmb_runtime_wait(c->ev, flag_up, &ready);
    talloc_free(fde);
    return how;
}

/* Whether the directory service of `c`'s host answers before the call's deadline. Samba's LDAP
 * client connects and binds with no deadline but its own minute an answer; with no SMB session
 * to show that the server answers at all, an anonymous rootDSE read sent by hand shows it first,
 * so that a server that takes connections and answers nothing fails as it does over SAMR. Where
 * the read cannot even be sent, the LDAP client finds out why. */
static NTSTATUS ldap_answers(struct ksmb_conn* c) {
    /* SearchRequest, message 1: base "", scope base, (objectClass=*), attributes "1.1". */
    static const uint8_t request[] = {
        0x30, 0x2a, 0x02, 0x01, 0x01, 0x63, 0x25, 0x04, 0x00, 0x0a, 0x01, 0x00, 0x0a, 0x01, 0x00,
        0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x01, 0x01, 0x00, 0x87, 0x0b, 'o',  'b',  'j',  'e',
        'c',  't',  'c',  'l',  'a',  's',  's',  0x30, 0x05, 0x04, 0x03, '1',  '.',  '1'};
    struct addrinfo hints = {0}, *ai = NULL;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(c->host, "389", &hints, &ai) != 0 || ai == NULL)
        return NT_STATUS_OK;
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int how = KSMB_WAIT_DONE, error = 0;
    socklen_t size = sizeof error;
    if (fd < 0 || (connect(fd, ai->ai_addr, ai->ai_addrlen) != 0 && errno != EINPROGRESS))
        error = 1;
    /* tevent tells of a refused connection only to a reader. */
    if (error == 0)
        how = wait_fd(c, fd, TEVENT_FD_READ | TEVENT_FD_WRITE);
    if (how == KSMB_WAIT_DONE && error == 0 &&
        (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0 ||
         send(fd, request, sizeof request, MSG_NOSIGNAL) != (ssize_t)sizeof request))
        error = 1;
    if (how == KSMB_WAIT_DONE && error == 0)
        how = wait_fd(c, fd, TEVENT_FD_READ);
    if (fd >= 0)
        close(fd);
    freeaddrinfo(ai);
    if (how == KSMB_WAIT_TIMED_OUT)
        return NT_STATUS_IO_TIMEOUT;
    return how == KSMB_WAIT_DONE ? NT_STATUS_OK : NT_STATUS_CONNECTION_ABORTED;
}

NTSTATUS ksmb_open_ldap(struct ksmb_session* s, struct ksmb_conn* c) {
    if (c->ldb != NULL || c->no_ldap)
        return NT_STATUS_OK;
    if (!c->samr_open && ksmb_runtime_present()) {
        NTSTATUS answered = ldap_answers(c);
        if (!NT_STATUS_IS_OK(answered))
            return answered;
    }
    TALLOC_CTX* tmp = talloc_new(c);
    /* On the connection's loop, so that its searches wait together with the other calls. */
    struct ldb_context* ldb = ldb_init(c, c->ev);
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
        st = ksmb_ticket_refusal(s, ksmb_ldap_status(ldb, ret));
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
            st = ksmb_ldap_status(ldb, ret);
        else if (nc == NULL || (c->naming_context = ldb_dn_new(ldb, ldb, nc)) == NULL)
            st = NT_STATUS_INVALID_NETWORK_RESPONSE;
        else if (!c->samr_open)
            st = read_domain_sid(ldb, tmp, c);
    }
    if (NT_STATUS_IS_OK(st) && !c->no_ldap)
        c->ldb = ldb;
    else
        talloc_free(ldb);
    talloc_free(tmp);
    return st;
}

uint32_t ksmb_domain_rid_of(const struct ksmb_conn* c, const struct ldb_val* v) {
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
    NTSTATUS st = ksmb_lookup_name(c, tmp, &c->domain_h, group, &rid, &type);
    if (NT_STATUS_EQUAL(st, NT_STATUS_NONE_MAPPED) ||
        (NT_STATUS_IS_OK(st) && type != SID_NAME_DOM_GRP))
        return NT_STATUS_NO_SUCH_GROUP;
    if (NT_STATUS_IS_OK(st))
        st = ksmb_open_ldap(s, c);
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
            st = ksmb_ldap_status(c->ldb, ret);
            /* A connection in an unknown state is not used again. */
            TALLOC_FREE(c->ldb);
            return st;
        }
        for (unsigned i = 0; i < res->count; ++i) {
            const char* name = ldb_msg_find_attr_as_string(res->msgs[i], "sAMAccountName", NULL);
            uint32_t member =
                ksmb_domain_rid_of(c, ldb_msg_find_ldb_val(res->msgs[i], "objectSid"));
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
    NTSTATUS st = ksmb_get_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        st = primary_members(s, c, tmp, group, fn, ctx);
        talloc_free(tmp);
    }
    if (NT_STATUS_EQUAL(st, NT_STATUS_NO_SUCH_GROUP))
        return ST_GROUP_NOT_FOUND;
    return ksmb_finish(s, c, st);
}
