#pragma once

#include "updates/update_key.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// The update feed on disk: "<updates>/manifest.json" (the signed envelope) and "<updates>/files/"
// (the installers it names). Publishing rewrites both so that readers only ever see whole files.
namespace veldorn::server::updates {

struct PublishRequest {
    std::filesystem::path installer;
    std::string platform; // "android", "macos" or "windows"
    std::string arch;     // "arm", "arm64" or "x64"
    std::string version;  // shown to users
    std::int64_t build = 0;
    bool mandatory = false;
    std::string notes;
};

struct PublishedRelease {
    std::string url; // "files/<name>"
    std::int64_t sizeBytes = 0;
    std::string sha256;
    std::size_t releaseCount = 0; // entries in the new manifest
};

[[nodiscard]] std::filesystem::path manifestFile(const std::filesystem::path& updatesDir);
[[nodiscard]] std::filesystem::path filesDir(const std::filesystem::path& updatesDir);

// A name the files folder may hold and serve: plain, visible, without "..".
[[nodiscard]] bool isServableName(std::string_view name);

// Whether the published manifest lists the installer `name` (as its files folder holds it). Read
// without checking the signature: it only decides what is served, and clients check it themselves.
[[nodiscard]] bool isListedFile(const std::filesystem::path& updatesDir, std::string_view name);

// Copies the installer under "files/", then signs and writes the manifest with every earlier release
// and this one (an earlier entry for the same platform, arch and build is replaced). Refuses when the
// published manifest was signed by another key or the file name already holds a different installer.
PublishedRelease publishRelease(const std::filesystem::path& updatesDir, const UpdateKeyPair& key,
                                const PublishRequest& request);

} // namespace veldorn::server::updates
