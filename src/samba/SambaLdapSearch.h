/* LDAP searches sent to the server together, each waiting for its answer at the same time as the
 * others, so that independent searches cost one round trip between them; paged where the server
 * needs it. Private to src/samba. */
#ifndef KOLMARO_SAMBA_LDAP_SEARCH_H
#define KOLMARO_SAMBA_LDAP_SEARCH_H

#include "samba/SambaRpcInternal.h"

#include <stdbool.h>
#include <stddef.h>

#include <core/ntstatus.h>
#include <ldb.h>
#include <talloc.h>
#include <util/data_blob.h>

typedef void (*entry_fn)(void* ctx, const struct ldb_message* msg);

/* One search under way: where its entries go and how it ended. */
struct search {
    entry_fn entry;
    void* ctx;
    TALLOC_CTX* cookie_mem;
    DATA_BLOB cookie;
    bool done;
    int error;
};

/* How a search asks for its answer: in one piece, or in pages where the server needs them
 * (Windows controllers answer at most 1000 entries unpaged; Samba's paging costs it three times
 * the search). */
enum paging { WHOLE, PAGED_WHERE_NEEDED };

/* One of the searches that go to the server together: what it asks, where its entries go (and,
 * where it must be paged after all, `restart` forgets those of its unpaged attempt), and how its
 * request went. */
struct together {
    struct ldb_dn* base;
    enum ldb_scope scope;
    const char* filter;
    const char* const* attrs;
    enum paging paging;
    entry_fn entry;
    void (*restart)(void*);
    void* ctx;
    const DATA_BLOB* cookie; /* the page after this one; NULL: unpaged */
    struct search s;
    struct ldb_request* req;
    bool too_many; /* more than the server gives unpaged */
};

/* A search to send with others. */
struct together ksmb_ldap_search_of(struct ldb_dn* base, enum ldb_scope scope, const char* filter,
                                    const char* const* attrs, enum paging paging, entry_fn entry,
                                    void (*restart)(void*), void* ctx);

/* The searches `t[0..n)` with their whole answers, sent together and waited for as the session's
 * calls wait: up to the call's deadline. Those the server must page are read page by page
 * afterwards. Searches cut short leave the connection out of step, and one that fails may have;
 * it is not used again. */
NTSTATUS ksmb_ldap_search_together(struct ksmb_conn* c, TALLOC_CTX* mem, struct together* t,
                                   size_t n);

#endif
