/* The SAMR and LSA calls of a session: groups, local groups, their members, account records and
 * the names of SIDs. */
#include "samba/SambaRpcInternal.h"

#include <stdbool.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <core/ntstatus.h>
#include <dcerpc.h>
#include <gen_ndr/lsa.h>
#include <gen_ndr/ndr_samr.h>
#include <gen_ndr/samr.h>
#include <gen_ndr/security.h>
#include <talloc.h>

/* SAMR answers at most this many names or ids per call. */
#define LOOKUP_CHUNK 1000

NTSTATUS ksmb_lookup_name(struct ksmb_conn* c, TALLOC_CTX* mem, struct policy_handle* domain,
                          const char* name, uint32_t* rid, uint32_t* type) {
    struct lsa_String names[1] = {{0}};
    struct samr_Ids rids = {0}, types = {0};
    struct samr_LookupNames r = {0};
    names[0].string = name;
    r.in.domain_handle = domain;
    r.in.num_names = 1;
    r.in.names = names;
    r.out.rids = &rids;
    r.out.types = &types;
    CALL(ksmb_samr_call(c, NDR_SAMR_LOOKUPNAMES, mem, &r), r);
    if (rids.count != 1 || types.count != 1 || rids.ids == NULL || types.ids == NULL)
        return NT_STATUS_NONE_MAPPED;
    *rid = rids.ids[0];
    *type = types.ids[0];
    return NT_STATUS_OK;
}

NTSTATUS ksmb_lookup_rids(struct ksmb_conn* c, TALLOC_CTX* mem, struct policy_handle* domain,
                          const uint32_t* ids, uint32_t count, ksmb_entry_fn fn, void* ctx) {
    for (uint32_t start = 0; start < count; start += LOOKUP_CHUNK) {
        uint32_t n = count - start < LOOKUP_CHUNK ? count - start : LOOKUP_CHUNK;
        struct lsa_Strings names = {0};
        struct samr_Ids types = {0};
        struct samr_LookupRids r = {0};
        r.in.domain_handle = domain;
        r.in.num_rids = n;
        r.in.rids = (uint32_t*)(ids + start);
        r.out.names = &names;
        r.out.types = &types;
        NTSTATUS st = ksmb_samr_call(c, NDR_SAMR_LOOKUPRIDS, mem, &r);
        if (!NT_STATUS_IS_OK(st))
            return st;
        if (NT_STATUS_EQUAL(r.out.result, NT_STATUS_NONE_MAPPED))
            continue; /* deleted accounts */
        if (!NT_STATUS_IS_OK(r.out.result) && !NT_STATUS_EQUAL(r.out.result, STATUS_SOME_UNMAPPED))
            return r.out.result;
        if (!LIST_OK(names.count, names.names) || !LIST_OK(types.count, types.ids))
            return NT_STATUS_INVALID_NETWORK_RESPONSE;
        for (uint32_t i = 0; i < names.count && i < n; ++i) {
            const char* name = names.names[i].string;
            if (name != NULL && *name != '\0')
                fn(ctx, name, ids[start + i], i < types.count ? types.ids[i] : 0);
        }
    }
    return NT_STATUS_OK;
}

static NTSTATUS enum_sam(struct ksmb_conn* c, TALLOC_CTX* mem, struct policy_handle* domain,
                         uint32_t opnum, ksmb_entry_fn fn, void* ctx) {
    uint32_t resume = 0;
    for (;;) {
        uint32_t count = 0;
        struct samr_SamArray* sam = NULL;
        NTSTATUS result;
        if (opnum == NDR_SAMR_ENUMDOMAINGROUPS) {
            struct samr_EnumDomainGroups r = {0};
            r.in.domain_handle = domain;
            r.in.max_size = 0xFFFF;
            r.in.resume_handle = &resume;
            r.out.resume_handle = &resume;
            r.out.sam = &sam;
            r.out.num_entries = &count;
            NTSTATUS st = ksmb_samr_call(c, opnum, mem, &r);
            if (!NT_STATUS_IS_OK(st))
                return st;
            result = r.out.result;
        } else {
            struct samr_EnumDomainAliases r = {0};
            r.in.domain_handle = domain;
            r.in.max_size = 0xFFFF;
            r.in.resume_handle = &resume;
            r.out.resume_handle = &resume;
            r.out.sam = &sam;
            r.out.num_entries = &count;
            NTSTATUS st = ksmb_samr_call(c, opnum, mem, &r);
            if (!NT_STATUS_IS_OK(st))
                return st;
            result = r.out.result;
        }
        if (!NT_STATUS_IS_OK(result) && !NT_STATUS_EQUAL(result, STATUS_MORE_ENTRIES))
            return result;
        if (sam != NULL && !LIST_OK(sam->count, sam->entries))
            return NT_STATUS_INVALID_NETWORK_RESPONSE;
        for (uint32_t i = 0; sam != NULL && i < sam->count; ++i)
            if (sam->entries[i].name.string != NULL)
                fn(ctx, sam->entries[i].name.string, sam->entries[i].idx, 0);
        if (!NT_STATUS_EQUAL(result, STATUS_MORE_ENTRIES) || count == 0)
            return NT_STATUS_OK;
    }
}

