#include "veldorn/domain/team.h"

#include "veldorn/domain/json_fields.h"

namespace veldorn {
namespace {

constexpr auto text = &fields::textIfString;
constexpr auto flag = &fields::flagIfBool;

const json::object& objectAt(const json::object& o, std::string_view key) {
    static const json::object empty;
    const auto* v = o.if_contains(key);
    return v && v->is_object() ? v->as_object() : empty;
}

template <class Item, class Read>
std::vector<Item> listAt(const json::object& o, std::string_view key, Read read) {
    std::vector<Item> items;
    const auto* v = o.if_contains(key);
    if (!v || !v->is_array())
        return items;
    items.reserve(v->as_array().size());
    for (const json::value& item : v->as_array()) {
        Item typed;
        if (item.is_object()) {
            typed.isObject = true;
            read(item.as_object(), typed);
        }
        items.push_back(std::move(typed));
    }
    return items;
}

} // namespace

Team Team::fromJson(const json::object& record) {
    Team team;
    team.members = listAt<TeamMember>(record, "members", [](const json::object& o, TeamMember& m) {
        m.id = text(o, "id");
        m.name = text(o, "name");
        m.email = text(o, "email");
        m.phone = text(o, "phone");
        m.role = text(o, "role");
        m.active = flag(o, "active");
    });
    team.branches = listAt<TeamBranch>(record, "branches", [](const json::object& o, TeamBranch& b) {
        b.id = text(o, "id");
        b.name = text(o, "name");
        b.address = text(o, "address");
        b.phone = text(o, "phone");
        b.workHours = text(o, "workHours");
        b.active = flag(o, "active");
    });
    team.invitations =
        listAt<TeamInvitation>(record, "invitations", [](const json::object& o, TeamInvitation& i) {
            i.id = text(o, "id");
            i.email = text(o, "email");
            i.role = text(o, "role");
        });
    team.actorMemberId = text(objectAt(record, "actor"), "memberId");
    team.bookingUrl = text(objectAt(record, "organization"), "bookingUrl");
    return team;
}

bool Team::canChangeAccess(const TeamMember& member) const {
    if (member.role == "owner")
        return false;
    return !isActor(member);
}

bool Team::isActor(const TeamMember& member) const {
    return actorMemberId && member.id && *actorMemberId == *member.id;
}

std::string teamRoleLabel(std::string_view code) {
    if (code == "owner")
        return "Владелец";
    if (code == "admin")
        return "Администратор";
    if (code == "manager")
        return "Менеджер";
    if (code == "technician")
        return "Мастер";
    if (code == "cashier")
        return "Кассир";
    return std::string(code);
}

} // namespace veldorn
