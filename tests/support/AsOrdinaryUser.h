#pragma once
// Permission checks as an ordinary user, also when the tests run as root: root writes into any
// folder. Only this thread's file-system identity changes.
#include <sys/fsuid.h>
#include <unistd.h>

namespace kolmaro::test {

inline void UseOrdinaryUsersFilePermissions() {
    if (geteuid() == 0) {
        setfsgid(65534);
        setfsuid(65534);
    }
}

inline void UseOwnFilePermissions() {
    if (geteuid() == 0) {
        setfsuid(0);
        setfsgid(0);
    }
}

// An ordinary user's file permissions while the object lives.
class AsOrdinaryUser {
public:
    AsOrdinaryUser() { UseOrdinaryUsersFilePermissions(); }
    ~AsOrdinaryUser() { UseOwnFilePermissions(); }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
};

} // namespace kolmaro::test