/* A call's use of a user handle: the connection's kept one while no other call uses it, else one
 * of the call's own, closed when the call ends. */
struct user_use {
    bool slot, own;
    struct policy_handle h;
    struct policy_handle* handle;
};

static NTSTATUS open_user(struct ksmb_conn* c, struct user_use* u, uint32_t rid) {
    if (!u->slot && !u->own && !c->user_busy) {
        c->user_busy = true;
        u->slot = true;
    }
    if (u->slot) {
        u->handle = &c->user_h;
        if (c->user_open && c->user_rid == rid)
            return NT_STATUS_OK;
        if (c->user_open) {
            c->user_open = false;
            NTSTATUS st = ksmb_close_handle(c, &c->user_h);
            if (ksmb_is_unreachable(st))
                return st;
        }
    } else if (u->own) {
        u->own = false;
        NTSTATUS st = ksmb_close_handle(c, &u->h);
        if (ksmb_is_unreachable(st))
            return st;
    }
    struct samr_OpenUser r = {0};
    r.in.domain_handle = &c->domain_h;
    r.in.access_mask = SEC_FLAG_MAXIMUM_ALLOWED;
    r.in.rid = rid;
    r.out.user_handle = u->slot ? &c->user_h : &u->h;
    CALL(ksmb_samr_call(c, NDR_SAMR_OPENUSER, c, &r), r);
    if (u->slot) {
        c->user_open = true;
        c->user_rid = rid;
    } else {
        u->own = true;
        u->handle = &u->h;
    }
    return NT_STATUS_OK;
}

static void end_user_use(struct ksmb_conn* c, struct user_use* u) {
    if (c == NULL)
        return;
    if (u->slot)
        c->user_busy = false;
    if (u->own && !c->dead)
        ksmb_close_handle(c, &u->h);
    u->slot = u->own = false;
}

/* The relative id of user `name`: the hint when it is one, else by lookup. */
static NTSTATUS user_rid(struct ksmb_conn* c, TALLOC_CTX* mem, const char* name, uint32_t hint,
                         uint32_t* rid) {
    if (hint != 0) {
        *rid = hint;
        return NT_STATUS_OK;
    }
    uint32_t type = 0;
    NTSTATUS st = ksmb_lookup_name(c, mem, &c->domain_h, name, rid, &type);
    if (NT_STATUS_EQUAL(st, NT_STATUS_NONE_MAPPED) ||
        (NT_STATUS_IS_OK(st) && type != SID_NAME_USER))
        return NT_STATUS_NO_SUCH_USER;
    return st;
}

static NTSTATUS query_user(struct ksmb_conn* c, TALLOC_CTX* mem, struct user_use* uu, uint32_t rid,
                           struct samr_UserInfo21** info) {
    NTSTATUS st = open_user(c, uu, rid);
    if (!NT_STATUS_IS_OK(st))
        return st;
    union samr_UserInfo* u = NULL;
    struct samr_QueryUserInfo r = {0};
    r.in.user_handle = uu->handle;
    r.in.level = 21;
    r.out.info = &u;
    CALL(ksmb_samr_call(c, NDR_SAMR_QUERYUSERINFO, mem, &r), r);
    if (u == NULL)
        return NT_STATUS_INVALID_NETWORK_RESPONSE;
    *info = &u->info21;
    return NT_STATUS_OK;
}

static const char* text(const struct lsa_String* s) {
    return s->string != NULL ? s->string : "";
}

/* ------------------------------------------------------------------------------ the calls --- */

uint32_t ksmb_enum_groups(ksmb_session* s, const char* host, ksmb_entry_fn fn, void* ctx) {
    struct ksmb_conn* c = NULL;
    NTSTATUS st = ksmb_get_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        st = enum_sam(c, tmp, &c->domain_h, NDR_SAMR_ENUMDOMAINGROUPS, fn, ctx);
        talloc_free(tmp);
    }
    return ksmb_finish(s, c, st);
}

