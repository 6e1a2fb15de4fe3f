#include "large_block_resource.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace veldorn {
namespace {

#if defined(__linux__)
constexpr std::size_t kHugePage = std::size_t(2) << 20;

bool isLarge(std::size_t bytes) {
    return bytes >= kHugePage;
}
std::size_t mappedLength(std::size_t bytes) {
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}
#endif

} // namespace

LargeBlockResource* LargeBlockResource::instance() {
    // Never destroyed: a document may outlive every other static.
    static auto* resource = new LargeBlockResource;
    return resource;
}

void* LargeBlockResource::do_allocate(std::size_t bytes, std::size_t alignment) {
#if defined(__linux__)
    if (isLarge(bytes) && alignment <= kHugePage) {
        const std::size_t length = mappedLength(bytes);
        void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        (void)::madvise(p, length, MADV_HUGEPAGE); // advice only: plain pages work the same, slower
        try {
            std::lock_guard lock(m_mutex);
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
            ::munmap(p, it->second);
            m_mapped.erase(it);
            return;
        }
    }
#endif
    ::operator delete(p, std::align_val_t(alignment)); // unsized: the size given back may be short
}

} // namespace veldorn
