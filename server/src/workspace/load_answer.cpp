#include "workspace/load_answer.h"

namespace veldorn::server {

LoadAnswer::LoadAnswer(std::string_view snapshot, std::int64_t version) {
    // The stored document is the snapshot's bytes as they were sent and checked.
    constexpr std::string_view head = "{\"snapshot\":";
    const std::string tail = ",\"version\":" + std::to_string(version) + ",\"readOnly\":false}";
    m_plain.reserve(head.size() + snapshot.size() + tail.size());
    m_plain.append(head).append(snapshot).append(tail);
}

const std::string& LoadAnswer::gzipped(const Compressor& compress) const {
    std::call_once(m_compressOnce, [&] {
        m_gzipped = compress(m_plain);
        m_hasGzipped.store(true, std::memory_order_release);
    });
    return m_gzipped;
}

std::size_t LoadAnswer::bytes() const {
    return m_plain.size() + (m_hasGzipped.load(std::memory_order_acquire) ? m_gzipped.size() : 0);
}

} // namespace veldorn::server
