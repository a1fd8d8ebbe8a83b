/* The names of groups and local groups that the group lists of one member listing look up: nearly
 * every member is in the same few groups, so each is named once per connection and listing. */
#include "samba/SambaRpcInternal.h"

#include <stdbool.h>
#include <string.h>
#include <strings.h>

#include <talloc.h>

/* Where the name of relative id `rid` of the given domain stands, or would stand, in the
 * connection's ordered list of names. */
static uint32_t name_slot(const struct ksmb_conn* c, bool builtin, uint32_t rid) {
    uint32_t lo = 0, hi = c->name_count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const struct ksmb_name* n = &c->names[mid];
        if (n->builtin < builtin || (n->builtin == builtin && n->rid < rid))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

static const struct ksmb_name* known_name(const struct ksmb_conn* c, bool builtin, uint32_t rid) {
    const uint32_t at = name_slot(c, builtin, rid);
    if (at < c->name_count && c->names[at].builtin == builtin && c->names[at].rid == rid)
        return &c->names[at];
    return NULL;
}

struct name_keeper {
    struct ksmb_conn* c;
    bool builtin;
    bool out_of_memory;
};

static void keep_name(void* ctx, const char* name, uint32_t rid, uint32_t type) {
    struct name_keeper* k = ctx;
    struct ksmb_conn* c = k->c;
    if (k->out_of_memory || known_name(c, k->builtin, rid) != NULL)
        return;
    if (c->name_count == c->name_capacity) {
        const uint32_t capacity = c->name_capacity == 0 ? 32 : 2 * c->name_capacity;
        struct ksmb_name* grown = talloc_realloc(c, c->names, struct ksmb_name, capacity);
        if (grown == NULL) {
            k->out_of_memory = true;
            return;
        }
        c->names = grown;
        c->name_capacity = capacity;
    }
    const char* copy = talloc_strdup(c->names, name);
    if (copy == NULL) {
        k->out_of_memory = true;
        return;
    }
    const uint32_t at = name_slot(c, k->builtin, rid);
    memmove(&c->names[at + 1], &c->names[at], (c->name_count - at) * sizeof c->names[0]);
    c->names[at] = (struct ksmb_name){k->builtin, rid, type, copy};
    c->name_count++;
}

NTSTATUS ksmb_lookup_group_rids(struct ksmb_conn* c, TALLOC_CTX* mem, struct policy_handle* domain,
                                const uint32_t* ids, uint32_t count, ksmb_entry_fn fn, void* ctx) {
    const bool builtin = domain == &c->builtin_h;
    uint32_t* unknown = talloc_array(mem, uint32_t, count);
    if (unknown == NULL)
        return NT_STATUS_NO_MEMORY;
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (known_name(c, builtin, ids[i]) == NULL)
            unknown[n++] = ids[i];
    if (n > 0) {
        struct name_keeper keeper = {c, builtin, false};
        NTSTATUS st = ksmb_lookup_rids(c, mem, domain, unknown, n, keep_name, &keeper);
        if (!NT_STATUS_IS_OK(st))
            return st;
        if (keeper.out_of_memory)
            return NT_STATUS_NO_MEMORY;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const struct ksmb_name* known = known_name(c, builtin, ids[i]);
        if (known != NULL) /* else the server could not name it */
            fn(ctx, known->name, ids[i], known->type);
    }
    return NT_STATUS_OK;
}

void ksmb_forget_names(ksmb_session* s, const char* host) {
    for (struct ksmb_conn* c = s->conns; c != NULL; c = c->next) {
        if (strcasecmp(c->host, host) != 0)
            continue;
        TALLOC_FREE(c->names);
        c->name_count = c->name_capacity = 0;
    }
}
