#include "http/byte_answer.h"

#include <algorithm>
#include <unistd.h>
#include <vector>

namespace veldorn::server::http {
namespace {

constexpr std::size_t kFileChunk = 256 * 1024;

// How much of `size` bytes a provider asked for (`offset`, `length`) may write: none past the end.
std::size_t writable(std::size_t size, std::size_t offset, std::size_t length) {
    return offset >= size ? 0 : std::min(length, size - offset);
}

} // namespace

void sendBytes(httplib::Response& res, std::shared_ptr<const void> owner, std::string_view bytes,
               const char* contentType) {
    res.status = 200;
    res.set_header("Accept-Ranges", "none");
    res.set_content_provider(
        bytes.size(), contentType,
        [owner = std::move(owner), bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            const std::size_t count = writable(bytes.size(), offset, length);
            return count > 0 && sink.write(bytes.data() + offset, count);
        });
}

void sendFile(httplib::Response& res, int fd, std::size_t size, const char* contentType) {
    auto buffer = std::make_shared<std::vector<char>>(kFileChunk);
    res.status = 200;
    res.set_header("Accept-Ranges", "none");
    res.set_content_provider(
        size, contentType,
        [fd, size, buffer](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            const std::size_t count = std::min(writable(size, offset, length), buffer->size());
            if (count == 0)
                return false;
            const ssize_t n = ::pread(fd, buffer->data(), count, off_t(offset));
            if (n <= 0)
                return false; // the file shrank or failed: the connection is dropped
            return sink.write(buffer->data(), std::size_t(n));
        },
        [fd](bool) { ::close(fd); });
}

} // namespace veldorn::server::http
