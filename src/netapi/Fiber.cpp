#include "netapi/Fiber.h"

#include <sys/mman.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

#include <cstdlib>
#include <new>
#include <vector>

namespace kolmaro {

namespace {

// AddressSanitizer follows a switch of stacks only when it is told of each one; in other builds
// these do nothing.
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
#else
inline void StartSwitch(void**, const void*, std::size_t) {}
inline void FinishSwitch(void*, const void**, std::size_t*) {}
inline void ForgetPoison(void*, std::size_t) {}
#endif

// Fiber stacks, kept for the next calls of the same thread: mapping and unmapping a stack for
// every call costs a flush of every core's address cache each time, which made a fast
// directory's report many times slower.
class StackPool {
public:
    static constexpr std::size_t kKept = 32;

    // Room for every kept stack from the start: a fiber that ends gives its stack back without
    // asking for memory, which may have run out by then.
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

namespace ctx = boost::context::detail;

Fiber::Fiber(std::function<void()> body) : body_(std::move(body)) {
    size_ = StackPool::Size();
    void* mem = StackPool::OfThisThread().Take();
    stack_ = mem;
    // A kept stack may still carry the poison of frames that an abandoned fiber never left.
    ForgetPoison(Bottom(), kStackSize);
    // The stack grows down from its top towards the guard page.
    context_ = ctx::make_fcontext(static_cast<char*>(mem) + size_, kStackSize, &Fiber::Entry);
}

Fiber::~Fiber() {
    StackPool::OfThisThread().Give(stack_);
}

bool Fiber::Resume() {
    Fiber* outer = current_;
    current_ = this;
    void* fakeStack = nullptr;
    StartSwitch(&fakeStack, Bottom(), kStackSize);
    const ctx::transfer_t back = ctx::jump_fcontext(context_, this);
    FinishSwitch(fakeStack, nullptr, nullptr);
    context_ = back.fctx;
    current_ = outer;
    return finished_;
}

void Fiber::Suspend() {
    Fiber* f = current_;
    void* fakeStack = nullptr;
    StartSwitch(&fakeStack, f->callerStack_, f->callerSize_);
    const ctx::transfer_t resumed = ctx::jump_fcontext(f->caller_, nullptr);
    FinishSwitch(fakeStack, &f->callerStack_, &f->callerSize_);
    f->caller_ = resumed.fctx;
}

Fiber* Fiber::Current() {
    return current_;
}

void* Fiber::Bottom() const {
    return static_cast<char*>(stack_) + (size_ - kStackSize);
}

void Fiber::Entry(ctx::transfer_t from) {
    auto* f = static_cast<Fiber*>(from.data);
    f->caller_ = from.fctx;
    FinishSwitch(nullptr, &f->callerStack_, &f->callerSize_);
    f->body_(); // never throws: the body catches everything
    f->finished_ = true;
    // Back to the caller, leaving this stack for good: its frames are not needed any more.
    StartSwitch(nullptr, f->callerStack_, f->callerSize_);
    ctx::jump_fcontext(f->caller_, nullptr);
    std::abort(); // a finished fiber is never resumed
}

} // namespace kolmaro
