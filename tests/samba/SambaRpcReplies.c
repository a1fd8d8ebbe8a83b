/* The RPC layer against replies that no well-behaved server sends, without any server: every call
 * goes to fake_binding_handle_call below instead of the network, on a connection set up by hand. */
#define dcerpc_binding_handle_call fake_binding_handle_call
#include "samba/SambaRpcGroupNames.c"
#include "samba/SambaRpcLdap.c"
#include "samba/SambaRpcSamr.c"
#include "samba/SambaRpcSession.c"
#undef dcerpc_binding_handle_call

#include "SambaRpcReplies.h"

static int reply_kind;

/* A list of `count` entries whose array is missing, or a well-formed one of two entries. */
static bool broken(int kind) {
    return reply_kind == kind;
}

static uint32_t type_of(const char* name) {
    return name[0] == 'G' ? SID_NAME_DOM_GRP : name[0] == 'A' ? SID_NAME_ALIAS : SID_NAME_USER;
}

/* What a sequence of calls sends, one line a request: the connection's letter and the call. */
static char* sent_log;

NTSTATUS fake_binding_handle_call(struct dcerpc_binding_handle* h, const struct GUID* object,
                                  const struct ndr_interface_table* table, uint32_t opnum,
                                  TALLOC_CTX* mem, void* r) {
    (void)object;
    if (sent_log != NULL && table == &ndr_table_samr) {
        sent_log = talloc_asprintf_append(sent_log, "%c %s", h != NULL ? *(const char*)h : '?',
                                          table->calls[opnum].name);
        const struct samr_LookupRids* q = r;
        for (uint32_t i = 0; opnum == NDR_SAMR_LOOKUPRIDS && i < q->in.num_rids; ++i)
            sent_log = talloc_asprintf_append(sent_log, " %u", q->in.rids[i]);
        sent_log = talloc_asprintf_append(sent_log, "\n");
    }
    static struct dom_sid sids[2];
    ksmb_parse_sid("S-1-5-21-1-2-3-1001", &sids[0]);
    ksmb_parse_sid("S-1-5-21-1-2-3-1002", &sids[1]);
    if (table == &ndr_table_lsarpc) {
        if (opnum != lsa_opnum("lsa_LookupSids2"))
            return NT_STATUS_OK;
        struct lsa_LookupSids2* q = r;
        q->out.names->count = 1;
        q->out.names->names = talloc_zero_array(mem, struct lsa_TranslatedName2, 1);
        q->out.names->names[0].sid_type = SID_NAME_USER;
        q->out.names->names[0].name.string = "member";
        *q->out.domains = talloc_zero(mem, struct lsa_RefDomainList);
        (*q->out.domains)->count = 1;
        if (!broken(KSMB_REPLY_LSA_DOMAINS)) {
            (*q->out.domains)->domains = talloc_zero_array(mem, struct lsa_DomainInfo, 1);
            (*q->out.domains)->domains[0].name.string = "FAKE";
        }
        q->out.result = NT_STATUS_OK;
        return NT_STATUS_OK;
    }
    switch (opnum) {
    case NDR_SAMR_LOOKUPNAMES: {
        struct samr_LookupNames* q = r;
        q->out.rids->count = q->out.types->count = 1;
        if (!broken(KSMB_REPLY_LOOKUP_NAMES)) {
            q->out.rids->ids = talloc_array(mem, uint32_t, 1);
            q->out.types->ids = talloc_array(mem, uint32_t, 1);
            q->out.rids->ids[0] = 1000;
            q->out.types->ids[0] = type_of(q->in.names[0].string);
        }
        q->out.result = NT_STATUS_OK;
        break;
    }
    case NDR_SAMR_QUERYGROUPMEMBER: {
        struct samr_QueryGroupMember* q = r;
        *q->out.rids = talloc_zero(mem, struct samr_RidAttrArray);
        (*q->out.rids)->count = 2;
        if (!broken(KSMB_REPLY_GROUP_MEMBERS)) {
            (*q->out.rids)->rids = talloc_array(mem, uint32_t, 2);
            (*q->out.rids)->rids[0] = 1001;
            (*q->out.rids)->rids[1] = 1002;
        }
        q->out.result = NT_STATUS_OK;
        break;
    }
    case NDR_SAMR_LOOKUPRIDS: {
        struct samr_LookupRids* q = r;
        q->out.names->count = q->out.types->count = q->in.num_rids;
        if (!broken(KSMB_REPLY_RID_NAMES)) {
            q->out.names->names = talloc_zero_array(mem, struct lsa_String, q->in.num_rids);
            q->out.types->ids = talloc_zero_array(mem, uint32_t, q->in.num_rids);
            for (uint32_t i = 0; i < q->in.num_rids; ++i) {
                q->out.names->names[i].string = talloc_asprintf(mem, "name%u", q->in.rids[i]);
                q->out.types->ids[i] = SID_NAME_USER;
            }
        }
        q->out.result = NT_STATUS_OK;
        break;
    }
    case NDR_SAMR_GETMEMBERSINALIAS: {
        struct samr_GetMembersInAlias* q = r;
        q->out.sids->num_sids = 2;
        if (!broken(KSMB_REPLY_ALIAS_MEMBERS)) {
            q->out.sids->sids = talloc_zero_array(mem, struct lsa_SidPtr, 2);
            q->out.sids->sids[0].sid = &sids[0];
            q->out.sids->sids[1].sid = &sids[1];
        }
        q->out.result = NT_STATUS_OK;
        break;
    }
    case NDR_SAMR_GETGROUPSFORUSER: {
        struct samr_GetGroupsForUser* q = r;
        *q->out.rids = talloc_zero(mem, struct samr_RidWithAttributeArray);
        (*q->out.rids)->count = broken(KSMB_REPLY_USER_GROUPS_HUGE) ? 0xFFFFFFFF : 2;
        if (!broken(KSMB_REPLY_USER_GROUPS) && !broken(KSMB_REPLY_USER_GROUPS_HUGE)) {
            (*q->out.rids)->rids = talloc_zero_array(mem, struct samr_RidWithAttribute, 2);
            (*q->out.rids)->rids[0].rid = 513;
            (*q->out.rids)->rids[1].rid = 1100;
        }
        q->out.result = NT_STATUS_OK;
        break;
    }
    case NDR_SAMR_GETALIASMEMBERSHIP: {
        struct samr_GetAliasMembership* q = r;
        q->out.rids->count = 2;
        if (!broken(KSMB_REPLY_USER_ALIASES)) {
            q->out.rids->ids = talloc_array(mem, uint32_t, 2);
            q->out.rids->ids[0] = 1100;
            q->out.rids->ids[1] = 1200;
        }
        q->out.result = NT_STATUS_OK;
        break;
    }
    case NDR_SAMR_QUERYUSERINFO: {
        struct samr_QueryUserInfo* q = r;
        *q->out.info = talloc_zero(mem, union samr_UserInfo);
        (*q->out.info)->info21.account_name.string = "U";
        (*q->out.info)->info21.rid = 1001;
        q->out.result = NT_STATUS_OK;
        break;
    }
    default: /* opening and closing handles */
        break;
    }
    return NT_STATUS_OK;
}

