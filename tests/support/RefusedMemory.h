#pragma once
// Memory refused for a while, as when it runs out: operator new throws std::bad_alloc on every
// thread but the one that refuses it. A test that uses this replaces operator new in its whole
// program; nothing changes while no refusal is in force.
#include <cstddef>

namespace kolmaro::test {

// Refuses blocks of at least `smallest` bytes to the other threads while it lives.
class MemoryRefusedElsewhere {
public:
    explicit MemoryRefusedElsewhere(std::size_t smallest = 0);
    ~MemoryRefusedElsewhere();
    MemoryRefusedElsewhere(const MemoryRefusedElsewhere&) = delete;
    MemoryRefusedElsewhere& operator=(const MemoryRefusedElsewhere&) = delete;
};

} // namespace kolmaro::test
