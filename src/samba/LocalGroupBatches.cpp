#include "samba/LocalGroupBatches.h"

#include <algorithm>

#include "netapi/CallWait.h"

namespace kolmaro {

LocalGroupBatches::LocalGroupBatches(const std::vector<std::uint32_t>& rids)
    : state_(rids.size(), Known::Unknown), rids_(rids) {
    for (std::size_t i = 0; i < rids.size(); ++i)
        at_.emplace(rids[i], i);
}

LocalGroupBatches::Known LocalGroupBatches::StateOf(std::uint32_t rid) const {
    const auto it = at_.find(rid);
    return it == at_.end() ? Known::Unknown : state_[it->second];
}

std::vector<std::uint32_t> LocalGroupBatches::Take(std::uint32_t rid) {
    std::vector<std::uint32_t> batch;
    const auto it = at_.find(rid);
    if (it == at_.end() || state_[it->second] != Known::Unknown || size_ < 2)
        return batch;
    for (std::size_t i = it->second; i < rids_.size() && batch.size() < size_; ++i) {
        if (state_[i] != Known::Unknown)
            continue;
        state_[i] = Known::Asking;
        batch.push_back(rids_[i]);
    }
    return batch;
}

void LocalGroupBatches::Set(const std::vector<std::uint32_t>& batch, Known state) {
    for (const std::uint32_t rid : batch)
        if (const auto it = at_.find(rid); it != at_.end())
            state_[it->second] = state;
}

void LocalGroupBatches::Answer(const std::vector<std::uint32_t>& batch, bool none) {
    Set(batch, none ? Known::InNone : Known::Unknown);
    size_ = none ? std::min(size_ * 2, kLargestSize) : size_ / 4;
}

void LocalGroupBatches::Forget(const std::vector<std::uint32_t>& batch) {
    Set(batch, Known::Unknown);
}

NetStatus LocalGroupBatches::InNone(std::uint32_t rid, const AskFn& ask, bool& none) {
    none = false;
    for (;;) {
        switch (StateOf(rid)) {
        case Known::InNone:
            none = true;
            return net_status::Success;
        case Known::Asking: {
            const WaitEnd end = WaitForServer([&] { return StateOf(rid) != Known::Asking; });
            if (end != WaitEnd::Done)
                return StatusOfWait(end);
            continue;
        }
        case Known::Unknown:
            break;
        }
        const std::vector<std::uint32_t> batch = Take(rid);
        if (batch.empty())
            return net_status::Success;
        bool noneOfThem = false;
        NetStatus st = net_status::Success;
        try {
            st = ask(batch, noneOfThem);
        } catch (...) {
            Forget(batch); // the calls waiting for the answer ask again
            throw;
        }
        if (st != net_status::Success) {
            Forget(batch);
            return net_status::Success;
        }
        Answer(batch, noneOfThem);
        if (!noneOfThem)
            return net_status::Success;
    }
}

void LocalGroupBatches::AnsweredAlone(bool none) {
    if (none && size_ < kFirstSize)
        ++size_;
}

} // namespace kolmaro