static void count_entry(void* ctx, const char* text, uint32_t rid, uint32_t type) {
    (void)text;
    (void)rid;
    (void)type;
    ++*(int*)ctx;
}

uint32_t ksmb_reply_check(int kind, int call, int* entries) {
    *entries = 0;
    reply_kind = kind;
    ksmb_session* s = ksmb_session_new();
    if (s == NULL || ksmb_logon_password(s, "FAKE", "user", "password") != ST_OK) {
        ksmb_session_free(s);
        return ST_NOT_ENOUGH_MEMORY;
    }
    /* The connection a first call would have made, with its pipes answered by the fake. */
    struct ksmb_conn* c = talloc_zero(s, struct ksmb_conn);
    c->session = s;
    c->host = talloc_strdup(c, "fake");
    c->samr = talloc_zero(c, struct dcerpc_pipe);
    c->lsa = talloc_zero(c, struct dcerpc_pipe);
    ksmb_parse_sid("S-1-5-21-1-2-3", &c->domain_sid);
    c->ready = true;
    c->samr_open = true;
    s->conns = c;

    uint32_t st = ST_OK;
    char domain[64];
    switch (call) {
    case KSMB_CALL_GROUP_MEMBERS:
        st = ksmb_group_members(s, "fake", "G", count_entry, entries);
        break;
    case KSMB_CALL_ALIAS_MEMBERS:
        st = ksmb_alias_members(s, "fake", "A", count_entry, entries);
        break;
    case KSMB_CALL_USER_GROUPS:
        st = ksmb_user_groups(s, "fake", "U", 0, count_entry, entries);
        break;
    case KSMB_CALL_USER_ALIASES:
        st = ksmb_user_aliases(s, "fake", "U", 0, 0, count_entry, entries);
        break;
    case KSMB_CALL_USER_ALIASES_INDIRECT:
        st = ksmb_user_aliases(s, "fake", "U", 0, 1, count_entry, entries);
        break;
    case KSMB_CALL_BUILTIN_ACCOUNTS:
        st = ksmb_builtin_alias_accounts(s, "fake", 544, count_entry, entries);
        break;
    case KSMB_CALL_LOOKUP_SID:
        st = ksmb_lookup_sid(s, "fake", "S-1-5-21-1-2-3-1001", count_entry, entries, domain,
                             sizeof domain);
        break;
    }
    ksmb_session_free(s);
    return st;
}

