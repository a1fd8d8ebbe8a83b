/* Paged LDAP searches for a group's report: its members in their stored order, their records, the
 * domain's groups and its lockout observation window. Each entry is handed on as it arrives and
 * freed with its page, so memory does not grow with the group. */
#include "samba/SambaLdapReader.h"
#include "samba/SambaLdapSearch.h"
#include "samba/SambaRpcInternal.h"

#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <core/ntstatus.h>
#include <gen_ndr/lsa.h>
#include <gen_ndr/security.h>
#include <ldb.h>
#include <talloc.h>
#include <util/data_blob.h>

/* The sAMAccountType values and the SID types SAMR names them with. */
static uint32_t sid_type_of(uint32_t account_type) {
    switch (account_type) {
    case 0x30000000: /* normal account */
    case 0x30000001: /* workstation trust */
    case 0x30000002: /* interdomain trust */
        return SID_NAME_USER;
    case 0x10000000: /* security global or universal group */
    case 0x10000001: /* distribution global or universal group */
        return SID_NAME_DOM_GRP;
    case 0x20000000: /* security domain-local group */
    case 0x20000001: /* distribution domain-local group */
        return SID_NAME_ALIAS;
    default:
        return 0;
    }
}

/* ---------------------------------------------------------------------------- searching --- */

/* One search with its whole answer. */
static NTSTATUS search_all(struct ksmb_conn* c, TALLOC_CTX* mem, struct ldb_dn* base,
                           enum ldb_scope scope, const char* filter, const char* const* attrs,
                           enum paging paging, entry_fn entry, void (*restart)(void*), void* ctx) {
    struct together t =
        ksmb_ldap_search_of(base, scope, filter, attrs, paging, entry, restart, ctx);
    return ksmb_ldap_search_together(c, mem, &t, 1);
}

/* The relative id of a SID given as bytes: in the account domain of `c`, or (`builtin` set) in
 * Builtin (S-1-5-32); 0 when it is neither's. */
static uint32_t rid_of_sid(const struct ksmb_conn* c, const struct ldb_val* sid, int* builtin) {
    static const uint8_t builtin_prefix[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0};
    *builtin = 0;
    if (sid == NULL)
        return 0;
    if (sid->length == 16 && memcmp(sid->data, builtin_prefix, sizeof builtin_prefix) == 0) {
        const uint8_t* p = sid->data + 12;
        *builtin = 1;
        return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    }
    return ksmb_domain_rid_of(c, sid);
}

/* The case-folded text of a DN value, by which values and entries are matched; NULL when it is
 * no DN or memory ran out. */
static const char* folded_dn(TALLOC_CTX* mem, struct ldb_context* ldb, const struct ldb_val* v) {
    struct ldb_dn* dn = ldb_dn_from_ldb_val(mem, ldb, v);
    const char* folded = dn != NULL ? ldb_dn_get_casefold(dn) : NULL;
    return folded != NULL ? talloc_strdup(mem, folded) : NULL;
}

/* ------------------------------------------------------------------------------ members --- */

struct named_member {
    const char* dn; /* case-folded */
    const char* name;
    uint32_t rid, type;
};

/* The member listing: the member DNs in `member` order, then the accounts they name. */
struct members {
    struct ksmb_conn* c;
    TALLOC_CTX* mem;
    const char** dns;
    size_t dn_count;
    struct named_member* names;
    size_t name_count;
    bool no_memory;
    /* The range read last: the next one starts at `next`, unless `complete`. */
    uint32_t next;
    bool complete;
    /* The group found by name. */
    struct ldb_dn* group_dn;
    uint32_t group_rid, group_type;
};

static void take_range(void* ctx, const struct ldb_message* msg) {
    struct members* m = ctx;
    m->complete = true;
    for (unsigned i = 0; i < msg->num_elements; ++i) {
        const struct ldb_message_element* el = &msg->elements[i];
        const char* range = NULL;
        if (strncasecmp(el->name, "member;range=", 13) == 0)
            range = el->name + 13;
        else if (strcasecmp(el->name, "member") != 0)
            continue;
        const char** more =
            talloc_realloc(m->mem, m->dns, const char*, m->dn_count + el->num_values);
        if (more == NULL) {
            m->no_memory = true;
            return;
        }
        m->dns = more;
        for (unsigned k = 0; k < el->num_values; ++k) {
            const char* dn = folded_dn(m->mem, m->c->ldb, &el->values[k]);
            if (dn != NULL)
                m->dns[m->dn_count++] = dn;
        }
        /* "lo-hi" asks for the next range from hi+1; "lo-*" was the last. */
        const char* dash = range != NULL ? strchr(range, '-') : NULL;
        if (dash != NULL && dash[1] != '*') {
            m->next = (uint32_t)strtoul(dash + 1, NULL, 10) + 1;
            m->complete = false;
        }
    }
}