uint32_t ksmb_enum_aliases(ksmb_session* s, const char* host, ksmb_entry_fn fn, void* ctx) {
    struct ksmb_conn* c = NULL;
    NTSTATUS st = ksmb_get_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        st = enum_sam(c, tmp, &c->builtin_h, NDR_SAMR_ENUMDOMAINALIASES, fn, ctx);
        if (NT_STATUS_IS_OK(st))
            st = enum_sam(c, tmp, &c->domain_h, NDR_SAMR_ENUMDOMAINALIASES, fn, ctx);
        talloc_free(tmp);
    }
    return ksmb_finish(s, c, st);
}

static NTSTATUS group_members(struct ksmb_conn* c, TALLOC_CTX* tmp, const char* group,
                              ksmb_entry_fn fn, void* ctx) {
    uint32_t rid = 0, type = 0;
    NTSTATUS st = ksmb_lookup_name(c, tmp, &c->domain_h, group, &rid, &type);
    if (NT_STATUS_EQUAL(st, NT_STATUS_NONE_MAPPED) ||
        (NT_STATUS_IS_OK(st) && type != SID_NAME_DOM_GRP))
        return NT_STATUS_NO_SUCH_GROUP;
    if (!NT_STATUS_IS_OK(st))
        return st;
    struct policy_handle gh;
    struct samr_OpenGroup og = {0};
    og.in.domain_handle = &c->domain_h;
    og.in.access_mask = SEC_FLAG_MAXIMUM_ALLOWED;
    og.in.rid = rid;
    og.out.group_handle = &gh;
    CALL(ksmb_samr_call(c, NDR_SAMR_OPENGROUP, tmp, &og), og);
    struct samr_RidAttrArray* rids = NULL;
    struct samr_QueryGroupMember qm = {0};
    qm.in.group_handle = &gh;
    qm.out.rids = &rids;
    st = ksmb_samr_call(c, NDR_SAMR_QUERYGROUPMEMBER, tmp, &qm);
    if (NT_STATUS_IS_OK(st))
        st = qm.out.result;
    NTSTATUS cst = ksmb_close_handle(c, &gh);
    if (NT_STATUS_IS_OK(st) && ksmb_is_unreachable(cst))
        st = cst;
    if (NT_STATUS_IS_OK(st) && rids != NULL && !LIST_OK(rids->count, rids->rids))
        st = NT_STATUS_INVALID_NETWORK_RESPONSE;
    if (NT_STATUS_IS_OK(st) && rids != NULL && rids->count > 0)
        st = ksmb_lookup_rids(c, tmp, &c->domain_h, rids->rids, rids->count, fn, ctx);
    return st;
}

uint32_t ksmb_group_members(ksmb_session* s, const char* host, const char* group, ksmb_entry_fn fn,
                            void* ctx) {
    struct ksmb_conn* c = NULL;
    NTSTATUS st = ksmb_get_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        st = group_members(c, tmp, group, fn, ctx);
        talloc_free(tmp);
    }
    uint32_t result = ksmb_finish(s, c, st);
    return NT_STATUS_EQUAL(st, NT_STATUS_NO_SUCH_GROUP) ? ST_GROUP_NOT_FOUND : result;
}

static NTSTATUS alias_members(struct ksmb_conn* c, TALLOC_CTX* tmp, const char* alias,
                              ksmb_entry_fn fn, void* ctx) {
    uint32_t rid = 0, type = 0;
    struct policy_handle* domain = &c->builtin_h;
    NTSTATUS st = ksmb_lookup_name(c, tmp, domain, alias, &rid, &type);
    if (NT_STATUS_EQUAL(st, NT_STATUS_NONE_MAPPED)) {
        domain = &c->domain_h;
        st = ksmb_lookup_name(c, tmp, domain, alias, &rid, &type);
    }
    if (NT_STATUS_EQUAL(st, NT_STATUS_NONE_MAPPED) ||
        (NT_STATUS_IS_OK(st) && type != SID_NAME_ALIAS))
        return NT_STATUS_NO_SUCH_ALIAS;
    if (!NT_STATUS_IS_OK(st))
        return st;
    struct policy_handle ah;
    struct samr_OpenAlias oa = {0};
    oa.in.domain_handle = domain;
    oa.in.access_mask = SEC_FLAG_MAXIMUM_ALLOWED;
    oa.in.rid = rid;
    oa.out.alias_handle = &ah;
    CALL(ksmb_samr_call(c, NDR_SAMR_OPENALIAS, tmp, &oa), oa);
    struct lsa_SidArray sids = {0};
    struct samr_GetMembersInAlias gm = {0};
    gm.in.alias_handle = &ah;
    gm.out.sids = &sids;
    st = ksmb_samr_call(c, NDR_SAMR_GETMEMBERSINALIAS, tmp, &gm);
    if (NT_STATUS_IS_OK(st))
        st = gm.out.result;
    NTSTATUS cst = ksmb_close_handle(c, &ah);
    if (NT_STATUS_IS_OK(st) && ksmb_is_unreachable(cst))
        st = cst;
    if (NT_STATUS_IS_OK(st) && !LIST_OK(sids.num_sids, sids.sids))
        st = NT_STATUS_INVALID_NETWORK_RESPONSE;
    for (uint32_t i = 0; NT_STATUS_IS_OK(st) && i < sids.num_sids; ++i) {
        if (sids.sids[i].sid == NULL)
            continue;
        char* t = ksmb_sid_text(tmp, sids.sids[i].sid);
        if (t == NULL)
            return NT_STATUS_NO_MEMORY;
        fn(ctx, t, 0, 0);
    }
    return st;
}

