#pragma once

#include "veldorn/domain/json.h"

#include <string>

// The organisation's profile: the record under "organizationProfile" in the snapshot, whose name the
// whole workspace shows.
namespace veldorn::organization {

struct Profile {
    std::string name;
    std::string tagline;
    std::string address;
    std::string phone;
    std::string workHours;
};

// The stored record when it is an object, else an empty one.
[[nodiscard]] const json::object& storedProfile(const json::object& document);
// The record as saved from the profile dialog: exactly the five keys, each trimmed.
[[nodiscard]] json::object profileRecord(const Profile& profile);
// The document with its profile replaced whole by `profile` (keys beyond the five are not carried
// over); every other key stays as stored.
[[nodiscard]] json::object editOrganizationProfile(const json::object& held, const Profile& profile);

} // namespace veldorn::organization