/* The group found by name, with the first of its `member` values. */
static void take_group(void* ctx, const struct ldb_message* msg) {
    struct members* m = ctx;
    m->group_dn = ldb_dn_copy(m->mem, msg->dn);
    m->group_rid = ksmb_domain_rid_of(m->c, ldb_msg_find_ldb_val(msg, "objectSid"));
    m->group_type = sid_type_of(ldb_msg_find_attr_as_uint(msg, "sAMAccountType", 0));
    if (m->group_dn == NULL)
        m->no_memory = true;
    take_range(ctx, msg);
}

static void take_member_name(void* ctx, const struct ldb_message* msg) {
    struct members* m = ctx;
    const char* name = ldb_msg_find_attr_as_string(msg, "sAMAccountName", NULL);
    uint32_t rid = ksmb_domain_rid_of(m->c, ldb_msg_find_ldb_val(msg, "objectSid"));
    if (name == NULL || *name == '\0' || rid == 0)
        return;
    struct named_member* more =
        talloc_realloc(m->mem, m->names, struct named_member, m->name_count + 1);
    const char* dn = ldb_dn_get_casefold(msg->dn);
    const char* dn_copy = dn != NULL ? talloc_strdup(m->mem, dn) : NULL;
    const char* name_copy = talloc_strdup(m->mem, name);
    if (more == NULL || dn_copy == NULL || name_copy == NULL) {
        m->no_memory = true;
        return;
    }
    m->names = more;
    m->names[m->name_count++] = (struct named_member){
        dn_copy, name_copy, rid, sid_type_of(ldb_msg_find_attr_as_uint(msg, "sAMAccountType", 0))};
}

static int by_dn(const void* a, const void* b) {
    return strcmp(((const struct named_member*)a)->dn, ((const struct named_member*)b)->dn);
}

static void forget_member_names(void* ctx) {
    ((struct members*)ctx)->name_count = 0;
}

/* The domain's facts read along with a listing (below). */
struct facts_reading;
/* Adds to `t` (from `*n` on) the searches of the facts that go with round `round` (0, 1, 2) of a
 * listing: each round's are built from what the round before found. */
static void facts_searches(struct facts_reading* f, int round, struct together* t, size_t* n);
/* Whether the facts' searches of the round before could be read: NO_MEMORY when memory ran out. */
static NTSTATUS facts_status(struct facts_reading* f);

/* The group named `group` (a global group of the account domain), and its `member` values: the
 * first of them come with the group, and any other ranges after it. The searches `with[0..n)`
 * go to the server together with the group's. */
static NTSTATUS read_group(struct ksmb_conn* c, TALLOC_CTX* tmp, const char* group,
                           struct members* m, struct together* with, size_t n) {
    static const char* const group_attrs[] = {"objectSid", "sAMAccountType", "member", NULL};
    char* filter = talloc_asprintf(tmp, "(&(objectClass=group)(sAMAccountName=%s))",
                                   ldb_binary_encode_string(tmp, group));
    if (filter == NULL)
        return NT_STATUS_NO_MEMORY;
    with[n] = ksmb_ldap_search_of(c->naming_context, LDB_SCOPE_SUBTREE, filter, group_attrs, WHOLE,
                                  take_group, NULL, m);
    NTSTATUS st = ksmb_ldap_search_together(c, tmp, with, n + 1);
    if (NT_STATUS_IS_OK(st) && m->no_memory)
        st = NT_STATUS_NO_MEMORY;
    if (!NT_STATUS_IS_OK(st))
        return st;
    if (m->group_dn == NULL || m->group_rid == 0 || m->group_type != SID_NAME_DOM_GRP)
        return NT_STATUS_NO_SUCH_GROUP;
    /* Windows answers at most 1500 values at a time and names the range it gave. */
    while (!m->complete) {
        const char* attrs[] = {talloc_asprintf(tmp, "member;range=%u-*", m->next), NULL};
        if (attrs[0] == NULL)
            return NT_STATUS_NO_MEMORY;
        m->complete = true;
        st = search_all(c, tmp, m->group_dn, LDB_SCOPE_BASE, NULL, attrs, WHOLE, take_range, NULL,
                        m);
        if (NT_STATUS_IS_OK(st) && m->no_memory)
            st = NT_STATUS_NO_MEMORY;
        if (!NT_STATUS_IS_OK(st))
            return st;
    }
    return NT_STATUS_OK;
}

/* The listing in two rounds of searches: the group, then the accounts its `member` values name
 * together with those whose primary group it is; with `facts` (may be NULL), the domain's facts
 * in the same rounds and one more. */
