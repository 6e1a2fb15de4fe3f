#pragma once

// Compiled-in client configuration (CMake cache variables); the client reads nothing at run time.
// Defined in the one generated source (config.cpp.in), so a build with another key or address
// recompiles that file alone.
namespace veldorn::config {
extern const char kApiBaseUrl[];
extern const int kBuildNumber;
extern const char kUpdatePublicKey[];
} // namespace veldorn::config
