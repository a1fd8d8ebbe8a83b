/* A group's nesting in a few searches: the group, every global group below it through the
 * in-chain matching rule (with its member DNs), the accounts each one's DNs name (one base search
 * of the group with the attribute scoped query), and those whose primary group is one of them.
 * The in-chain rule finds no account by its primary group, so it is asked for groups only. */
#include "samba/SambaLdapGroups.h"
#include "samba/SambaLdapSearch.h"

#include <stdbool.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <gen_ndr/lsa.h>

/* Groups per search of their primary-group members: a Samba controller's cost per filter term
 * grows with the filter's length. */
#define GROUPS_PER_SEARCH 50

struct nested_group {
    const char* name;
    const char* dn;        /* case-folded */
    const char* filter_dn; /* as the directory writes it */
    struct ldb_dn* ldb_dn;
    uint32_t rid;
    const char* const* members; /* case-folded, in stored order */
    size_t member_count;
    bool ranged; /* more values than the search gave: read on their own */
};

struct nested_account {
    const char* dn; /* case-folded */
    const char* name;
    uint32_t rid, type, primary_group;
};

struct nesting {
    struct ksmb_conn* c;
    TALLOC_CTX* mem;
    struct nested_group* groups;
    size_t group_count;
    struct nested_account* accounts; /* in the directory's order, search after search */
    size_t account_count;
    size_t batch_start; /* where the accounts of the search under way begin */
    bool no_memory;
};

static bool add_group(struct nesting* n, const struct nested_group* g) {
    struct nested_group* more =
        talloc_realloc(n->mem, n->groups, struct nested_group, n->group_count + 1);
    if (more == NULL)
        return false;
    n->groups = more;
    n->groups[n->group_count++] = *g;
    return true;
}

/* The `member` values of a group entry; `ranged` when the server held some back. */
static bool take_members(struct nesting* n, const struct ldb_message* msg, struct nested_group* g) {
    for (unsigned i = 0; i < msg->num_elements; ++i) {
        const struct ldb_message_element* el = &msg->elements[i];
        const char* range = NULL;
        if (strncasecmp(el->name, "member;range=", 13) == 0)
            range = el->name + 13;
        else if (strcasecmp(el->name, "member") != 0)
            continue;
        const char** dns = talloc_array(n->mem, const char*, el->num_values + 1);
        if (dns == NULL)
            return false;
        size_t count = 0;
        for (unsigned k = 0; k < el->num_values; ++k)
            if ((dns[count] = ksmb_ldap_folded_dn(n->mem, n->c->ldb, &el->values[k])) != NULL)
                ++count;
        const char* dash = range != NULL ? strchr(range, '-') : NULL;
        g->ranged = dash != NULL && dash[1] != '*';
        g->members = dns;
        g->member_count = count;
    }
    return true;
}

static void take_nested_group(void* ctx, const struct ldb_message* msg) {
    struct nesting* n = ctx;
    const char* name = ldb_msg_find_attr_as_string(msg, "sAMAccountName", NULL);
    const char* dn = ldb_dn_get_casefold(msg->dn);
    const char* plain = ldb_dn_get_linearized(msg->dn);
    struct nested_group g = {.rid =
                                 ksmb_domain_rid_of(n->c, ldb_msg_find_ldb_val(msg, "objectSid"))};
    /* A cycle leads back to the top group, which is read already. */
    if (name == NULL || *name == '\0' || dn == NULL || plain == NULL || g.rid == 0 ||
        ksmb_ldap_sid_type(ldb_msg_find_attr_as_uint(msg, "sAMAccountType", 0)) !=
            SID_NAME_DOM_GRP ||
        strcmp(dn, n->groups[0].dn) == 0)
        return;
    g.name = talloc_strdup(n->mem, name);
    g.dn = talloc_strdup(n->mem, dn);
    g.filter_dn = talloc_strdup(n->mem, plain);
    g.ldb_dn = ldb_dn_copy(n->mem, msg->dn);
    if (g.name == NULL || g.dn == NULL || g.filter_dn == NULL || g.ldb_dn == NULL ||
        !take_members(n, msg, &g) || !add_group(n, &g))
        n->no_memory = true;
}

static void forget_nested_groups(void* ctx) {
    ((struct nesting*)ctx)->group_count = 1; /* the top group stays */
}

