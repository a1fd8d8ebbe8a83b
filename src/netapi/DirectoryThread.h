#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "netapi/NetApi.h"

namespace kolmaro {

// Raised to the waiting caller when the calls it waits for have been stopped.
class ECallStopped : public std::runtime_error {
public:
    ECallStopped() : std::runtime_error("The directory call was stopped.") {}
};

// One call handed to the directory thread.
class PendingCall;

// The directory calls of one backend on a thread of their own, which alone touches the backend
// and its connections (Samba's client libraries are not thread-safe). The thread runs every call
// as a fiber of its own, so calls that wait for a server overlap: up to `MaxInFlight` at once.
//
// The calling thread waits for each call without blocking its event loop: the window repaints and
// takes input meanwhile. Each call has a deadline; a call that overruns it answers
// net_status::Timeout.
class DirectoryThread final : public NetApi {
public:
    static constexpr std::chrono::seconds kDefaultTimeout{20};
    static constexpr int kMaxInFlight = 16;

    explicit DirectoryThread(NetApi& backend, std::chrono::milliseconds timeout = kDefaultTimeout);
    // Stops every call and ends the thread, waiting for it at most a moment (see Finish).
    ~DirectoryThread() override;
    DirectoryThread(const DirectoryThread&) = delete;
    DirectoryThread& operator=(const DirectoryThread&) = delete;

    void SetCallTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds CallTimeout() const;

    // Starts `call` on the backend without waiting for it. The call owns what it writes to; it
    // runs alongside the others started.
    std::shared_ptr<PendingCall> Start(std::function<NetStatus(NetApi&)> call);
    // Waits for a started call (the event loop runs meanwhile) and answers its status. Raises
    // ECallStopped when StopCalls ends the wait, and whatever the call raised.
    NetStatus Wait(PendingCall& call);
    // Whether a started call has ended.
    static bool Finished(const PendingCall& call);
    // Abandons a started call: it no longer runs, or its wait for the server ends at once.
    void Abandon(PendingCall& call);

    // Abandons every call started or running, and ends every wait for one with ECallStopped. A
    // connection whose call is abandoned is dropped; the next call connects again.
    void StopCalls();
    // Whether the caller waits for a call now.
    bool Waiting() const { return !waits_.empty(); }
    // How many times the thread has switched to a call: once to start it and once for each of
    // its waits that ends (its server answered, a pause or the deadline passed, it was
    // abandoned), never merely to look whether a wait is over.
    std::uint64_t Resumes() const;

    // Stops every call and ends the thread, waiting at most `patience`. False when the backend
    // is stuck in a call that cannot be interrupted: the thread is then left to the process's
    // exit, and the backend must be kept alive until then.
    bool Finish(std::chrono::milliseconds patience);

    NetStatus GroupEnum(const std::string& server, int level,
                        std::vector<std::string>& groups) override;
    NetStatus LocalGroupEnum(const std::string& server, int level,
                             std::vector<std::string>& groups) override;
    NetStatus GroupGetUsers(const std::string& server, const std::string& group, int level,
                            std::vector<std::string>& users) override;
    NetStatus GroupGetMemberGroups(const std::string& server, const std::string& group, int level,
                                   std::vector<AccountName>& groups) override;
    NetStatus LocalGroupGetMembers(const std::string& server, const std::string& group, int level,
                                   std::vector<Sid>& members) override;
    NetStatus UserGetInfo(const std::string& server, const std::string& user, int level,
                          UserInfo3& info) override;
    NetStatus UserGetGroups(const std::string& server, const std::string& user, int level,
                            std::vector<std::string>& groups) override;
    NetStatus UserGetLocalGroups(const std::string& server, const std::string& user, int level,
                                 std::uint32_t flags, std::vector<std::string>& groups) override;
    NetStatus GetDCName(const std::string& server, const std::string& domain,
                        std::string& dcName) override;
    NetStatus LookupAccountSid(const std::string& systemName, const Sid& sid,
                               AccountName& name) override;
    NetStatus GetPrimaryDomainInfo(const std::string& server, PrimaryDomainInfo& info) override;
    NetStatus PrimaryGroupStatus() const override { return primaryGroupStatus_; }
    NetStatus GroupGetUsersInBulk(const std::string& server, const std::string& group,
                                  bool required, std::vector<std::string>& users) override;
    NetStatus UserGetInfoInBulk(const std::string& server, const std::vector<std::string>& users,
                                bool groups, std::vector<UserRecord>& records) override;
    NetStatus GroupGetNestedInBulk(const std::string& server, const std::string& group,
                                   bool required, std::vector<GroupListing>& listings) override;
    NetStatus UserGetControllerFieldsInBulk(const std::string& server,
                                            const std::vector<std::string>& users,
                                            std::vector<UserRecord>& records) override;
    NetStatus GetDomainControllers(const std::string& server,
                                   std::vector<DomainController>& controllers) override;

    // The state the thread shares with its callers.
    struct Shared;

private:
    struct WaitRecord;
    // Runs `call` on the thread with a copy of its result, and hands the result back.
    template <class Result, class Call> NetStatus Roundtrip(Result& out, Call&& call);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    std::vector<WaitRecord*> waits_;
    NetStatus primaryGroupStatus_ = net_status::Success; // of the last member listing
};

// Runs `tasks` so that their waits for servers overlap, and returns when all have ended. Inside a
// call on the directory thread each task runs as a fiber of its own within the call (sharing its
// deadline); elsewhere they run one after another. A task must not throw.
void RunTogether(const std::vector<std::function<void()>>& tasks);

} // namespace kolmaro
