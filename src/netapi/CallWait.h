#pragma once
// How a directory backend waits for its server. On the directory thread every call runs as a
// fiber of its own, so a call that waits lets the thread's other calls go on meanwhile; elsewhere
// the wait simply blocks. Either way the wait ends early when the call's deadline passes or the
// caller abandons the call.

#include <chrono>
#include <functional>

#include "netapi/NetApi.h"

namespace kolmaro {

enum class WaitEnd { Done, TimedOut, Abandoned };

// Waits until `done()` answers true: it becomes true in handlers of the calling thread's event
// loop (kev_this_thread), which runs meanwhile.
WaitEnd WaitForServer(const std::function<bool()>& done);

// Like WaitForServer, for a loop of another thread's making (a connection made elsewhere).
WaitEnd WaitForServerOn(void* tevent, const std::function<bool()>& done);

// A pause of `length` in the middle of a call, as a slow server makes one.
WaitEnd PauseCall(std::chrono::milliseconds length);

namespace net_status {
// What a call answers when its server did not answer before the deadline.
inline constexpr NetStatus Timeout = 1460;
// What a call answers when its caller has abandoned it.
inline constexpr NetStatus ConnectionAborted = 1236;
} // namespace net_status

// The status a backend answers for a wait that did not end with the server's answer.
inline NetStatus StatusOfWait(WaitEnd end) {
    switch (end) {
    case WaitEnd::Done:
        return net_status::Success;
    case WaitEnd::TimedOut:
        return net_status::Timeout;
    case WaitEnd::Abandoned:
        break;
    }
    return net_status::ConnectionAborted;
}

} // namespace kolmaro
