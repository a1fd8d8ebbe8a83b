#include "netapi/Fiber.h"

#include <sys/mman.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

#include <cstdint>
#include <new>
#include <vector>

namespace kolmaro {

namespace {

// AddressSanitizer follows a switch of stacks only when it is told of each one; in other builds
// these do nothing. Its own swapcontext would warn on standard error that it cannot follow the
// switch, so these fibers, which tell it, take the C library's swapcontext directly.
#if defined(__SANITIZE_ADDRESS__)
void StartSwitch(void** fakeStack, const void* bottom, std::size_t size) {
    __sanitizer_start_switch_fiber(fakeStack, bottom, size);
}
void FinishSwitch(void* fakeStack, const void** bottom, std::size_t* size) {
    __sanitizer_finish_switch_fiber(fakeStack, bottom, size);
}
void ForgetPoison(void* stack, std::size_t size) {
    ASAN_UNPOISON_MEMORY_REGION(stack, size);
}
int SwitchContext(ucontext_t* from, const ucontext_t* to) {
    using Swap = int (*)(ucontext_t*, const ucontext_t*);
    static const Swap libcSwap = [] {
        void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
        void* swap = libc != nullptr ? dlsym(libc, "swapcontext") : nullptr;
        return swap != nullptr ? reinterpret_cast<Swap>(swap) : Swap{&swapcontext};
    }();
    return libcSwap(from, to);
}
#else
inline void StartSwitch(void**, const void*, std::size_t) {}
inline void FinishSwitch(void*, const void**, std::size_t*) {}
inline void ForgetPoison(void*, std::size_t) {}
inline int SwitchContext(ucontext_t* from, const ucontext_t* to) {
    return swapcontext(from, to);
}
#endif

// Fiber stacks, kept for the next calls of the same thread: mapping and unmapping a stack for
// every call costs a flush of every core's address cache each time, which made a fast
// directory's report many times slower.
class StackPool {
public:
    static constexpr std::size_t kKept = 32;

    // Room for every kept stack up front: a fiber gives its stack back from its destructor, which
    // must not need memory.
    StackPool() { free_.reserve(kKept); }
    ~StackPool() {
        for (void* stack : free_)
            munmap(stack, Size());
    }
    static std::size_t Size() {
        static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        return Fiber::kStackSize + page;
    }
    void* Take() {
        if (!free_.empty()) {
            void* stack = free_.back();
            free_.pop_back();
            return stack;
        }
        void* mem =
            mmap(nullptr, Size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mem == MAP_FAILED)
            throw std::bad_alloc();
        // A guard page below the stack turns an overflow into a crash instead of corruption.
        mprotect(mem, Size() - Fiber::kStackSize, PROT_NONE);
        return mem;
    }
    void Give(void* stack) {
        if (free_.size() < kKept)
            free_.push_back(stack);
        else
            munmap(stack, Size());
    }
    static StackPool& OfThisThread() {
        thread_local StackPool pool;
        return pool;
    }

private:
    std::vector<void*> free_;
};

} // namespace

thread_local Fiber* Fiber::current_ = nullptr;

Fiber::Fiber(std::function<void()> body) : body_(std::move(body)) {
    size_ = StackPool::Size();
    void* mem = StackPool::OfThisThread().Take();
    const std::size_t page = size_ - kStackSize;
    stack_ = mem;
    // A kept stack may still carry the poison of frames that an abandoned fiber never left.
    ForgetPoison(static_cast<char*>(mem) + page, kStackSize);
    getcontext(&context_);
    context_.uc_stack.ss_sp = static_cast<char*>(mem) + page;
    context_.uc_stack.ss_size = kStackSize;
    context_.uc_link = &caller_;
    const auto self = reinterpret_cast<std::uintptr_t>(this);
    makecontext(&context_, reinterpret_cast<void (*)()>(&Fiber::Entry), 2,
                static_cast<unsigned>(self & 0xFFFFFFFFu), static_cast<unsigned>(self >> 32));
}

Fiber::~Fiber() {
    StackPool::OfThisThread().Give(stack_);
}

bool Fiber::Resume() {
    Fiber* outer = current_;
    current_ = this;
    void* fakeStack = nullptr;
    StartSwitch(&fakeStack, context_.uc_stack.ss_sp, context_.uc_stack.ss_size);
    SwitchContext(&caller_, &context_);
    FinishSwitch(fakeStack, nullptr, nullptr);
    current_ = outer;
    return finished_;
}

void Fiber::Suspend() {
    Fiber* f = current_;
    void* fakeStack = nullptr;
    StartSwitch(&fakeStack, f->callerStack_, f->callerSize_);
    SwitchContext(&f->context_, &f->caller_);
    FinishSwitch(fakeStack, &f->callerStack_, &f->callerSize_);
}

Fiber* Fiber::Current() {
    return current_;
}

void Fiber::Entry(unsigned lo, unsigned hi) {
    auto* f = reinterpret_cast<Fiber*>(static_cast<std::uintptr_t>(lo) |
                                       (static_cast<std::uintptr_t>(hi) << 32));
    FinishSwitch(nullptr, &f->callerStack_, &f->callerSize_);
    f->body_(); // never throws: the body catches everything
    f->finished_ = true;
    // Returning goes on to uc_link, the caller, and leaves this stack for good.
    StartSwitch(nullptr, f->callerStack_, f->callerSize_);
}

} // namespace kolmaro
