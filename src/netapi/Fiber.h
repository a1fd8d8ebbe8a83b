#pragma once
// The fibers the directory thread runs its calls as, so a call that waits for its server lets
// the others go on.

#include <cstddef>
#include <functional>

#include <ucontext.h>

namespace kolmaro {

// A call's own stack on the directory thread, switched to and from with swapcontext. The stack
// comes from, and goes back to, a pool kept by the thread that makes the fiber.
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
    static void Entry(unsigned lo, unsigned hi);

    std::function<void()> body_;
    void* stack_ = nullptr;
    std::size_t size_ = 0;
    ucontext_t context_{}, caller_{};
    const void* callerStack_ = nullptr; // the resumer's stack, for the switches back
    std::size_t callerSize_ = 0;
    bool finished_ = false;
    static thread_local Fiber* current_;
};

} // namespace kolmaro
