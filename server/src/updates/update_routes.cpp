#include "updates/update_routes.h"

#include "app/config.h"
#include "http/byte_answer.h"
#include "updates/update_feed.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace veldorn::server::updates {
namespace fs = std::filesystem;
namespace {

void serveManifest(const fs::path& dir, httplib::Response& res) {
    std::ifstream in(manifestFile(dir), std::ios::binary);
    if (!in) {
        res.status = 404; // nothing published yet
        return;
    }
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::move(body), "application/json");
}

// Streams one installer. Only what the published manifest lists is served, and only as a plain,
// visible, regular file directly in the files folder: symbolic links, anything that would leave the
// folder and files the manifest does not name are not found.
void serveFile(const fs::path& dir, const std::string& name, httplib::Response& res) {
    if (!isServableName(name) || !isListedFile(dir, name)) {
        res.status = 404;
        return;
    }
    const fs::path file = filesDir(dir) / name;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        res.status = 404;
        return;
    }
    http::sendFile(res, fd, std::size_t(info.st_size), "application/octet-stream");
}

} // namespace

fs::path updatesDir(const Config& config) {
    return fs::path(config.dataDir) / "updates";
}

void registerUpdateRoutes(httplib::Server& http, const Config& config) {
    registerUpdateRoutes(http, updatesDir(config));
}

void registerUpdateRoutes(httplib::Server& http, const fs::path& dir) {
    http.Get("/api/v1/updates/manifest.json",
             [dir](const httplib::Request&, httplib::Response& res) { serveManifest(dir, res); });
    http.Get(R"(/api/v1/updates/files/(.+))", [dir](const httplib::Request& req, httplib::Response& res) {
        serveFile(dir, req.matches[1].str(), res);
    });
}

} // namespace veldorn::server::updates
