#include "workspace/change_roles.h"

#include <array>

namespace veldorn::server {
namespace {

struct Restriction {
    std::string_view role;
    // Collections and keys this role may not change; everything else it may.
    std::array<std::string_view, 3> denied;
};

// Owner and admin change everything. The others work at the counter and the bench: the shop's profile,
// the cashboxes and the booking page's settings stay with whoever runs the shop, except what the role
// itself is for (a cashier's cashboxes, a manager's booking settings and cashboxes). A role not listed
// here is treated as a technician.
constexpr std::array kRestrictions{
    Restriction{"technician", {"organizationProfile", "cashboxes", "bookingSettings"}},
    Restriction{"cashier", {"organizationProfile", "bookingSettings", {}}},
    Restriction{"manager", {"organizationProfile", {}, {}}},
};

} // namespace

bool roleMayChange(std::string_view role, std::string_view name) {
    if (role == "owner" || role == "admin")
        return true;
    const Restriction* restriction = &kRestrictions[0];
    for (const Restriction& r : kRestrictions)
        if (r.role == role)
            restriction = &r;
    for (const std::string_view denied : restriction->denied)
        if (!denied.empty() && denied == name)
            return false;
    return true;
}

} // namespace veldorn::server
