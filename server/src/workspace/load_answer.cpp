#include "workspace/load_answer.h"

namespace veldorn::server {

namespace {

constexpr std::string_view kAnswerHead = "{\"snapshot\":";

std::string answerTail(std::int64_t version) {
    return ",\"version\":" + std::to_string(version) + ",\"readOnly\":false}";
}

} // namespace

LoadAnswer::LoadAnswer(std::string_view snapshot, std::int64_t version) {
    // The stored document is the snapshot's bytes as they were sent and checked.
    const std::string tail = answerTail(version);
    m_plain.reserve(kAnswerHead.size() + snapshot.size() + tail.size());
    m_plain.append(kAnswerHead).append(snapshot).append(tail);
}

void LoadAnswer::frameInPlace(std::int64_t version) {
    // Moving the bytes along inside their buffer is a fraction of copying them into a new one, whose
    // pages are all touched for the first time (a third of a second at 80 MB).
    const std::string tail = answerTail(version);
    m_plain.reserve(kAnswerHead.size() + m_plain.size() + tail.size());
    m_plain.insert(0, kAnswerHead);
    m_plain.append(tail);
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
