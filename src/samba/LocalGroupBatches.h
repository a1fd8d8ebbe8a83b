#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "netapi/NetApi.h"

namespace kolmaro {

// The members of one listing whose direct local groups are asked about several at a time, in
// listing order: a server that finds none of a batch in any local group has answered for each of
// them, and they need no call of their own. A batch that holds a member of some local group
// answers for none, and the batches that follow are smaller; batches of members in none grow.
class LocalGroupBatches {
public:
    static constexpr std::size_t kFirstSize = 16, kLargestSize = 64;

    enum class Known { Unknown, Asking, InNone };

    // The relative ids of the listed members, in the order the report takes them.
    explicit LocalGroupBatches(const std::vector<std::uint32_t>& rids);

    // Asks the server whether none of `batch` is in a local group (`none`), answering its status.
    using AskFn = std::function<NetStatus(const std::vector<std::uint32_t>& batch, bool& none)>;

    // Whether member `rid` is known to be in no local group (`none`), asking about it and the
    // members after it with `ask` when not known yet, or waiting (as a directory call waits) for
    // a question about it that another call asks now. `none` stays false where it cannot be
    // known this way, also when `ask` fails: the member's own call answers then. Fails only when
    // the wait is cut short (the call's deadline, or it was abandoned).
    NetStatus InNone(std::uint32_t rid, const AskFn& ask, bool& none);

    // What is known of member `rid`: Unknown also for a member not listed.
    Known StateOf(std::uint32_t rid) const;
    // The batch to ask about for a listed member of unknown state: it and the next members of
    // unknown state, now Asking. Empty when the member is better asked about alone.
    std::vector<std::uint32_t> Take(std::uint32_t rid);
    // The server's answer for a batch taken: none of them (true) or some (false) in a local group.
    void Answer(const std::vector<std::uint32_t>& batch, bool none);
    // A batch whose question failed: its members are of unknown state again.
    void Forget(const std::vector<std::uint32_t>& batch);
    // A member asked about alone, which was (or not) in no local group: where members in none
    // follow each other, asking about several at a time pays again.
    void AnsweredAlone(bool none);

    std::size_t BatchSize() const { return size_; }

private:
    void Set(const std::vector<std::uint32_t>& batch, Known state);

    std::vector<Known> state_;                          // by listing position
    std::vector<std::uint32_t> rids_;                   // by listing position
    std::unordered_map<std::uint32_t, std::size_t> at_; // relative id -> first listing position
    std::size_t size_ = kFirstSize;
};

} // namespace kolmaro
