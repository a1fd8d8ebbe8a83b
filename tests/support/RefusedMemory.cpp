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

// As the standard library's own: the throwing form's block, or null. Without it a sanitizer's
// nothrow form would hand out blocks that the delete above frees as if they came from malloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
