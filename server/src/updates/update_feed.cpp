#include "updates/update_feed.h"

#include "veldorn/domain/json.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veldorn::server::updates {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void fail(const std::string& message) {
    throw UpdateFeedError(message);
}

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Holds a file descriptor and closes it.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    [[nodiscard]] int get() const { return m_fd; }

private:
    int m_fd;
};

// One publisher at a time per feed.
class FeedLock {
public:
    explicit FeedLock(const fs::path& updatesDir)
        : m_fd(::open((updatesDir / ".publish.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (m_fd.get() < 0 || ::flock(m_fd.get(), LOCK_EX) != 0)
            fail(systemError("cannot lock " + updatesDir.string()));
    }

private:
    Fd m_fd;
};

void writeAll(int fd, const char* data, std::size_t size, const fs::path& file) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(systemError("cannot write " + file.string()));
        data += n;
        size -= std::size_t(n);
    }
}

void syncDirectory(const fs::path& dir) {
    const Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

std::string hex(const unsigned char* data, std::size_t size) {
    std::string text(size * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), data, size);
    text.pop_back();
    return text;
}

std::string temporaryName(const std::string& base) {
    std::array<unsigned char, 8> random{};
    randombytes_buf(random.data(), random.size());
    return "." + base + ".tmp-" + hex(random.data(), random.size());
}

struct CopiedFile {
    fs::path path;
    std::int64_t size = 0;
    std::string sha256;
};

// Streams the installer into a hidden temporary file in `dir`, measuring and hashing it on the way.
CopiedFile copyWithDigest(const fs::path& source, const fs::path& dir, const std::string& name) {
    const Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (in.get() < 0 || ::fstat(in.get(), &info) != 0)
        fail(systemError("cannot read the installer " + source.string()));
    if (!S_ISREG(info.st_mode))
        fail(source.string() + " is not a regular file");

    CopiedFile copy{dir / temporaryName(name)};
    const Fd out(::open(copy.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.get() < 0)
        fail(systemError("cannot create " + copy.path.string()));
    try {
        crypto_hash_sha256_state state;
        crypto_hash_sha256_init(&state);
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                fail(systemError("cannot read the installer " + source.string()));
            if (n == 0)
                break;
            crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                      std::size_t(n));
            writeAll(out.get(), buffer.data(), std::size_t(n), copy.path);
            copy.size += n;
        }
        if (::fsync(out.get()) != 0)
            fail(systemError("cannot write " + copy.path.string()));
        std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
        crypto_hash_sha256_final(&state, digest.data());
        copy.sha256 = hex(digest.data(), digest.size());
    } catch (...) {
        fs::remove(copy.path);
        throw;
    }
    return copy;
}

// Every byte outside RFC 3986's unreserved set is percent-encoded.
std::string encodePathSegment(std::string_view segment) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char c : segment) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += char(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

// The releases of the published manifest, after proving it was signed with this key.
json::array publishedReleases(const fs::path& updatesDir, const UpdateKeyPair& key) {
    std::ifstream in(manifestFile(updatesDir), std::ios::binary);
    if (!in)
        return {};
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        const json::value envelope = parseJson(text);
        const std::string payload = fromBase64(envelope.at("payload").as_string());
        const std::string signature = fromBase64(envelope.at("signature").as_string());
        if (!verifyDetached(payload, signature, key.publicKey))
            fail("the published manifest is signed with another key; publish with that key");
        json::value manifest = parseJson(payload);
        json::array releases = manifest.at("releases").as_array();
        for (const json::value& release : releases)
            if (!release.is_object())
                fail("the published manifest holds an entry that is not an object");
        return releases;
    } catch (const UpdateFeedError&) {
        throw;
    } catch (const std::exception&) {
        fail("the published manifest " + manifestFile(updatesDir).string() + " cannot be read");
    }
}

std::string stringAt(const json::object& object, std::string_view key) {
    const json::value* value = object.if_contains(key);
    return value && value->is_string() ? std::string(value->get_string()) : std::string();
}

std::int64_t buildOf(const json::object& release) {
    const json::value* value = release.if_contains("build");
    return value ? integralValue(*value).value_or(0) : 0;
}

void validate(const PublishRequest& request, const std::string& name) {
    static const std::array<std::string_view, 3> kPlatforms{"android", "macos", "windows"};
    static const std::array<std::string_view, 3> kArchs{"arm", "arm64", "x64"};
    if (std::find(kPlatforms.begin(), kPlatforms.end(), request.platform) == kPlatforms.end())
        fail("platform must be one of android, macos, windows");
    if (std::find(kArchs.begin(), kArchs.end(), request.arch) == kArchs.end())
        fail("arch must be one of arm, arm64, x64");
    if (std::all_of(request.version.begin(), request.version.end(),
                    [](unsigned char c) { return std::isspace(c); }))
        fail("version must not be empty");
    if (request.build < 1)
        fail("build must be a positive integer");
    if (!isServableName(name))
        fail("the installer's file name \"" + name +
             "\" cannot be published: use a plain, visible name without \"..\"");
}

