#include "large_block_resource.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace veldorn {
namespace {

#if defined(__linux__)
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kPageAlignment = 4096; // what a fresh mapping is guaranteed to be aligned to

bool isLarge(std::size_t bytes) {
    return bytes >= kHugePage;
}
std::size_t mappedLength(std::size_t bytes) {
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}
#endif

} // namespace

void adviseHugePages([[maybe_unused]] void* begin, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(__linux__)
    const auto first = (reinterpret_cast<std::uintptr_t>(begin) + kHugePage - 1) & ~(kHugePage - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(kHugePage - 1);
    if (last > first)
        (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

LargeBlockResource* LargeBlockResource::instance() {
    // Never destroyed: a document may outlive every other static.
    static auto* resource = new LargeBlockResource;
    return resource;
}

void* LargeBlockResource::do_allocate(std::size_t bytes, std::size_t alignment) {
#if defined(__linux__)
    if (isLarge(bytes) && alignment <= kPageAlignment) {
        const std::size_t length = mappedLength(bytes);
        std::lock_guard lock(m_mutex);
        if (void* kept = takeSpare(length))
            return kept;
        void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        (void)::madvise(p, length, MADV_HUGEPAGE); // advice only: plain pages work the same, slower
        try {
            m_mapped.emplace(p, length);
        } catch (...) {
            ::munmap(p, length);
            throw;
        }
        return p;
    }
#endif
    return ::operator new(bytes, std::align_val_t(alignment));
}

void LargeBlockResource::do_deallocate(void* p, std::size_t, std::size_t alignment) {
#if defined(__linux__)
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_mapped.find(p); it != m_mapped.end()) {
            const Spare block{p, it->second};
            m_mapped.erase(it);
            keepSpare(block);
            return;
        }
    }
#endif
    ::operator delete(p, std::align_val_t(alignment)); // unsized: the size given back may be short
}

#if defined(__linux__)
void* LargeBlockResource::takeSpare(std::size_t length) {
    // The smallest kept mapping that fits without wasting more than half of it (a small document
    // should not take the mapping the next large one needs). Its pages may still hold an earlier
    // document's bytes, which an arena never reads before writing.
    auto best = m_spares.end();
    for (auto it = m_spares.begin(); it != m_spares.end(); ++it) {
        const bool fits = it->length >= length && it->length / 2 <= length;
        if (fits && (best == m_spares.end() || it->length < best->length))
            best = it;
    }
    if (best == m_spares.end())
        return nullptr;
    const Spare spare = *best;
    m_mapped.emplace(spare.address, spare.length); // may throw; the spare is then still listed
    m_spares.erase(best);
    m_spareBytes -= spare.length;
    return spare.address;
}

void LargeBlockResource::keepSpare(Spare block) noexcept {
    // Lazily freed pages stay in place until the system needs them; where that advice is not
    // available (an older kernel) the mapping is not worth keeping.
    bool keep = block.length <= kSpareLimit && ::madvise(block.address, block.length, MADV_FREE) == 0;
    if (keep) {
        try {
            m_spares.push_back(block);
            m_spareBytes += block.length;
        } catch (const std::bad_alloc&) {
            keep = false;
        }
    }
    if (!keep)
        ::munmap(block.address, block.length);
    while (m_spareBytes > kSpareLimit) { // the oldest go first
        ::munmap(m_spares.front().address, m_spares.front().length);
        m_spareBytes -= m_spares.front().length;
        m_spares.erase(m_spares.begin());
    }
}
#endif

} // namespace veldorn