static NTSTATUS group_members(struct ksmb_conn* c, TALLOC_CTX* tmp, const char* group,
                              ksmb_entry_fn fn, void* ctx, struct facts_reading* facts) {
    struct members m = {.c = c, .mem = tmp}, primary = {.c = c, .mem = tmp};
    struct together t[8];
    size_t n = 0;
    if (facts != NULL)
        facts_searches(facts, 0, t, &n);
    NTSTATUS st = read_group(c, tmp, group, &m, t, n);
    if (NT_STATUS_IS_OK(st) && facts != NULL)
        st = facts_status(facts);
    if (!NT_STATUS_IS_OK(st))
        return st;
    static const char* const name_attrs[] = {"sAMAccountName", "objectSid", "sAMAccountType", NULL};
    n = 0;
    if (m.dn_count > 0) {
        const char* dn = ldb_dn_get_linearized(m.group_dn);
        char* filter =
            dn != NULL ? talloc_asprintf(tmp, "(memberOf=%s)", ldb_binary_encode_string(tmp, dn))
                       : NULL;
        if (filter == NULL)
            return NT_STATUS_NO_MEMORY;
        t[n++] = ksmb_ldap_search_of(c->naming_context, LDB_SCOPE_SUBTREE, filter, name_attrs,
                                     PAGED_WHERE_NEEDED, take_member_name, forget_member_names, &m);
    }
    /* The accounts whose primary group it is, in the directory's order. */
    char* filter = talloc_asprintf(tmp, "(primaryGroupID=%u)", m.group_rid);
    if (filter == NULL)
        return NT_STATUS_NO_MEMORY;
    t[n++] =
        ksmb_ldap_search_of(c->naming_context, LDB_SCOPE_SUBTREE, filter, name_attrs,
                            PAGED_WHERE_NEEDED, take_member_name, forget_member_names, &primary);
    if (facts != NULL)
        facts_searches(facts, 1, t, &n);
    st = ksmb_ldap_search_together(c, tmp, t, n);
    if (NT_STATUS_IS_OK(st) && (m.no_memory || primary.no_memory))
        st = NT_STATUS_NO_MEMORY;
    if (NT_STATUS_IS_OK(st) && facts != NULL)
        st = facts_status(facts);
    n = 0;
    if (NT_STATUS_IS_OK(st) && facts != NULL)
        facts_searches(facts, 2, t, &n);
    if (NT_STATUS_IS_OK(st) && n > 0)
        st = ksmb_ldap_search_together(c, tmp, t, n);
    if (NT_STATUS_IS_OK(st) && facts != NULL)
        st = facts_status(facts);
    if (!NT_STATUS_IS_OK(st))
        return st;
    if (m.name_count > 0)
        qsort(m.names, m.name_count, sizeof *m.names, by_dn);
    for (size_t i = 0; i < m.dn_count; ++i) {
        struct named_member key = {.dn = m.dns[i]};
        const struct named_member* named =
            m.name_count > 0 ? bsearch(&key, m.names, m.name_count, sizeof key, by_dn) : NULL;
        if (named != NULL)
            fn(ctx, named->name, named->rid, named->type);
    }
    for (size_t i = 0; i < primary.name_count; ++i)
        fn(ctx, primary.names[i].name, primary.names[i].rid, primary.names[i].type);
    return NT_STATUS_OK;
}

/* ------------------------------------------------------------------------------ records --- */

struct users {
    struct ksmb_conn* c;
    ksmb_ldap_user_fn fn;
    void* ctx;
    bool groups;
    bool no_memory;
};

static const char* attr_text(const struct ldb_message* msg, const char* name) {
    return ldb_msg_find_attr_as_string(msg, name, "");
}

static void take_user(void* ctx, const struct ldb_message* msg) {
    struct users* u = ctx;
    ksmb_ldap_user r = {0};
    r.account_name = attr_text(msg, "sAMAccountName");
    r.full_name = attr_text(msg, "displayName");
    r.home_directory = attr_text(msg, "homeDirectory");
    r.home_drive = attr_text(msg, "homeDrive");
    r.logon_script = attr_text(msg, "scriptPath");
    r.profile_path = attr_text(msg, "profilePath");
    r.description = attr_text(msg, "description");
    r.comment = attr_text(msg, "comment");
    r.last_logon = ldb_msg_find_attr_as_uint64(msg, "lastLogon", 0);
    r.last_logoff = ldb_msg_find_attr_as_uint64(msg, "lastLogoff", 0);
    r.pwd_last_set = ldb_msg_find_attr_as_uint64(msg, "pwdLastSet", 0);
    r.account_expires = ldb_msg_find_attr_as_uint64(msg, "accountExpires", 0);
    r.bad_password_time = ldb_msg_find_attr_as_int64(msg, "badPasswordTime", 0);
    r.rid = ksmb_domain_rid_of(u->c, ldb_msg_find_ldb_val(msg, "objectSid"));
    r.primary_group_id = ldb_msg_find_attr_as_uint(msg, "primaryGroupID", 0);
    r.user_account_control = ldb_msg_find_attr_as_uint(msg, "userAccountControl", 0);
    r.uac_computed = ldb_msg_find_attr_as_uint(msg, "msDS-User-Account-Control-Computed", 0);
    r.bad_pwd_count = ldb_msg_find_attr_as_uint(msg, "badPwdCount", 0);
    r.logon_count = ldb_msg_find_attr_as_uint(msg, "logonCount", 0);
    if (*r.account_name == '\0' || r.rid == 0)
        return;
    const struct ldb_message_element* member_of = ldb_msg_find_element(msg, "memberOf");
    TALLOC_CTX* tmp = NULL;
    if (u->groups && member_of != NULL && member_of->num_values > 0) {
        tmp = talloc_new(NULL);
        const char** dns =
            tmp != NULL ? talloc_array(tmp, const char*, member_of->num_values) : NULL;
        if (dns == NULL) {
            talloc_free(tmp);
            u->no_memory = true;
            return;
        }
        for (unsigned k = 0; k < member_of->num_values; ++k) {
            const char* dn = folded_dn(tmp, u->c->ldb, &member_of->values[k]);
            if (dn != NULL)
                dns[r.member_of_count++] = dn;
        }
        r.member_of = dns;
    }
    u->fn(u->ctx, &r);
    talloc_free(tmp);
}