void writeManifest(const fs::path& updatesDir, const std::string& envelope) {
    const fs::path target = manifestFile(updatesDir);
    const fs::path temporary = updatesDir / temporaryName("manifest.json");
    {
        const Fd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (out.get() < 0)
            fail(systemError("cannot create " + temporary.string()));
        try {
            writeAll(out.get(), envelope.data(), envelope.size(), temporary);
            if (::fsync(out.get()) != 0)
                fail(systemError("cannot write " + temporary.string()));
        } catch (...) {
            fs::remove(temporary);
            throw;
        }
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const std::string message = systemError("cannot replace " + target.string());
        fs::remove(temporary);
        fail(message);
    }
    syncDirectory(updatesDir);
}

} // namespace

fs::path manifestFile(const fs::path& updatesDir) {
    return updatesDir / "manifest.json";
}
fs::path filesDir(const fs::path& updatesDir) {
    return updatesDir / "files";
}

bool isServableName(std::string_view name) {
    return !name.empty() && name.front() != '.' && name.find("..") == std::string_view::npos &&
           std::none_of(name.begin(), name.end(),
                        [](unsigned char c) { return c == '/' || c == '\\' || c < 0x20 || c == 0x7f; });
}

bool isListedFile(const fs::path& updatesDir, std::string_view name) {
    std::ifstream in(manifestFile(updatesDir), std::ios::binary);
    if (!in)
        return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        const json::value manifest = parseJson(fromBase64(parseJson(text).at("payload").as_string()));
        const std::string url = "files/" + encodePathSegment(name);
        for (const json::value& release : manifest.at("releases").as_array())
            if (release.is_object() && stringAt(release.get_object(), "url") == url)
                return true;
    } catch (const std::exception&) {
    }
    return false;
}

PublishedRelease publishRelease(const fs::path& updatesDir, const UpdateKeyPair& key,
                                const PublishRequest& request) {
    if (sodium_init() < 0)
        fail("libsodium could not be initialised");
    const std::string name = request.installer.filename().string();
    validate(request, name);

    std::error_code error;
    fs::create_directories(filesDir(updatesDir), error);
    if (error)
        fail("cannot create " + filesDir(updatesDir).string() + ": " + error.message());
    const FeedLock lock(updatesDir);

    json::array releases = publishedReleases(updatesDir, key);
    const std::string url = "files/" + encodePathSegment(name);
    CopiedFile copy = copyWithDigest(request.installer, filesDir(updatesDir), name);

    const auto sameBuild = [&](const json::value& value) {
        const json::object& release = value.get_object();
        return stringAt(release, "platform") == request.platform &&
               stringAt(release, "arch") == request.arch && buildOf(release) == request.build;
    };
    releases.erase(std::remove_if(releases.begin(), releases.end(), sameBuild), releases.end());
    for (const json::value& value : releases) {
        const json::object& release = value.get_object();
        if (stringAt(release, "url") == url && stringAt(release, "sha256") != copy.sha256) {
            fs::remove(copy.path);
            fail(url + " already holds the installer of build " + std::to_string(buildOf(release)) +
                 "; give this installer another file name");
        }
    }
    if (copy.size < 1) {
        fs::remove(copy.path);
        fail("the installer is empty");
    }

    releases.push_back(json::object{{"platform", request.platform},
                                    {"arch", request.arch},
                                    {"channel", "stable"},
                                    {"version", request.version},
                                    {"build", request.build},
                                    {"url", url},
                                    {"sha256", copy.sha256},
                                    {"sizeBytes", copy.size},
                                    {"mandatory", request.mandatory},
                                    {"notes", request.notes}});
    const std::string payload = serializeJson(json::object{{"schema", 1}, {"releases", releases}});
    const std::string envelope = serializeJson(
        json::object{{"payload", toBase64(payload)}, {"signature", toBase64(signDetached(payload, key))}});

    const fs::path installed = filesDir(updatesDir) / name;
    if (::rename(copy.path.c_str(), installed.c_str()) != 0) {
        const std::string message = systemError("cannot place " + installed.string());
        fs::remove(copy.path);
        fail(message);
    }
    syncDirectory(filesDir(updatesDir));
    writeManifest(updatesDir, envelope);
    return {url, copy.size, copy.sha256, releases.size()};
}

} // namespace veldorn::server::updates