static void take_account(void* ctx, const struct ldb_message* msg) {
    struct nesting* n = ctx;
    const char* name = ldb_msg_find_attr_as_string(msg, "sAMAccountName", NULL);
    const char* dn = ldb_dn_get_casefold(msg->dn);
    uint32_t rid = ksmb_domain_rid_of(n->c, ldb_msg_find_ldb_val(msg, "objectSid"));
    if (name == NULL || *name == '\0' || dn == NULL || rid == 0)
        return;
    struct nested_account* more =
        talloc_realloc(n->mem, n->accounts, struct nested_account, n->account_count + 1);
    const char* dn_copy = talloc_strdup(n->mem, dn);
    const char* name_copy = talloc_strdup(n->mem, name);
    if (more == NULL || dn_copy == NULL || name_copy == NULL) {
        n->no_memory = true;
        return;
    }
    n->accounts = more;
    n->accounts[n->account_count++] = (struct nested_account){
        dn_copy, name_copy, rid,
        ksmb_ldap_sid_type(ldb_msg_find_attr_as_uint(msg, "sAMAccountType", 0)),
        ldb_msg_find_attr_as_uint(msg, "primaryGroupID", 0)};
}

static void forget_batch(void* ctx) {
    struct nesting* n = ctx;
    n->account_count = n->batch_start;
}

static int by_dn(const void* a, const void* b) {
    return strcmp((*(const struct nested_account* const*)a)->dn,
                  (*(const struct nested_account* const*)b)->dn);
}

static const char* const account_attrs[] = {"sAMAccountName", "objectSid", "sAMAccountType",
                                            "primaryGroupID", NULL};

/* The accounts that the member DNs of group `g` name. A search by memberOf would cost a Samba
 * controller a pass over the whole directory per group; the scoped query reads only them. */
static NTSTATUS read_named(struct nesting* n, const struct nested_group* g) {
    if (g->member_count == 0)
        return NT_STATUS_OK;
    bool too_many = false;
    n->batch_start = n->account_count;
    NTSTATUS st = ksmb_ldap_scoped_search(n->c, n->mem, g->ldb_dn, "member", account_attrs,
                                          take_account, n, &too_many);
    if (too_many) {
        /* More than the server answers unpaged (a Windows controller's 1000). */
        forget_batch(n);
        char* filter = talloc_asprintf(n->mem, "(memberOf=%s)",
                                       ldb_binary_encode_string(n->mem, g->filter_dn));
        st = filter != NULL ? ksmb_ldap_search(n->c, n->mem, filter, account_attrs, take_account,
                                               forget_batch, n)
                            : NT_STATUS_NO_MEMORY;
    }
    return NT_STATUS_IS_OK(st) && n->no_memory ? NT_STATUS_NO_MEMORY : st;
}

/* The accounts whose primary group is one of groups [first, last). */
static NTSTATUS read_primary(struct nesting* n, size_t first, size_t last) {
    char* filter = talloc_strdup(n->mem, "(|");
    for (size_t i = first; filter != NULL && i < last; ++i)
        filter = talloc_asprintf_append_buffer(filter, "(primaryGroupID=%u)", n->groups[i].rid);
    filter = filter != NULL ? talloc_strdup_append_buffer(filter, ")") : NULL;
    if (filter == NULL)
        return NT_STATUS_NO_MEMORY;
    n->batch_start = n->account_count;
    NTSTATUS st =
        ksmb_ldap_search(n->c, n->mem, filter, account_attrs, take_account, forget_batch, n);
    return NT_STATUS_IS_OK(st) && n->no_memory ? NT_STATUS_NO_MEMORY : st;
}

/* Hands on each group's listing; `bounds[b]` is where the accounts of primary-group search b
 * begin. */
