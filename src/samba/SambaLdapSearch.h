/* The LDAP reader's searching, for the other readers of the directory service in src/samba
 * (SambaLdapGroups.c); nothing outside src/samba includes this header. */
#ifndef KOLMARO_SAMBA_LDAP_SEARCH_H
#define KOLMARO_SAMBA_LDAP_SEARCH_H

#include "samba/SambaRpcInternal.h"

#include <stdbool.h>
#include <stddef.h>

/* Receives one entry of a search; it lives only during the call. */
typedef void (*ksmb_ldap_entry_fn)(void* ctx, const struct ldb_message* msg);

/* The connection to `host` with its directory service open; NOT_SUPPORTED when it has none. */
NTSTATUS ksmb_ldap_conn(ksmb_session* s, const char* host, struct ksmb_conn** c);
/* The call's answer for `st`, as the reader's own calls answer. */
uint32_t ksmb_ldap_finish(ksmb_session* s, struct ksmb_conn* c, NTSTATUS st);
/* A subtree search of the naming context with its whole answer, paged where the server needs it;
 * `restart` (if any) forgets the entries of an unpaged attempt before the pages come. */
NTSTATUS ksmb_ldap_search(struct ksmb_conn* c, TALLOC_CTX* mem, const char* filter,
                          const char* const* attrs, ksmb_ldap_entry_fn entry,
                          void (*restart)(void*), void* ctx);
/* The entries that the values of DN attribute `attribute` of `base` name, in one base search with
 * the attribute scoped query control; `too_many` set (BUFFER_OVERFLOW) when the server would
 * page them. */
NTSTATUS ksmb_ldap_scoped_search(struct ksmb_conn* c, TALLOC_CTX* mem, struct ldb_dn* base,
                                 const char* attribute, const char* const* attrs,
                                 ksmb_ldap_entry_fn entry, void* ctx, bool* too_many);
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