uint32_t ksmb_alias_members(ksmb_session* s, const char* host, const char* alias, ksmb_entry_fn fn,
                            void* ctx) {
    struct ksmb_conn* c = NULL;
    NTSTATUS st = ksmb_get_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        st = alias_members(c, tmp, alias, fn, ctx);
        talloc_free(tmp);
    }
    uint32_t result = ksmb_finish(s, c, st);
    return NT_STATUS_EQUAL(st, NT_STATUS_NO_SUCH_ALIAS) ? ST_NO_SUCH_ALIAS : result;
}

/* The account record of `user`; with a hint whose account turns out to have another name (it was
 * renamed since the hint was taken), looks the name up after all. */
static NTSTATUS user_info21(struct ksmb_conn* c, TALLOC_CTX* tmp, struct user_use* uu,
                            const char* user, uint32_t hint, struct samr_UserInfo21** info) {
    uint32_t rid = 0;
    NTSTATUS st = user_rid(c, tmp, user, hint, &rid);
    if (NT_STATUS_IS_OK(st))
        st = query_user(c, tmp, uu, rid, info);
    if (hint != 0 &&
        (NT_STATUS_EQUAL(st, NT_STATUS_NO_SUCH_USER) ||
         (NT_STATUS_IS_OK(st) && strcasecmp(text(&(*info)->account_name), user) != 0))) {
        st = user_rid(c, tmp, user, 0, &rid);
        if (NT_STATUS_IS_OK(st))
            st = query_user(c, tmp, uu, rid, info);
    }
    return st;
}

uint32_t ksmb_user_info(ksmb_session* s, const char* host, const char* user, uint32_t rid_hint,
                        ksmb_user_fn fn, void* ctx) {
    struct ksmb_conn* c = NULL;
    NTSTATUS st = ksmb_get_user_conn(s, host, rid_hint, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        struct samr_UserInfo21* i = NULL;
        struct user_use uu = {0};
        st = user_info21(c, tmp, &uu, user, rid_hint, &i);
        if (NT_STATUS_IS_OK(st)) {
            ksmb_user u = {0};
            u.account_name = text(&i->account_name);
            u.full_name = text(&i->full_name);
            u.home_directory = text(&i->home_directory);
            u.home_drive = text(&i->home_drive);
            u.logon_script = text(&i->logon_script);
            u.profile_path = text(&i->profile_path);
            u.description = text(&i->description);
            u.comment = text(&i->comment);
            u.last_logon = i->last_logon;
            u.last_logoff = i->last_logoff;
            u.last_password_change = i->last_password_change;
            u.acct_expiry = i->acct_expiry;
            u.rid = i->rid;
            u.primary_gid = i->primary_gid;
            u.acct_flags = i->acct_flags;
            u.bad_password_count = i->bad_password_count;
            u.logon_count = i->logon_count;
            u.password_expired = i->password_expired;
            fn(ctx, &u);
        }
        end_user_use(c, &uu);
        talloc_free(tmp);
    }
    uint32_t result = ksmb_finish(s, c, st);
    return NT_STATUS_EQUAL(st, NT_STATUS_NO_SUCH_USER) ? ST_USER_NOT_FOUND : result;
}

static NTSTATUS groups_of_user(struct ksmb_conn* c, TALLOC_CTX* tmp, struct user_use* uu,
                               const char* user, uint32_t hint, uint32_t* rid,
                               struct samr_RidWithAttributeArray** groups) {
    NTSTATUS st = user_rid(c, tmp, user, hint, rid);
    if (NT_STATUS_IS_OK(st))
        st = open_user(c, uu, *rid);
    if (!NT_STATUS_IS_OK(st))
        return st;
    struct samr_GetGroupsForUser r = {0};
    r.in.user_handle = uu->handle;
    r.out.rids = groups;
    CALL(ksmb_samr_call(c, NDR_SAMR_GETGROUPSFORUSER, tmp, &r), r);
    if (*groups != NULL && !LIST_OK((*groups)->count, (*groups)->rids))
        return NT_STATUS_INVALID_NETWORK_RESPONSE;
    return NT_STATUS_OK;
}

