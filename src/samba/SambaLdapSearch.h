/* The LDAP reader's searching: searches sent to the server together, each waiting for its answer
 * at the same time as the others, so that independent searches cost one round trip between them,
 * paged where the server needs it; and what the other readers of the directory service in
 * src/samba (SambaLdapGroups.c) share with the reader. Private to src/samba. */
#ifndef KOLMARO_SAMBA_LDAP_SEARCH_H
#define KOLMARO_SAMBA_LDAP_SEARCH_H

#include "samba/SambaRpcInternal.h"

#include <stdbool.h>
#include <stddef.h>

#include <core/ntstatus.h>
#include <ldb.h>
#include <talloc.h>
#include <util/data_blob.h>

/* Receives one entry of a search; it lives only during the call. */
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
    /* With the attribute scoped query control on this DN attribute of `base` (never paged: a
     * `too_many` answer is the caller's). */
    const char* asq_attribute;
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

/* ------------------------------------------------- shared with SambaLdapGroups.c --- */

/* The connection to `host` with its directory service open; NOT_SUPPORTED when it has none. */
NTSTATUS ksmb_ldap_conn(ksmb_session* s, const char* host, struct ksmb_conn** c);
/* The call's answer for `st`, as the reader's own calls answer. */
uint32_t ksmb_ldap_finish(ksmb_session* s, struct ksmb_conn* c, NTSTATUS st);
/* A subtree search of the naming context with its whole answer, paged where the server needs it;
 * `restart` (if any) forgets the entries of an unpaged attempt before the pages come. */
NTSTATUS ksmb_ldap_search(struct ksmb_conn* c, TALLOC_CTX* mem, const char* filter,
                          const char* const* attrs, entry_fn entry, void (*restart)(void*),
                          void* ctx);
/* The entries that the values of DN attribute `attribute` of `base` name, in one base search with
 * the attribute scoped query control; `too_many` set (BUFFER_OVERFLOW) when the server would
 * page them. */
NTSTATUS ksmb_ldap_scoped_search(struct ksmb_conn* c, TALLOC_CTX* mem, struct ldb_dn* base,
                                 const char* attribute, const char* const* attrs, entry_fn entry,
                                 void* ctx, bool* too_many);
/* The case-folded text of a DN value; NULL when it is no DN or memory ran out. */
const char* ksmb_ldap_folded_dn(TALLOC_CTX* mem, struct ldb_context* ldb, const struct ldb_val* v);
/* The SID type SAMR names a sAMAccountType with (1 account, 2 group, 4 alias; 0 none). */
uint32_t ksmb_ldap_sid_type(uint32_t account_type);
/* Global group `group` of the account domain: its DN, relative id and case-folded `member`
 * values in their stored order (all ranges read); NO_SUCH_GROUP when there is none. */
NTSTATUS ksmb_ldap_global_group(struct ksmb_conn* c, TALLOC_CTX* mem, const char* group,
                                struct ldb_dn** dn, uint32_t* rid, const char* const** members,
                                size_t* count);

#endif
