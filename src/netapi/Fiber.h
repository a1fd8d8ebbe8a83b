#pragma once
// The fibers the directory thread runs its calls as, so a call that waits for its server lets
// the others go on.

#include <cstddef>
#include <functional>

#include <boost/context/detail/fcontext.hpp>

namespace kolmaro {

// A call's own stack on the directory thread, switched to and from with Boost.Context's
// fcontext, which saves only the registers a call must keep: the C library's swapcontext also
// saves and restores the signal mask with a system call on every switch. (Boost's fiber type on
// top of it would unwind an unfinished stack by throwing through it, which Samba's C frames
// cannot carry; an unfinished fiber here simply gives its stack back.) The stack comes from, and
// goes back to, a pool kept by the thread that makes the fiber.
class Fiber {
public:
    // Samba's client (authentication, name resolution) runs deep call chains.
    static constexpr std::size_t kStackSize = 1024 * 1024;

    explicit Fiber(std::function<void()> body);
    ~Fiber();
    Fiber(const Fiber&) = delete;
    Fiber& operator=(const Fiber&) = delete;

    // Runs the body until it suspends or ends; true when it has ended.
    bool Resume();
    // From inside a body: back to whoever resumed it.
    static void Suspend();
    // The fiber running on this thread, or null outside every fiber.
    static Fiber* Current();

private:
    static void Entry(boost::context::detail::transfer_t from);
    void* Bottom() const; // the stack's lowest usable address

    std::function<void()> body_;
    void* stack_ = nullptr;
    std::size_t size_ = 0;
    boost::context::detail::fcontext_t context_ = nullptr; // where the fiber goes on when resumed
    boost::context::detail::fcontext_t caller_ = nullptr;  // where it goes back to on Suspend
    const void* callerStack_ = nullptr; // the resumer's stack, for the switches back
    std::size_t callerSize_ = 0;
    bool finished_ = false;
    static thread_local Fiber* current_;
};

} // namespace kolmaro