/* What a page of records asks for; memberOf last, asked only with the group columns. */
static const char* const user_attrs[] = {"sAMAccountName",
                                         "displayName",
                                         "homeDirectory",
                                         "homeDrive",
                                         "scriptPath",
                                         "profilePath",
                                         "description",
                                         "comment",
                                         "lastLogon",
                                         "lastLogoff",
                                         "pwdLastSet",
                                         "accountExpires",
                                         "badPasswordTime",
                                         "objectSid",
                                         "primaryGroupID",
                                         "userAccountControl",
                                         "msDS-User-Account-Control-Computed",
                                         "badPwdCount",
                                         "logonCount",
                                         "memberOf",
                                         NULL};

const char* const* ksmb_ldap_user_attributes(void) {
    return user_attrs;
}

/* Accounts named per search. A Samba controller's cost per name grows with the filter's length;
 * 100 a search was the fastest of 50 to 1000. */
#define NAMES_PER_SEARCH 100

/* The filter of a search for the accounts named `names[0..count)`; NULL without memory. */
static char* accounts_filter(TALLOC_CTX* tmp, const char* const* names, uint32_t count) {
    char* filter = talloc_strdup(tmp, "(&(objectClass=user)(|");
    for (uint32_t i = 0; filter != NULL && i < count; ++i)
        filter = talloc_asprintf_append_buffer(filter, "(sAMAccountName=%s)",
                                               ldb_binary_encode_string(tmp, names[i]));
    return filter != NULL ? talloc_strdup_append_buffer(filter, "))") : NULL;
}

/* The entries of the accounts named `names[0..count)` with `attrs`, in searches of
 * NAMES_PER_SEARCH names sent together; `entry` gets each one found, in no set order. */
static NTSTATUS named_accounts(struct ksmb_conn* c, TALLOC_CTX* tmp, const char* const* names,
                               uint32_t count, const char* const* attrs, entry_fn entry,
                               void* ctx) {
    const size_t searches = (count + NAMES_PER_SEARCH - 1) / NAMES_PER_SEARCH;
    struct together* t = talloc_array(tmp, struct together, searches);
    if (t == NULL)
        return NT_STATUS_NO_MEMORY;
    for (size_t k = 0; k < searches; ++k) {
        const uint32_t first = (uint32_t)(k * NAMES_PER_SEARCH);
        const uint32_t here = count - first < NAMES_PER_SEARCH ? count - first : NAMES_PER_SEARCH;
        const char* filter = accounts_filter(tmp, names + first, here);
        if (filter == NULL)
            return NT_STATUS_NO_MEMORY;
        t[k] = ksmb_ldap_search_of(c->naming_context, LDB_SCOPE_SUBTREE, filter, attrs,
                                   PAGED_WHERE_NEEDED, entry, NULL, ctx);
    }
    return ksmb_ldap_search_together(c, tmp, t, searches);
}

static NTSTATUS user_records(struct ksmb_conn* c, TALLOC_CTX* tmp, const char* const* names,
                             uint32_t count, int groups, ksmb_ldap_user_fn fn, void* ctx) {
    const size_t last = sizeof user_attrs / sizeof user_attrs[0] - 2; /* memberOf */
    const char** asked = talloc_memdup(tmp, user_attrs, sizeof user_attrs);
    if (asked == NULL)
        return NT_STATUS_NO_MEMORY;
    if (!groups)
        asked[last] = NULL;
    struct users u = {c, fn, ctx, groups != 0, false};
    NTSTATUS st = named_accounts(c, tmp, names, count, asked, take_user, &u);
    return NT_STATUS_IS_OK(st) && u.no_memory ? NT_STATUS_NO_MEMORY : st;
}

/* ------------------------------------------------------------------------------- domain --- */

struct groups {
    struct ksmb_conn* c;
    ksmb_ldap_group_fn fn;
    void* ctx;
};

