#include "netapi/Fiber.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>
#include <vector>

namespace kolmaro {

namespace {

// Fiber stacks, kept for the next calls of the same thread: mapping and unmapping a stack for
// every call costs a flush of every core's address cache each time, which made a fast
// directory's report many times slower.
class StackPool {
public:
    static constexpr std::size_t kKept = 32;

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
    swapcontext(&caller_, &context_);
    current_ = outer;
    return finished_;
}

void Fiber::Suspend() {
    Fiber* f = current_;
    swapcontext(&f->context_, &f->caller_);
}

Fiber* Fiber::Current() {
    return current_;
}

void Fiber::Entry(unsigned lo, unsigned hi) {
    auto* f = reinterpret_cast<Fiber*>(static_cast<std::uintptr_t>(lo) |
                                       (static_cast<std::uintptr_t>(hi) << 32));
    f->body_(); // never throws: the body catches everything
    f->finished_ = true;
}

} // namespace kolmaro
