#include "samba/SambaLdapSearch.h"

#include <string.h>

/* Entries asked for per page; Windows controllers answer at most 1000 at a time. */
#define PAGE_SIZE 1000

static int search_callback(struct ldb_request* req, struct ldb_reply* ares) {
    struct search* s = req->context;
    if (ares == NULL || ares->error != LDB_SUCCESS) {
        s->error = ares == NULL ? LDB_ERR_OPERATIONS_ERROR : ares->error;
        s->done = true;
        talloc_free(ares);
        return ldb_request_done(req, s->error);
    }
    if (ares->type == LDB_REPLY_ENTRY) {
        s->entry(s->ctx, ares->message);
    } else if (ares->type == LDB_REPLY_DONE) {
        for (unsigned i = 0; ares->controls != NULL && ares->controls[i] != NULL; ++i) {
            const struct ldb_control* ctl = ares->controls[i];
            if (ctl->oid != NULL && strcmp(ctl->oid, LDB_CONTROL_PAGED_RESULTS_OID) == 0 &&
                ctl->data != NULL) {
                const struct ldb_paged_control* next = ctl->data;
                s->cookie = data_blob_talloc(s->cookie_mem, next->cookie, (size_t)next->cookie_len);
            }
        }
        s->done = true;
        talloc_free(ares);
        return ldb_request_done(req, LDB_SUCCESS);
    }
    talloc_free(ares);
    return LDB_SUCCESS;
}

struct together ksmb_ldap_search_of(struct ldb_dn* base, enum ldb_scope scope, const char* filter,
                                    const char* const* attrs, enum paging paging, entry_fn entry,
                                    void (*restart)(void*), void* ctx) {
    return (struct together){.base = base,
                             .scope = scope,
                             .filter = filter,
                             .attrs = attrs,
                             .paging = paging,
                             .entry = entry,
                             .restart = restart,
                             .ctx = ctx};
}

struct round {
    struct together* t;
    size_t n;
};

static int round_over(void* arg) {
    const struct round* r = arg;
    for (size_t i = 0; i < r->n; ++i)
        if (!r->t[i].s.done)
            return 0;
    return 1;
}

/* Sends the requests of `t[0..n)` at once, each waiting for the server at the same time as the
 * others, and waits for all of them as the session's calls wait: up to the call's deadline.
 * Searches cut short leave the connection out of step, and one that fails may have; it is not
 * used again. A search asked PAGED_WHERE_NEEDED whose answer is more than the server gives
 * without paging sets its `too_many` instead of failing. Cookies of next pages go on `mem`. */
static NTSTATUS exchange(struct ksmb_conn* c, TALLOC_CTX* mem, struct together* t, size_t n) {
    TALLOC_CTX* round_mem = talloc_new(mem);
    if (round_mem == NULL)
        return NT_STATUS_NO_MEMORY;
    int ret = LDB_SUCCESS;
    for (size_t i = 0; i < n; ++i) {
        t[i].s = (struct search){.entry = t[i].entry, .ctx = t[i].ctx, .cookie_mem = mem};
        t[i].req = NULL;
        t[i].too_many = false;
        if (ret == LDB_SUCCESS)
            ret =
                ldb_build_search_req(&t[i].req, c->ldb, round_mem, t[i].base, t[i].scope,
                                     t[i].filter, t[i].attrs, NULL, &t[i].s, search_callback, NULL);
        if (ret == LDB_SUCCESS && t[i].cookie != NULL) {
            struct ldb_paged_control* pc = talloc_zero(t[i].req, struct ldb_paged_control);
            if (pc == NULL)
                ret = LDB_ERR_OPERATIONS_ERROR;
            else {
                pc->size = PAGE_SIZE;
                pc->cookie = (char*)t[i].cookie->data;
                pc->cookie_len = (int)t[i].cookie->length;
                ret = ldb_request_add_control(t[i].req, LDB_CONTROL_PAGED_RESULTS_OID, true, pc);
            }
        }
        if (ret == LDB_SUCCESS && t[i].asq_attribute != NULL) {
            struct ldb_asq_control* asq = talloc_zero(t[i].req, struct ldb_asq_control);
            if (asq != NULL)
                asq->source_attribute = talloc_strdup(asq, t[i].asq_attribute);
            if (asq == NULL || asq->source_attribute == NULL)
                ret = LDB_ERR_OPERATIONS_ERROR;
            else {
                asq->request = 1;
                asq->src_attr_len = (int)strlen(asq->source_attribute);
                ret = ldb_request_add_control(t[i].req, LDB_CONTROL_ASQ_OID, true, asq);
            }
        }
        if (ret == LDB_SUCCESS)
            ret = ldb_request(c->ldb, t[i].req);
        if (ret != LDB_SUCCESS) /* nothing of it is under way: it has ended */
            t[i].s = (struct search){.done = true, .error = ret};
    }
    struct round r = {t, n};
    int how = ksmb_runtime_wait(ldb_get_event_context(c->ldb), round_over, &r);
    for (size_t i = 0; how < 0 && i < n; ++i)
        if (!t[i].s.done) {
            int waited = ldb_wait(t[i].req->handle, LDB_WAIT_ALL);
            if (!t[i].s.done)
                t[i].s = (struct search){.done = true,
                                         .error = waited != LDB_SUCCESS ? waited
                                                                        : LDB_ERR_OPERATIONS_ERROR};
        }
    if (how > 0) {
        talloc_free(round_mem);
        TALLOC_FREE(c->ldb);
        return how == KSMB_WAIT_TIMED_OUT ? NT_STATUS_IO_TIMEOUT : NT_STATUS_CONNECTION_ABORTED;
    }
    NTSTATUS st = NT_STATUS_OK;
    for (size_t i = 0; i < n; ++i) {
        const int error = t[i].s.error;
        if (error == LDB_ERR_SIZE_LIMIT_EXCEEDED && t[i].paging == PAGED_WHERE_NEEDED &&
            t[i].cookie == NULL)
            t[i].too_many = true;
        else if (error != LDB_SUCCESS && NT_STATUS_IS_OK(st))
            st = error == LDB_ERR_OPERATIONS_ERROR && t[i].req == NULL
                     ? NT_STATUS_NO_MEMORY
                     : ksmb_ldap_status(c->ldb, error);
    }
    talloc_free(round_mem);
    if (!NT_STATUS_IS_OK(st))
        TALLOC_FREE(c->ldb);
    return st;
}

NTSTATUS ksmb_ldap_search_together(struct ksmb_conn* c, TALLOC_CTX* mem, struct together* t,
                                   size_t n) {
    for (size_t i = 0; i < n; ++i)
        t[i].cookie = NULL;
    NTSTATUS st = exchange(c, mem, t, n);
    for (size_t i = 0; NT_STATUS_IS_OK(st) && i < n; ++i) {
        if (!t[i].too_many || t[i].asq_attribute != NULL)
            continue;
        if (t[i].restart != NULL)
            t[i].restart(t[i].ctx);
        DATA_BLOB cookie = data_blob_null;
        do {
            t[i].cookie = &cookie;
            st = exchange(c, mem, &t[i], 1);
            cookie = t[i].s.cookie;
        } while (NT_STATUS_IS_OK(st) && cookie.length > 0);
    }
    return st;
}
