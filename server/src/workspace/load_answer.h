#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace veldorn::server {

// The whole answer to a workspace load for one stored version, framed once: the plain bytes, and the
// same bytes gzip-compressed, made on the first load that asks for them and kept beside them.
// Compressing when first asked, not at the save, keeps a save's answer and memory free of it, and a
// version replaced before anyone loads it with gzip is never compressed.
class LoadAnswer {
public:
    using Compressor = std::function<std::string(std::string_view)>;

    LoadAnswer(std::string_view snapshot, std::int64_t version);
    // Frames the document in its own buffer (a document assembled from rows has room to spare there):
    // no second copy of a large book.
    template <class Text>
    requires std::same_as<Text, std::string> LoadAnswer(Text&& snapshot, std::int64_t version)
        : m_plain(std::move(snapshot)) {
        frameInPlace(version);
    }

    [[nodiscard]] const std::string& plain() const { return m_plain; }
    // The compressed answer. The first caller runs `compress`; callers arriving meanwhile wait for
    // it and share its result, and later ones get it at once. Should `compress` throw, the next
    // caller tries again.
    [[nodiscard]] const std::string& gzipped(const Compressor& compress) const;
    // Bytes held: the plain answer, and the compressed one once made.
    [[nodiscard]] std::size_t bytes() const;

private:
    void frameInPlace(std::int64_t version);

    std::string m_plain;
    mutable std::once_flag m_compressOnce;
    mutable std::string m_gzipped;
    mutable std::atomic<bool> m_hasGzipped{false};
};

} // namespace veldorn::server