static void take_domain_group(void* ctx, const struct ldb_message* msg) {
    struct groups* g = ctx;
    const char* name = ldb_msg_find_attr_as_string(msg, "sAMAccountName", NULL);
    const char* dn = ldb_dn_get_casefold(msg->dn);
    const struct ldb_val* guid = ldb_msg_find_ldb_val(msg, "objectGUID");
    int builtin = 0;
    uint32_t rid = rid_of_sid(g->c, ldb_msg_find_ldb_val(msg, "objectSid"), &builtin);
    if (name != NULL && *name != '\0' && dn != NULL && rid != 0 && guid != NULL &&
        guid->length == 16)
        g->fn(g->ctx, name, dn, rid, builtin,
              (uint32_t)ldb_msg_find_attr_as_int(msg, "groupType", 0), guid->data);
}

static const char* const domain_group_attrs[] = {"sAMAccountName", "objectSid", "objectGUID",
                                                 "groupType", NULL};
static const char* const window_attrs[] = {"lockOutObservationWindow", NULL};

static void take_window(void* ctx, const struct ldb_message* msg) {
    *(int64_t*)ctx = ldb_msg_find_attr_as_int64(msg, "lockOutObservationWindow", 0);
}

/* -------------------------------------------------------------------------- builtin groups --- */

#define MAX_ALIASES 8

/* A DN named in `member` values, and which of the Builtin groups it counts in (bit k: alias k). */
struct member_dn {
    const char* dn;    /* case-folded */
    const char* plain; /* as the value gave it, for filters */
    uint32_t aliases;
};

/* The members of Builtin groups, read from the groups' `member` values and then the entries they
 * name, each found by its DN (an index lookup, where searching by memberOf reads every entry):
 * the groups, their members, the members of their member groups. */
struct builtin {
    struct ksmb_conn* c;
    TALLOC_CTX* mem;
    ksmb_alias_entry_fn fn;
    void* ctx;
    const uint32_t* alias_rids;
    uint32_t alias_count;
    struct member_dn* named[2]; /* the groups' members; the members of their member groups */
    size_t named_count[2];
    bool no_memory;
    bool partial; /* `member` came in ranges (Windows, over 1500 values): read over SAMR */
    int stage;    /* the next search's */
};

static int by_member_dn(const void* a, const void* b) {
    return strcmp(((const struct member_dn*)a)->dn, ((const struct member_dn*)b)->dn);
}

/* Adds the `member` values of `msg` to the DNs of list `which`, counting in `aliases`. */
static void take_member_values(struct builtin* b, const struct ldb_message* msg, int which,
                               uint32_t aliases) {
    for (unsigned i = 0; i < msg->num_elements; ++i) {
        const struct ldb_message_element* el = &msg->elements[i];
        if (strncasecmp(el->name, "member;range=", 13) == 0)
            b->partial = true;
        else if (strcasecmp(el->name, "member") != 0)
            continue;
        struct member_dn* more = talloc_realloc(b->mem, b->named[which], struct member_dn,
                                                b->named_count[which] + el->num_values);
        if (more == NULL) {
            b->no_memory = true;
            return;
        }
        b->named[which] = more;
        for (unsigned k = 0; k < el->num_values; ++k) {
            const char* dn = folded_dn(b->mem, b->c->ldb, &el->values[k]);
            const char* plain =
                talloc_strndup(b->mem, (const char*)el->values[k].data, el->values[k].length);
            if (dn == NULL || plain == NULL) {
                b->no_memory = true;
                return;
            }
            more[b->named_count[which]++] = (struct member_dn){dn, plain, aliases};
        }
    }
}

/* Which Builtin groups the entry `msg` counts in through list `which`. */
static uint32_t aliases_of(struct builtin* b, const struct ldb_message* msg, int which) {
    const char* dn = ldb_dn_get_casefold(msg->dn);
    struct member_dn key = {.dn = dn};
    const struct member_dn* found =
        dn != NULL && b->named_count[which] > 0
            ? bsearch(&key, b->named[which], b->named_count[which], sizeof key, by_member_dn)
            : NULL;
    return found != NULL ? found->aliases : 0;
}

static void take_alias(void* ctx, const struct ldb_message* msg) {
    struct builtin* b = ctx;
    int builtin = 0;
    uint32_t rid = rid_of_sid(b->c, ldb_msg_find_ldb_val(msg, "objectSid"), &builtin);
    for (uint32_t k = 0; builtin && k < b->alias_count; ++k)
        if (b->alias_rids[k] == rid)
            take_member_values(b, msg, 0, 1u << k);
}

static void take_alias_member(void* ctx, const struct ldb_message* msg) {
    struct builtin* b = ctx;
    uint32_t rid = ksmb_domain_rid_of(b->c, ldb_msg_find_ldb_val(msg, "objectSid"));
    uint32_t type = sid_type_of(ldb_msg_find_attr_as_uint(msg, "sAMAccountType", 0));
    if (rid == 0 || (type != SID_NAME_USER && type != SID_NAME_DOM_GRP))
        return;
    uint32_t in = aliases_of(b, msg, 0);
    for (uint32_t k = 0; k < b->alias_count; ++k)
        if (in & (1u << k))
            b->fn(b->ctx, k, rid, type);
    if (type == SID_NAME_DOM_GRP && in != 0)
        take_member_values(b, msg, 1, in);
}