uint32_t ksmb_user_groups(ksmb_session* s, const char* host, const char* user, uint32_t rid_hint,
                          ksmb_entry_fn fn, void* ctx) {
    struct ksmb_conn* c = NULL;
    NTSTATUS st = ksmb_get_user_conn(s, host, rid_hint, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        uint32_t rid = 0;
        struct samr_RidWithAttributeArray* groups = NULL;
        struct user_use uu = {0};
        st = groups_of_user(c, tmp, &uu, user, rid_hint, &rid, &groups);
        end_user_use(c, &uu);
        if (NT_STATUS_IS_OK(st) && groups != NULL && groups->count > 0) {
            uint32_t* ids = talloc_array(tmp, uint32_t, groups->count);
            if (ids == NULL)
                st = NT_STATUS_NO_MEMORY;
            for (uint32_t i = 0; ids != NULL && i < groups->count; ++i)
                ids[i] = groups->rids[i].rid;
            if (ids != NULL)
                st = ksmb_lookup_group_rids(c, tmp, &c->domain_h, ids, groups->count, fn, ctx);
        }
        talloc_free(tmp);
    }
    uint32_t result = ksmb_finish(s, c, st);
    return NT_STATUS_EQUAL(st, NT_STATUS_NO_SUCH_USER) ? ST_USER_NOT_FOUND : result;
}

static NTSTATUS aliases_in(struct ksmb_conn* c, TALLOC_CTX* tmp, struct policy_handle* domain,
                           struct lsa_SidArray* sids, ksmb_entry_fn fn, void* ctx) {
    struct samr_Ids rids = {0};
    struct samr_GetAliasMembership r = {0};
    r.in.domain_handle = domain;
    r.in.sids = sids;
    r.out.rids = &rids;
    CALL(ksmb_samr_call(c, NDR_SAMR_GETALIASMEMBERSHIP, tmp, &r), r);
    if (rids.count == 0)
        return NT_STATUS_OK;
    if (rids.ids == NULL)
        return NT_STATUS_INVALID_NETWORK_RESPONSE;
    return ksmb_lookup_group_rids(c, tmp, domain, rids.ids, rids.count, fn, ctx);
}

uint32_t ksmb_user_aliases(ksmb_session* s, const char* host, const char* user, uint32_t rid_hint,
                           int indirect, ksmb_entry_fn fn, void* ctx) {
    struct ksmb_conn* c = NULL;
    NTSTATUS st = ksmb_get_user_conn(s, host, rid_hint, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        uint32_t rid = 0;
        struct samr_RidWithAttributeArray* groups = NULL;
        struct user_use uu = {0};
        if (indirect) {
            st = groups_of_user(c, tmp, &uu, user, rid_hint, &rid, &groups);
            end_user_use(c, &uu);
        } else {
            st = user_rid(c, tmp, user, rid_hint, &rid);
        }
        /* The user's SID and its groups' SIDs, as many as one request may carry. */
        uint32_t n = 1 + (groups != NULL ? groups->count : 0);
        if (NT_STATUS_IS_OK(st) && (n == 0 || n > 20480))
            st = NT_STATUS_INVALID_NETWORK_RESPONSE;
        struct lsa_SidPtr* ptrs = talloc_zero_array(tmp, struct lsa_SidPtr, n);
        struct dom_sid* sids = talloc_zero_array(tmp, struct dom_sid, n);
        if (ptrs == NULL || sids == NULL)
            st = NT_STATUS_NO_MEMORY;
        if (NT_STATUS_IS_OK(st)) {
            sids[0] = ksmb_sid_with_rid(&c->domain_sid, rid);
            for (uint32_t i = 1; i < n; ++i)
                sids[i] = ksmb_sid_with_rid(&c->domain_sid, groups->rids[i - 1].rid);
            for (uint32_t i = 0; i < n; ++i)
                ptrs[i].sid = &sids[i];
            struct lsa_SidArray array = {.num_sids = n, .sids = ptrs};
            st = aliases_in(c, tmp, &c->domain_h, &array, fn, ctx);
            if (NT_STATUS_IS_OK(st))
                st = aliases_in(c, tmp, &c->builtin_h, &array, fn, ctx);
        }
        talloc_free(tmp);
    }
    uint32_t result = ksmb_finish(s, c, st);
    return NT_STATUS_EQUAL(st, NT_STATUS_NO_SUCH_USER) ? ST_USER_NOT_FOUND : result;
}

