#pragma once

#include <boost/json/memory_resource.hpp>
#include <cstddef>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace veldorn {

// Asks for transparent huge pages over the whole 2 MiB pages inside [begin, begin + bytes): for a large
// heap block that is about to be written from end to end (a document being written out). Advice only.
void adviseHugePages(void* begin, std::size_t bytes) noexcept;

// Upstream for parse arenas. A large workspace's document takes a few hundred megabytes that are all
// written once, so big blocks are mapped with transparent huge pages where the system offers them:
// one fault per 2 MiB instead of one per 4 KiB page is the difference between a load that spends a
// fifth of its time faulting and one that does not. Small blocks come from the ordinary heap.
//
// A mapping given back is kept for the next large document (the client loads the same workspace again
// at every refresh) instead of being unmapped: faulting in and zeroing a few hundred megabytes again
// costs a fifth of a load. Kept mappings are marked lazily freeable, so the system may still take
// their pages under memory pressure; at most kSpareLimit bytes are kept.
class LargeBlockResource final : public boost::container::pmr::memory_resource {
public:
    static LargeBlockResource* instance();

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }

    // Mapped blocks and their lengths. The arena hands a block back with a size that leaves out its
    // own header, so the length to unmap (and whether a block was mapped at all) is looked up here,
    // never derived from the size given back.
    std::mutex m_mutex;
    std::unordered_map<void*, std::size_t> m_mapped;

    struct Spare {
        void* address;
        std::size_t length;
    };
    static constexpr std::size_t kSpareLimit = std::size_t(512) << 20; // a 100,000-order document takes 258 MiB

    void* takeSpare(std::size_t length);
    void keepSpare(Spare block) noexcept;
    std::vector<Spare> m_spares; // oldest first
    std::size_t m_spareBytes = 0;
};

} // namespace veldorn