/* A member of the aliases' member groups counts as a user of those aliases, whatever it is, as
 * SAMR's listing of a group's members gives it. */
static void take_group_member(void* ctx, const struct ldb_message* msg) {
    struct builtin* b = ctx;
    uint32_t rid = ksmb_domain_rid_of(b->c, ldb_msg_find_ldb_val(msg, "objectSid"));
    uint32_t in = rid != 0 ? aliases_of(b, msg, 1) : 0;
    for (uint32_t k = 0; k < b->alias_count; ++k)
        if (in & (1u << k))
            b->fn(b->ctx, k, rid, SID_NAME_USER);
}

/* The filter finding the entries of list `which` by DN, each once, counting in every group that
 * names it; NULL when there are none or memory ran out. */
static char* named_filter(struct builtin* b, int which) {
    struct member_dn* dns = b->named[which];
    size_t n = 0;
    if (b->named_count[which] > 0)
        qsort(dns, b->named_count[which], sizeof *dns, by_member_dn);
    for (size_t i = 0; i < b->named_count[which]; ++i) {
        if (n > 0 && strcmp(dns[n - 1].dn, dns[i].dn) == 0)
            dns[n - 1].aliases |= dns[i].aliases;
        else
            dns[n++] = dns[i];
    }
    b->named_count[which] = n;
    if (n == 0)
        return NULL;
    char* filter = talloc_strdup(b->mem, "(|");
    for (size_t i = 0; filter != NULL && i < n; ++i)
        filter = talloc_asprintf_append_buffer(filter, "(distinguishedName=%s)",
                                               ldb_binary_encode_string(b->mem, dns[i].plain));
    if (filter == NULL)
        b->no_memory = true;
    return filter;
}

static const char* const builtin_attrs[] = {"objectSid", "sAMAccountType", "member", NULL};
static const char* const group_member_attrs[] = {"objectSid", NULL};

/* Starts reading the accounts of Builtin's groups `alias_rids`. */
static void builtin_begin(struct builtin* b, struct ksmb_conn* c, TALLOC_CTX* tmp,
                          const uint32_t* alias_rids, uint32_t alias_count, ksmb_alias_entry_fn fn,
                          void* ctx) {
    *b = (struct builtin){.c = c,
                          .mem = tmp,
                          .fn = fn,
                          .ctx = ctx,
                          .alias_rids = alias_rids,
                          .alias_count = alias_count};
}

/* The next of the (at most three) searches that read the memberships, each built from what the
 * one before it found. False when none is left, the memberships cannot be read this way
 * (`partial`) or memory ran out (`no_memory`). */
static bool builtin_step(struct builtin* b, struct together* t) {
    if (b->no_memory || b->partial)
        return false;
    *t = ksmb_ldap_search_of(b->c->naming_context, LDB_SCOPE_SUBTREE, NULL, builtin_attrs,
                             PAGED_WHERE_NEEDED, NULL, NULL, b);
    char* filter = NULL;
    switch (b->stage++) {
    case 0:
        filter = talloc_strdup(b->mem, "(|");
        for (uint32_t k = 0; filter != NULL && k < b->alias_count; ++k)
            filter =
                talloc_asprintf_append_buffer(filter, "(objectSid=S-1-5-32-%u)", b->alias_rids[k]);
        t->paging = WHOLE;
        t->entry = take_alias;
        break;
    case 1:
        filter = named_filter(b, 0);
        t->entry = take_alias_member;
        break;
    case 2:
        filter = named_filter(b, 1);
        t->attrs = group_member_attrs;
        t->entry = take_group_member;
        break;
    default:
        return false;
    }
    t->filter = filter != NULL ? talloc_strdup_append_buffer(filter, ")") : NULL;
    if (filter != NULL && t->filter == NULL)
        b->no_memory = true;
    return t->filter != NULL;
}

static NTSTATUS builtin_members(struct ksmb_conn* c, TALLOC_CTX* tmp, const uint32_t* alias_rids,
                                uint32_t alias_count, ksmb_alias_entry_fn fn, void* ctx) {
    if (alias_count > MAX_ALIASES)
        return NT_STATUS_INVALID_PARAMETER;
    struct builtin b;
    builtin_begin(&b, c, tmp, alias_rids, alias_count, fn, ctx);
    struct together t;
    NTSTATUS st = NT_STATUS_OK;
    while (NT_STATUS_IS_OK(st) && builtin_step(&b, &t))
        st = ksmb_ldap_search_together(c, tmp, &t, 1);
    if (NT_STATUS_IS_OK(st) && b.no_memory)
        st = NT_STATUS_NO_MEMORY;
    if (NT_STATUS_IS_OK(st) && b.partial)
        st = NT_STATUS_NOT_SUPPORTED;
    return st;
}

/* ------------------------------------------------------------------------ domain's facts --- */