/* Whether any of `sids` is a direct member of a local group of `domain`. */
static NTSTATUS any_alias(struct ksmb_conn* c, TALLOC_CTX* tmp, struct policy_handle* domain,
                          struct lsa_SidArray* sids, bool* any) {
    struct samr_Ids rids = {0};
    struct samr_GetAliasMembership r = {0};
    r.in.domain_handle = domain;
    r.in.sids = sids;
    r.out.rids = &rids;
    CALL(ksmb_samr_call(c, NDR_SAMR_GETALIASMEMBERSHIP, tmp, &r), r);
    *any = rids.count > 0;
    return NT_STATUS_OK;
}

uint32_t ksmb_users_without_aliases(ksmb_session* s, const char* host, const uint32_t* rids,
                                    uint32_t count, int* none) {
    *none = 0;
    if (count == 0 || count > KSMB_ALIAS_BATCH_MAX)
        return ST_INVALID_PARAMETER;
    struct ksmb_conn* c = NULL;
    NTSTATUS st = ksmb_get_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        struct lsa_SidPtr* ptrs = talloc_zero_array(tmp, struct lsa_SidPtr, count);
        struct dom_sid* sids = talloc_zero_array(tmp, struct dom_sid, count);
        if (ptrs == NULL || sids == NULL)
            st = NT_STATUS_NO_MEMORY;
        for (uint32_t i = 0; NT_STATUS_IS_OK(st) && i < count; ++i) {
            sids[i] = ksmb_sid_with_rid(&c->domain_sid, rids[i]);
            ptrs[i].sid = &sids[i];
        }
        /* The union of their memberships is empty exactly when each one's is. */
        struct lsa_SidArray array = {.num_sids = count, .sids = ptrs};
        bool any = false;
        if (NT_STATUS_IS_OK(st))
            st = any_alias(c, tmp, &c->domain_h, &array, &any);
        if (NT_STATUS_IS_OK(st) && !any)
            st = any_alias(c, tmp, &c->builtin_h, &array, &any);
        if (NT_STATUS_IS_OK(st))
            *none = any ? 0 : 1;
        talloc_free(tmp);
    }
    return ksmb_finish(s, c, st);
}

static NTSTATUS open_lsa(struct ksmb_session* s, struct ksmb_conn* c) {
    if (c->lsa != NULL)
        return NT_STATUS_OK;
    TALLOC_CTX* tmp = talloc_new(c);
    NTSTATUS st = ksmb_pipe_connect(s, c, &c->lsa, &ndr_table_lsarpc);
    if (NT_STATUS_IS_OK(st)) {
        struct lsa_ObjectAttribute attr = {0};
        struct lsa_OpenPolicy2 r = {0};
        r.in.system_name = talloc_asprintf(tmp, "\\\\%s", c->host);
        r.in.attr = &attr;
        r.in.access_mask = SEC_FLAG_MAXIMUM_ALLOWED;
        r.out.handle = &c->lsa_h;
        st = ksmb_lsa_call(c, "lsa_OpenPolicy2", tmp, &r);
        if (NT_STATUS_IS_OK(st))
            st = r.out.result;
    }
    if (!NT_STATUS_IS_OK(st))
        TALLOC_FREE(c->lsa);
    talloc_free(tmp);
    return st;
}

uint32_t ksmb_lookup_sid(ksmb_session* s, const char* host, const char* sid_string,
                         ksmb_entry_fn fn, void* ctx, char* domain, uint32_t domain_size) {
    if (domain_size > 0)
        domain[0] = '\0';
    struct dom_sid sid;
    if (!ksmb_parse_sid(sid_string, &sid))
        return ST_INVALID_PARAMETER;
    struct ksmb_conn* c = NULL;
    NTSTATUS st = ksmb_get_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st))
        st = open_lsa(s, c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        struct lsa_SidPtr ptr = {.sid = &sid};
        struct lsa_SidArray sids = {.num_sids = 1, .sids = &ptr};
        struct lsa_TransNameArray2 names = {0};
        struct lsa_RefDomainList* domains = NULL;
        uint32_t count = 0;
        struct lsa_LookupSids2 r = {0};
        r.in.handle = &c->lsa_h;
        r.in.sids = &sids;
        r.in.level = LSA_LOOKUP_NAMES_ALL;
        r.in.lookup_options = 0;
        r.in.client_revision = LSA_CLIENT_REVISION_2;
        r.in.names = &names;
        r.in.count = &count;
        r.out.domains = &domains;
        r.out.names = &names;
        r.out.count = &count;
        st = ksmb_lsa_call(c, "lsa_LookupSids2", tmp, &r);
        if (NT_STATUS_IS_OK(st)) {
            st = r.out.result;
            /* A SID the server cannot name is an answer, not a failure. */
            if (NT_STATUS_EQUAL(st, NT_STATUS_NONE_MAPPED) ||
                NT_STATUS_EQUAL(st, STATUS_SOME_UNMAPPED))
                st = NT_STATUS_OK;
        }
        if (NT_STATUS_IS_OK(st)) {
            const char* name = NULL;
            uint32_t type = 8; /* SID_NAME_UNKNOWN */
            if (names.count == 1 && names.names != NULL) {
                const struct lsa_TranslatedName2* n = &names.names[0];
                type = (uint32_t)n->sid_type;
                if (type != 8 && type != 7) /* unknown, invalid */
                    name = n->name.string;
                if (domains != NULL && domains->domains != NULL && n->sid_index < domains->count &&
                    domains->domains[n->sid_index].name.string && domain_size > 0)
                    snprintf(domain, domain_size, "%s", domains->domains[n->sid_index].name.string);
            }
            fn(ctx, name, 0, type);
        }
        talloc_free(tmp);
    }
    return ksmb_finish(s, c, st);
}

