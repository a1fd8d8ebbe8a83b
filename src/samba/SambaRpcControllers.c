/* The controllers of a domain, as its directory service lists them over LDAP. */
#include "samba/SambaRpcInternal.h"

#include <stdbool.h>
#include <string.h>

#include <core/ntstatus.h>
#include <ldb.h>
#include <talloc.h>

#define RID_DOMAIN_CONTROLLERS 516

/* The computer account of the controller that holds the PDC emulator role, or NULL when the
 * directory names none that exists: the domain object's fSMORoleOwner is that controller's
 * NTDS Settings object, whose parent (its server object) refers to the account. */
static NTSTATUS pdc_account(struct ksmb_conn* c, TALLOC_CTX* tmp, struct ldb_dn** account) {
    static const char* const owner_attrs[] = {"fSMORoleOwner", NULL};
    static const char* const server_attrs[] = {"serverReference", NULL};
    *account = NULL;
    struct ldb_result* res = NULL;
    int ret = ldb_search(c->ldb, tmp, &res, c->naming_context, LDB_SCOPE_BASE, owner_attrs, NULL);
    if (ret != LDB_SUCCESS)
        return ksmb_ldap_status(c->ldb, ret);
    struct ldb_dn* ntds = res->count == 1
                              ? ldb_msg_find_attr_as_dn(c->ldb, tmp, res->msgs[0], "fSMORoleOwner")
                              : NULL;
    struct ldb_dn* server = ntds != NULL ? ldb_dn_get_parent(tmp, ntds) : NULL;
    if (server == NULL)
        return NT_STATUS_OK;
    ret = ldb_search(c->ldb, tmp, &res, server, LDB_SCOPE_BASE, server_attrs, NULL);
    if (ret == LDB_ERR_NO_SUCH_OBJECT)
        return NT_STATUS_OK; /* the role's holder was removed without the role being moved */
    if (ret != LDB_SUCCESS)
        return ksmb_ldap_status(c->ldb, ret);
    if (res->count == 1)
        *account = ldb_msg_find_attr_as_dn(c->ldb, tmp, res->msgs[0], "serverReference");
    return NT_STATUS_OK;
}

static NTSTATUS controllers(struct ksmb_conn* c, TALLOC_CTX* tmp, ksmb_controller_fn fn,
                            void* ctx) {
    struct ldb_dn* pdc = NULL;
    NTSTATUS st = pdc_account(c, tmp, &pdc);
    if (!NT_STATUS_IS_OK(st))
        return st;
    /* Controllers are in the group through their primary group; an explicit member counts too. */
    struct dom_sid group = ksmb_sid_with_rid(&c->domain_sid, RID_DOMAIN_CONTROLLERS);
    char* sid = ksmb_sid_text(tmp, &group);
    char* filter = sid != NULL ? talloc_asprintf(tmp,
                                                 "(&(objectClass=computer)(|(primaryGroupID=%u)"
                                                 "(memberOf=<SID=%s>)))",
                                                 RID_DOMAIN_CONTROLLERS, sid)
                               : NULL;
    if (filter == NULL)
        return NT_STATUS_NO_MEMORY;
    static const char* const attrs[] = {"sAMAccountName", "dNSHostName", NULL};
    struct ldb_result* res = NULL;
    int ret =
        ldb_search(c->ldb, tmp, &res, c->naming_context, LDB_SCOPE_SUBTREE, attrs, "%s", filter);
    if (ret != LDB_SUCCESS)
        return ksmb_ldap_status(c->ldb, ret);
    for (unsigned i = 0; i < res->count; ++i) {
        const char* account = ldb_msg_find_attr_as_string(res->msgs[i], "sAMAccountName", NULL);
        const char* dns = ldb_msg_find_attr_as_string(res->msgs[i], "dNSHostName", "");
        if (account == NULL || *account == '\0')
            continue;
        size_t n = strlen(account);
        char* name = talloc_strndup(tmp, account, account[n - 1] == '$' ? n - 1 : n);
        if (name == NULL)
            return NT_STATUS_NO_MEMORY;
        fn(ctx, name, dns, pdc != NULL && ldb_dn_compare(res->msgs[i]->dn, pdc) == 0);
    }
    return NT_STATUS_OK;
}

uint32_t ksmb_domain_controllers(ksmb_session* s, const char* host, ksmb_controller_fn fn,
                                 void* ctx) {
    struct ksmb_conn* c = NULL;
    NTSTATUS st = ksmb_get_conn(s, host, &c);
    bool no_directory = false;
    if (NT_STATUS_IS_OK(st)) {
        st = ksmb_open_ldap(s, c);
        no_directory = NT_STATUS_IS_OK(st) && c->ldb == NULL;
    }
    if (NT_STATUS_IS_OK(st) && !no_directory) {
        TALLOC_CTX* tmp = talloc_new(c);
        st = tmp != NULL ? controllers(c, tmp, fn, ctx) : NT_STATUS_NO_MEMORY;
        talloc_free(tmp);
    }
    uint32_t result = ksmb_finish(s, c, st);
    return no_directory ? ST_NOT_SUPPORTED : result;
}