static NTSTATUS emit(struct nesting* n, const size_t* bounds, ksmb_nested_fn fn, void* ctx) {
    const struct nested_account** sorted =
        talloc_array(n->mem, const struct nested_account*, n->account_count + 1);
    if (sorted == NULL)
        return NT_STATUS_NO_MEMORY;
    for (size_t i = 0; i < n->account_count; ++i)
        sorted[i] = &n->accounts[i];
    if (n->account_count > 0)
        qsort(sorted, n->account_count, sizeof *sorted, by_dn);
    for (size_t i = 0; i < n->group_count; ++i) {
        const struct nested_group* g = &n->groups[i];
        fn(ctx, g->name, NULL, g->rid, SID_NAME_DOM_GRP);
        for (size_t k = 0; k < g->member_count && n->account_count > 0; ++k) {
            const struct nested_account key = {.dn = g->members[k]};
            const struct nested_account* p = &key;
            const struct nested_account** found =
                bsearch(&p, sorted, n->account_count, sizeof *sorted, by_dn);
            if (found != NULL)
                fn(ctx, g->name, (*found)->name, (*found)->rid, (*found)->type);
        }
        /* In the directory's order, from the search that asked for them. */
        const size_t b = i / GROUPS_PER_SEARCH;
        for (size_t a = bounds[b]; a < bounds[b + 1]; ++a)
            if (n->accounts[a].primary_group == g->rid)
                fn(ctx, g->name, n->accounts[a].name, n->accounts[a].rid, n->accounts[a].type);
    }
    return NT_STATUS_OK;
}

static NTSTATUS read_nesting(struct ksmb_conn* c, TALLOC_CTX* tmp, const char* group,
                             ksmb_nested_fn fn, void* ctx) {
    struct nesting n = {.c = c, .mem = tmp};
    struct nested_group top = {.name = group};
    struct ldb_dn* top_dn = NULL;
    NTSTATUS st =
        ksmb_ldap_global_group(c, tmp, group, &top_dn, &top.rid, &top.members, &top.member_count);
    if (!NT_STATUS_IS_OK(st))
        return st;
    top.dn = ldb_dn_get_casefold(top_dn);
    top.filter_dn = ldb_dn_get_linearized(top_dn);
    top.ldb_dn = top_dn;
    if (top.dn == NULL || top.filter_dn == NULL || !add_group(&n, &top))
        return NT_STATUS_NO_MEMORY;
    static const char* const group_attrs[] = {"sAMAccountName", "objectSid", "sAMAccountType",
                                              "member", NULL};
    char* filter =
        talloc_asprintf(tmp, "(&(objectClass=group)(memberOf:1.2.840.113556.1.4.1941:=%s))",
                        ldb_binary_encode_string(tmp, top.filter_dn));
    if (filter == NULL)
        return NT_STATUS_NO_MEMORY;
    st = ksmb_ldap_search(c, tmp, filter, group_attrs, take_nested_group, forget_nested_groups, &n);
    if (NT_STATUS_IS_OK(st) && n.no_memory)
        st = NT_STATUS_NO_MEMORY;
    /* Windows gives at most 1500 values of an attribute in a search of many entries. */
    for (size_t i = 1; NT_STATUS_IS_OK(st) && i < n.group_count; ++i)
        if (n.groups[i].ranged) {
            struct ldb_dn* dn = NULL;
            uint32_t rid = 0;
            st = ksmb_ldap_global_group(c, tmp, n.groups[i].name, &dn, &rid, &n.groups[i].members,
                                        &n.groups[i].member_count);
        }
    for (size_t i = 0; NT_STATUS_IS_OK(st) && i < n.group_count; ++i)
        st = read_named(&n, &n.groups[i]);
    const size_t searches = (n.group_count + GROUPS_PER_SEARCH - 1) / GROUPS_PER_SEARCH;
    size_t* bounds = NT_STATUS_IS_OK(st) ? talloc_array(tmp, size_t, searches + 1) : NULL;
    if (NT_STATUS_IS_OK(st) && bounds == NULL)
        st = NT_STATUS_NO_MEMORY;
    for (size_t b = 0; NT_STATUS_IS_OK(st) && b < searches; ++b) {
        const size_t last = (b + 1) * GROUPS_PER_SEARCH;
        bounds[b] = n.account_count;
        st = read_primary(&n, b * GROUPS_PER_SEARCH, last < n.group_count ? last : n.group_count);
    }
    if (!NT_STATUS_IS_OK(st))
        return st;
    bounds[searches] = n.account_count;
    return emit(&n, bounds, fn, ctx);
}

uint32_t ksmb_ldap_nested_groups(ksmb_session* s, const char* host, const char* group,
                                 ksmb_nested_fn fn, void* ctx) {
    struct ksmb_conn* c = NULL;
    NTSTATUS st = ksmb_ldap_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        st = tmp != NULL ? read_nesting(c, tmp, group, fn, ctx) : NT_STATUS_NO_MEMORY;
        talloc_free(tmp);
    }
    return ksmb_ldap_finish(s, c, st);
}