/* One LSA policy domain of `c`'s server: its name and SID text into `name` and `sid`
 * (capacity `size` each), both left empty when the server names none. */
static NTSTATUS policy_domain(struct ksmb_conn* c, TALLOC_CTX* tmp, enum lsa_PolicyInfo level,
                              char* name, char* sid, uint32_t size) {
    union lsa_PolicyInformation* info = NULL;
    struct lsa_QueryInfoPolicy r = {0};
    r.in.handle = &c->lsa_h;
    r.in.level = level;
    r.out.info = &info;
    NTSTATUS st = ksmb_lsa_call(c, "lsa_QueryInfoPolicy", tmp, &r);
    if (NT_STATUS_IS_OK(st))
        st = r.out.result;
    if (!NT_STATUS_IS_OK(st) || info == NULL)
        return st;
    const char* n = level == LSA_POLICY_INFO_DOMAIN ? info->domain.name.string
                                                    : info->account_domain.name.string;
    const struct dom_sid* d =
        level == LSA_POLICY_INFO_DOMAIN ? info->domain.sid : info->account_domain.sid;
    snprintf(name, size, "%s", n != NULL ? n : "");
    const char* text = d != NULL ? ksmb_sid_text(tmp, d) : NULL;
    snprintf(sid, size, "%s", text != NULL ? text : "");
    return NT_STATUS_OK;
}

uint32_t ksmb_server_domains(ksmb_session* s, const char* host, ksmb_server_domain* account,
                             ksmb_server_domain* primary) {
    memset(account, 0, sizeof *account);
    memset(primary, 0, sizeof *primary);
    struct ksmb_conn* c = NULL;
    NTSTATUS st = ksmb_get_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st))
        st = open_lsa(s, c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        st = policy_domain(c, tmp, LSA_POLICY_INFO_ACCOUNT_DOMAIN, account->name, account->sid,
                           sizeof account->name);
        if (NT_STATUS_IS_OK(st))
            st = policy_domain(c, tmp, LSA_POLICY_INFO_DOMAIN, primary->name, primary->sid,
                               sizeof primary->name);
        talloc_free(tmp);
    }
    return ksmb_finish(s, c, st);
}

/* The members of one group as relative ids, without names. */
static NTSTATUS group_member_rids(struct ksmb_conn* c, TALLOC_CTX* tmp, uint32_t rid,
                                  struct samr_RidAttrArray** rids) {
    struct policy_handle gh;
    struct samr_OpenGroup og = {0};
    og.in.domain_handle = &c->domain_h;
    og.in.access_mask = SEC_FLAG_MAXIMUM_ALLOWED;
    og.in.rid = rid;
    og.out.group_handle = &gh;
    CALL(ksmb_samr_call(c, NDR_SAMR_OPENGROUP, tmp, &og), og);
    struct samr_QueryGroupMember qm = {0};
    qm.in.group_handle = &gh;
    qm.out.rids = rids;
    NTSTATUS st = ksmb_samr_call(c, NDR_SAMR_QUERYGROUPMEMBER, tmp, &qm);
    if (NT_STATUS_IS_OK(st))
        st = qm.out.result;
    NTSTATUS cst = ksmb_close_handle(c, &gh);
    if (NT_STATUS_IS_OK(st) && ksmb_is_unreachable(cst))
        st = cst;
    if (NT_STATUS_IS_OK(st) && *rids != NULL && !LIST_OK((*rids)->count, (*rids)->rids))
        st = NT_STATUS_INVALID_NETWORK_RESPONSE;
    return st;
}

