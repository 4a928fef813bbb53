// Heap operations: counted blocks, so tests can see leaks and per-frame allocation.
#include <cstring>

#include "device/internals.h"

using device::active;
using device::Device;

void* hostAlloc(uint32_t size) {
    auto& s = active();
    auto block = std::make_unique<uint8_t[]>(size ? size : 1);
    void* address = block.get();
    s.blocks.emplace(address, Device::Internals::Block{std::move(block), size});
    s.liveBytes += size;
    ++s.allocations;
    if (s.tracing) s.trace.push_back("alloc " + std::to_string(size));
    return address;
}

void hostFree(void* block) {
    auto& s = active();
    auto it = s.blocks.find(block);
    if (it == s.blocks.end()) return;  // not ours, or already freed: nothing to release
    if (s.tracing) s.trace.push_back("free " + std::to_string(it->second.bytes));
    s.liveBytes -= it->second.bytes;
    s.blocks.erase(it);
}

void hostMemset(void* destination, int32_t value, uint32_t count) { std::memset(destination, value, count); }

void* hostMemcpy(void* destination, const void* source, uint32_t count) {
    std::memcpy(destination, source, count);
    return destination;
}
