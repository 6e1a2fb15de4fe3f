#include "veldorn/domain/organization_profile.h"

#include "veldorn/domain/json_fields.h"
#include "veldorn/domain/snapshot.h"

namespace veldorn::organization {

const json::object& storedProfile(const json::object& document) {
    static const json::object kEmpty;
    const json::value& value = valueAt(document, "organizationProfile");
    return value.is_object() ? value.get_object() : kEmpty;
}

json::object profileRecord(const Profile& profile) {
    json::object record;
    record["name"] = fields::trimmed(profile.name);
    record["tagline"] = fields::trimmed(profile.tagline);
    record["address"] = fields::trimmed(profile.address);
    record["phone"] = fields::trimmed(profile.phone);
    record["workHours"] = fields::trimmed(profile.workHours);
    return record;
}

json::object editOrganizationProfile(const json::object& held, const Profile& profile) {
    return snapshot::withKey(held, "organizationProfile", profileRecord(profile));
}

} // namespace veldorn::organization
