#include "core/gzip.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <zlib.h>

namespace veldorn::server {

std::string gzipCompress(std::string_view text, int level) {
    z_stream stream{};
    // 15 window bits plus 16: a gzip header and trailer around the deflate stream.
    if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    std::string out;
    out.resize(std::max<std::size_t>(4096, text.size() / 8));
    std::size_t written = 0;
    int status = Z_OK;
    const auto* next = reinterpret_cast<const Bytef*>(text.data());
    std::size_t left = text.size();
    while (status != Z_STREAM_END) {
        if (written == out.size())
            out.resize(out.size() + out.size() / 2);
        // zlib counts in uInt: a text past 4 GiB goes in steps.
        const auto in = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
        const auto room = static_cast<uInt>(std::min<std::size_t>(out.size() - written, 1u << 30));
        stream.next_in = const_cast<Bytef*>(next);
        stream.avail_in = in;
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + written);
        stream.avail_out = room;
        status = deflate(&stream, in == left ? Z_FINISH : Z_NO_FLUSH);
        if (status == Z_STREAM_ERROR) {
            deflateEnd(&stream);
            throw std::runtime_error("gzip: deflate failed");
        }
        next += in - stream.avail_in;
        left -= in - stream.avail_in;
        written += room - stream.avail_out;
    }
    deflateEnd(&stream);
    out.resize(written);
    out.shrink_to_fit();
    return out;
}

} // namespace veldorn::server