struct rid_list {
    uint32_t* rids;
    uint32_t count;
};

static void collect_rid(void* ctx, const char* text, uint32_t rid, uint32_t type) {
    (void)text;
    struct rid_list* l = ctx;
    if (type == SID_NAME_USER || type == SID_NAME_DOM_GRP) {
        l->rids[l->count] = rid;
        l->rids[l->count + 1] = type;
        l->count += 2;
    }
}

static NTSTATUS builtin_alias_accounts(struct ksmb_conn* c, TALLOC_CTX* tmp, uint32_t alias_rid,
                                       ksmb_entry_fn fn, void* ctx) {
    struct policy_handle ah;
    struct samr_OpenAlias oa = {0};
    oa.in.domain_handle = &c->builtin_h;
    oa.in.access_mask = SEC_FLAG_MAXIMUM_ALLOWED;
    oa.in.rid = alias_rid;
    oa.out.alias_handle = &ah;
    NTSTATUS st = ksmb_samr_call(c, NDR_SAMR_OPENALIAS, tmp, &oa);
    if (!NT_STATUS_IS_OK(st))
        return st;
    if (NT_STATUS_EQUAL(oa.out.result, NT_STATUS_NO_SUCH_ALIAS))
        return NT_STATUS_OK; /* a server without this builtin group */
    if (!NT_STATUS_IS_OK(oa.out.result))
        return oa.out.result;
    struct lsa_SidArray sids = {0};
    struct samr_GetMembersInAlias gm = {0};
    gm.in.alias_handle = &ah;
    gm.out.sids = &sids;
    st = ksmb_samr_call(c, NDR_SAMR_GETMEMBERSINALIAS, tmp, &gm);
    if (NT_STATUS_IS_OK(st))
        st = gm.out.result;
    NTSTATUS cst = ksmb_close_handle(c, &ah);
    if (NT_STATUS_IS_OK(st) && ksmb_is_unreachable(cst))
        st = cst;
    if (NT_STATUS_IS_OK(st) && !LIST_OK(sids.num_sids, sids.sids))
        st = NT_STATUS_INVALID_NETWORK_RESPONSE;
    if (!NT_STATUS_IS_OK(st))
        return st;

    /* Members of the account domain, by relative id; others cannot be its accounts. */
    uint32_t* rids = talloc_array(tmp, uint32_t, sids.num_sids + 1);
    uint32_t n = 0;
    if (rids == NULL)
        return NT_STATUS_NO_MEMORY;
    for (uint32_t i = 0; i < sids.num_sids; ++i) {
        const struct dom_sid* m = sids.sids[i].sid;
        if (m == NULL || m->num_auths != c->domain_sid.num_auths + 1)
            continue;
        struct dom_sid prefix = *m;
        prefix.num_auths--;
        if (memcmp(&prefix, &c->domain_sid,
                   offsetof(struct dom_sid, sub_auths) + sizeof(uint32_t) * prefix.num_auths) == 0)
            rids[n++] = m->sub_auths[m->num_auths - 1];
    }
    if (n == 0)
        return NT_STATUS_OK;
    struct rid_list typed = {talloc_array(tmp, uint32_t, 2 * n), 0};
    if (typed.rids == NULL)
        return NT_STATUS_NO_MEMORY;
    st = ksmb_lookup_rids(c, tmp, &c->domain_h, rids, n, collect_rid, &typed);
    for (uint32_t i = 0; NT_STATUS_IS_OK(st) && i < typed.count; i += 2) {
        fn(ctx, NULL, typed.rids[i], typed.rids[i + 1]);
        if (typed.rids[i + 1] != SID_NAME_DOM_GRP)
            continue;
        struct samr_RidAttrArray* members = NULL;
        st = group_member_rids(c, tmp, typed.rids[i], &members);
        for (uint32_t k = 0; NT_STATUS_IS_OK(st) && members != NULL && k < members->count; ++k)
            fn(ctx, NULL, members->rids[k], SID_NAME_USER);
    }
    return st;
}

uint32_t ksmb_builtin_alias_accounts(ksmb_session* s, const char* host, uint32_t alias_rid,
                                     ksmb_entry_fn fn, void* ctx) {
    struct ksmb_conn* c = NULL;
    NTSTATUS st = ksmb_get_conn(s, host, &c);
    if (NT_STATUS_IS_OK(st)) {
        TALLOC_CTX* tmp = talloc_new(c);
        st = builtin_alias_accounts(c, tmp, alias_rid, fn, ctx);
        talloc_free(tmp);
    }
    return ksmb_finish(s, c, st);
}
