/* A global group and the groups nested in it, read from the directory service (LDAP) of the
 * controller in a few searches for them all, instead of a member listing per group. Texts are
 * UTF-8 and live only during their callback. Answers the platform's status code, as the calls of
 * SambaLdapReader.h answer. */
#ifndef KOLMARO_SAMBA_LDAP_GROUPS_H
#define KOLMARO_SAMBA_LDAP_GROUPS_H

#include "samba/SambaRpc.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One entry of a group's listing: `member` NULL begins the listing of `group` (its relative id in
 * `rid`); then each member as ksmb_ldap_group_members gives it (account name, relative id, SID
 * type), the `member` values in their stored order and then the accounts whose primary group it
 * is. */
typedef void (*ksmb_nested_fn)(void* ctx, const char* group, const char* member, uint32_t rid,
                               uint32_t type);

/* The listings of global group `group`, first, and of every global group nested in it at any
 * depth. 2220 when there is no such global group. */
uint32_t ksmb_ldap_nested_groups(ksmb_session* s, const char* host, const char* group,
                                 ksmb_nested_fn fn, void* ctx);

#ifdef __cplusplus
}
#endif

#endif
