/* Runs one call of the RPC layer against one kind of malformed reply (see SambaRpcReplies.c). */
#ifndef KOLMARO_SAMBA_RPC_REPLIES_H
#define KOLMARO_SAMBA_RPC_REPLIES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Which reply comes without the array its count announces; 0: every reply is well-formed. */
enum {
    KSMB_REPLY_GOOD = 0,
    KSMB_REPLY_LOOKUP_NAMES,
    KSMB_REPLY_GROUP_MEMBERS,
    KSMB_REPLY_RID_NAMES,
    KSMB_REPLY_ALIAS_MEMBERS,
    KSMB_REPLY_USER_GROUPS,
    KSMB_REPLY_USER_GROUPS_HUGE, /* and a count of 2^32 - 1 */
    KSMB_REPLY_USER_ALIASES,
    KSMB_REPLY_LSA_DOMAINS,
};

enum {
    KSMB_CALL_GROUP_MEMBERS,
    KSMB_CALL_ALIAS_MEMBERS,
    KSMB_CALL_USER_GROUPS,
    KSMB_CALL_USER_ALIASES,
    KSMB_CALL_USER_ALIASES_INDIRECT,
    KSMB_CALL_BUILTIN_ACCOUNTS,
    KSMB_CALL_LOOKUP_SID,
    KSMB_CALL_USER_INFO,
    KSMB_CALL_FORGET_NAMES, /* not a call: the names kept are forgotten */
};

/* The call's status; `entries` gets how many entries it handed on. */
uint32_t ksmb_reply_check(int kind, int call, int* entries);

/* Runs `calls` about user U (relative id 1001) one after another on one session with two idle
 * connections, A and B (B keeping the handle of user `kept_rid` open; 0: none), and answers
 * what they sent and handed on, one line each: "A samr_OpenUser", "= name513 513 1". */
const char* ksmb_reply_sequence(const int* calls, int count, uint32_t kept_rid);

#ifdef __cplusplus
}
#endif

#endif