struct facts_reading {
    ksmb_ldap_domain_facts* out;
    struct groups groups;
    struct builtin builtin;
};

static void facts_searches(struct facts_reading* f, int round, struct together* t, size_t* n) {
    struct ksmb_conn* c = f->groups.c;
    if (round == 0) {
        t[(*n)++] = ksmb_ldap_search_of(c->naming_context, LDB_SCOPE_SUBTREE, "(objectClass=group)",
                                        domain_group_attrs, PAGED_WHERE_NEEDED, take_domain_group,
                                        NULL, &f->groups);
        t[(*n)++] = ksmb_ldap_search_of(c->naming_context, LDB_SCOPE_BASE, NULL, window_attrs,
                                        WHOLE, take_window, NULL, &f->out->observation_window);
    }
    if (builtin_step(&f->builtin, &t[*n]))
        ++*n;
}

static NTSTATUS facts_status(struct facts_reading* f) {
    if (f->builtin.no_memory)
        return NT_STATUS_NO_MEMORY;
    f->out->builtin_status = f->builtin.partial ? ST_NOT_SUPPORTED : ST_OK;
    return NT_STATUS_OK;
}

/* ------------------------------------------------------------------------------ the calls --- */

/* The connection to `host` with its directory service open; NOT_SUPPORTED when it has none. */
static NTSTATUS directory_conn(struct ksmb_session* s, const char* host, struct ksmb_conn** c) {
    NTSTATUS st = ksmb_get_ldap_conn(s, host, c);
    if (NT_STATUS_IS_OK(st))
        st = ksmb_open_ldap(s, *c);
    if (NT_STATUS_IS_OK(st) && (*c)->ldb == NULL)
        st = NT_STATUS_NOT_SUPPORTED;
    return st;
}

static uint32_t finish(struct ksmb_session* s, struct ksmb_conn* c, NTSTATUS st) {
    uint32_t result = ksmb_finish(s, c, st);
    if (NT_STATUS_EQUAL(st, NT_STATUS_NOT_SUPPORTED))
        return ST_NOT_SUPPORTED;
    if (NT_STATUS_EQUAL(st, NT_STATUS_NO_SUCH_GROUP))
        return ST_GROUP_NOT_FOUND;
    return result;
}

uint32_t ksmb_ldap_group_members(ksmb_session* s, const char* host, const char* group,
                                 ksmb_entry_fn fn, void* ctx, ksmb_ldap_domain_facts* facts) {
    if (facts != NULL && facts->alias_count > MAX_ALIASES)
        return ST_INVALID_PARAMETER;
    if (facts != NULL) {
        facts->observation_window = 0;
        facts->builtin_status = ST_OK;
    }
    struct ksmb_conn* c = NULL;
    NTSTATUS st = directory_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        struct facts_reading f = {.out = facts};
        if (facts != NULL) {
            f.groups = (struct groups){c, facts->group_fn, facts->group_ctx};
            builtin_begin(&f.builtin, c, tmp, facts->alias_rids, facts->alias_count,
                          facts->alias_fn, facts->alias_ctx);
        }
        if (tmp == NULL)
            st = NT_STATUS_NO_MEMORY;
        else
            st = group_members(c, tmp, group, fn, ctx, facts != NULL ? &f : NULL);
        talloc_free(tmp);
    }
    return finish(s, c, st);
}

uint32_t ksmb_ldap_users(ksmb_session* s, const char* host, const char* const* names,
                         uint32_t count, int groups, ksmb_ldap_user_fn fn, void* ctx) {
    if (count == 0)
        return 0;
    struct ksmb_conn* c = NULL;
    NTSTATUS st = directory_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        st =
            tmp != NULL ? user_records(c, tmp, names, count, groups, fn, ctx) : NT_STATUS_NO_MEMORY;
        talloc_free(tmp);
    }
    return finish(s, c, st);
}

uint32_t ksmb_ldap_groups(ksmb_session* s, const char* host, ksmb_ldap_group_fn fn, void* ctx) {
    struct ksmb_conn* c = NULL;
    NTSTATUS st = directory_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        struct groups g = {c, fn, ctx};
        st = tmp != NULL
                 ? search_all(c, tmp, c->naming_context, LDB_SCOPE_SUBTREE, "(objectClass=group)",
                              domain_group_attrs, PAGED_WHERE_NEEDED, take_domain_group, NULL, &g)
                 : NT_STATUS_NO_MEMORY;
        talloc_free(tmp);
    }
    return finish(s, c, st);
}

uint32_t ksmb_ldap_observation_window(ksmb_session* s, const char* host, int64_t* window) {
    *window = 0;
    struct ksmb_conn* c = NULL;
    NTSTATUS st = directory_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        st = tmp != NULL ? search_all(c, tmp, c->naming_context, LDB_SCOPE_BASE, NULL, window_attrs,
                                      WHOLE, take_window, NULL, window)
                         : NT_STATUS_NO_MEMORY;
        talloc_free(tmp);
    }
    return finish(s, c, st);
}

