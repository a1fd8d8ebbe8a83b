#include "support/RefusedMemory.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace kolmaro::test {

namespace {

std::atomic<bool> gRefusing{false};
std::thread::id gAllowedThread;
std::size_t gSmallest = 0;

} // namespace

MemoryRefusedElsewhere::MemoryRefusedElsewhere(std::size_t smallest) {
    gAllowedThread = std::this_thread::get_id();
    gSmallest = smallest;
    gRefusing.store(true);
}

MemoryRefusedElsewhere::~MemoryRefusedElsewhere() {
    gRefusing.store(false);
}

} // namespace kolmaro::test

void* operator new(std::size_t size) {
    using namespace kolmaro::test;
    if (gRefusing.load() && size >= gSmallest && std::this_thread::get_id() != gAllowedThread)
        throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