static void log_entry(void* ctx, const char* text, uint32_t rid, uint32_t type) {
    (void)ctx;
    sent_log = talloc_asprintf_append(sent_log, "= %s %u %u\n", text, rid, type);
}

static void log_user(void* ctx, const ksmb_user* u) {
    (void)ctx;
    (void)u;
    sent_log = talloc_asprintf_append(sent_log, "= record\n");
}

/* A connection set up by hand on `s`, its pipes answered by the fake and tagged `letter`. */
static struct ksmb_conn* fake_conn(ksmb_session* s, const char* letter) {
    struct ksmb_conn* c = talloc_zero(s, struct ksmb_conn);
    c->session = s;
    c->host = talloc_strdup(c, "fake");
    c->samr = talloc_zero(c, struct dcerpc_pipe);
    c->samr->binding_handle = (struct dcerpc_binding_handle*)letter;
    ksmb_parse_sid("S-1-5-21-1-2-3", &c->domain_sid);
    c->ready = true;
    c->samr_open = true;
    c->next = s->conns;
    s->conns = c;
    return c;
}

const char* ksmb_reply_sequence(const int* calls, int count, uint32_t kept_rid) {
    static char text[4096];
    text[0] = '\0';
    reply_kind = KSMB_REPLY_GOOD;
    ksmb_session* s = ksmb_session_new();
    if (s == NULL || ksmb_logon_password(s, "FAKE", "user", "password") != ST_OK) {
        ksmb_session_free(s);
        return "no session";
    }
    /* A second connection, listed first, and one that keeps a user's handle open. */
    struct ksmb_conn* b = fake_conn(s, "B");
    fake_conn(s, "A");
    if (kept_rid != 0) {
        b->user_open = true;
        b->user_rid = kept_rid;
    }
    sent_log = talloc_strdup(s, "");
    for (int i = 0; i < count; ++i) {
        uint32_t st = ST_OK;
        switch (calls[i]) {
        case KSMB_CALL_USER_INFO:
            st = ksmb_user_info(s, "fake", "U", 1001, log_user, NULL);
            break;
        case KSMB_CALL_USER_GROUPS:
            st = ksmb_user_groups(s, "fake", "U", 1001, log_entry, NULL);
            break;
        case KSMB_CALL_USER_ALIASES:
            st = ksmb_user_aliases(s, "fake", "U", 1001, 0, log_entry, NULL);
            break;
        case KSMB_CALL_FORGET_NAMES:
            ksmb_forget_names(s, "FAKE");
            sent_log = talloc_asprintf_append(sent_log, "forget\n");
            break;
        }
        if (st != ST_OK)
            sent_log = talloc_asprintf_append(sent_log, "status %u\n", st);
    }
    snprintf(text, sizeof text, "%s", sent_log != NULL ? sent_log : "out of memory");
    sent_log = NULL;
    ksmb_session_free(s);
    return text;
}