uint32_t ksmb_ldap_builtin_members(ksmb_session* s, const char* host, const uint32_t* alias_rids,
                                   uint32_t alias_count, ksmb_alias_entry_fn fn, void* ctx) {
    struct ksmb_conn* c = NULL;
    NTSTATUS st = directory_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        st = tmp != NULL ? builtin_members(c, tmp, alias_rids, alias_count, fn, ctx)
                         : NT_STATUS_NO_MEMORY;
        talloc_free(tmp);
    }
    return finish(s, c, st);
}

/* ------------------------------------------------------- shared with SambaLdapGroups.c --- */

NTSTATUS ksmb_ldap_conn(ksmb_session* s, const char* host, struct ksmb_conn** c) {
    return directory_conn(s, host, c);
}

uint32_t ksmb_ldap_finish(ksmb_session* s, struct ksmb_conn* c, NTSTATUS st) {
    return finish(s, c, st);
}

NTSTATUS ksmb_ldap_search(struct ksmb_conn* c, TALLOC_CTX* mem, const char* filter,
                          const char* const* attrs, entry_fn entry, void (*restart)(void*),
                          void* ctx) {
    return search_all(c, mem, c->naming_context, LDB_SCOPE_SUBTREE, filter, attrs,
                      PAGED_WHERE_NEEDED, entry, restart, ctx);
}

const char* ksmb_ldap_folded_dn(TALLOC_CTX* mem, struct ldb_context* ldb, const struct ldb_val* v) {
    return folded_dn(mem, ldb, v);
}

uint32_t ksmb_ldap_sid_type(uint32_t account_type) {
    return sid_type_of(account_type);
}

NTSTATUS ksmb_ldap_global_group(struct ksmb_conn* c, TALLOC_CTX* mem, const char* group,
                                struct ldb_dn** dn, uint32_t* rid, const char* const** members,
                                size_t* count) {
    struct members m = {.c = c, .mem = mem};
    struct together alone[1];
    NTSTATUS st = read_group(c, mem, group, &m, alone, 0);
    *dn = m.group_dn;
    *rid = m.group_rid;
    *members = m.dns;
    *count = m.dn_count;
    return st;
}

NTSTATUS ksmb_ldap_scoped_search(struct ksmb_conn* c, TALLOC_CTX* mem, struct ldb_dn* base,
                                 const char* attribute, const char* const* attrs, entry_fn entry,
                                 void* ctx, bool* too_many) {
    struct together t = ksmb_ldap_search_of(base, LDB_SCOPE_BASE, NULL, attrs, PAGED_WHERE_NEEDED,
                                            entry, NULL, ctx);
    t.asq_attribute = attribute;
    NTSTATUS st = ksmb_ldap_search_together(c, mem, &t, 1);
    *too_many = NT_STATUS_IS_OK(st) && t.too_many;
    return st;
}

/* ---------------------------------------------------------------- each controller's own --- */

static void take_controller_fields(void* ctx, const struct ldb_message* msg) {
    struct users* u = ctx;
    ksmb_ldap_user r = {0};
    r.account_name = attr_text(msg, "sAMAccountName");
    r.full_name = r.home_directory = r.home_drive = r.logon_script = r.profile_path =
        r.description = r.comment = "";
    r.last_logon = ldb_msg_find_attr_as_uint64(msg, "lastLogon", 0);
    r.last_logoff = ldb_msg_find_attr_as_uint64(msg, "lastLogoff", 0);
    r.bad_password_time = ldb_msg_find_attr_as_int64(msg, "badPasswordTime", 0);
    r.uac_computed = ldb_msg_find_attr_as_uint(msg, "msDS-User-Account-Control-Computed", 0);
    r.bad_pwd_count = ldb_msg_find_attr_as_uint(msg, "badPwdCount", 0);
    r.logon_count = ldb_msg_find_attr_as_uint(msg, "logonCount", 0);
    if (*r.account_name != '\0')
        u->fn(u->ctx, &r);
}

uint32_t ksmb_ldap_controller_fields(ksmb_session* s, const char* host, const char* const* names,
                                     uint32_t count, ksmb_ldap_user_fn fn, void* ctx) {
    /* A lockout is in the computed attribute (SAMR's rule), which each controller computes from
     * its own lockoutTime. */
    static const char* const attrs[] = {"sAMAccountName",
                                        "lastLogon",
                                        "lastLogoff",
                                        "logonCount",
                                        "badPwdCount",
                                        "badPasswordTime",
                                        "msDS-User-Account-Control-Computed",
                                        NULL};
    if (count == 0)
        return 0;
    struct ksmb_conn* c = NULL;
    NTSTATUS st = directory_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        struct users u = {c, fn, ctx, false, false};
        st = tmp != NULL ? named_accounts(c, tmp, names, count, attrs, take_controller_fields, &u)
                         : NT_STATUS_NO_MEMORY;
        talloc_free(tmp);
    }
    return finish(s, c, st);
}
