#include "booking/public_offer.h"

#include "core/text.h"
#include "workspace/json_scan.h"

#include <array>
#include <map>

namespace veldorn::server::booking {
namespace {

constexpr std::size_t kValueBytes = 4096;
constexpr std::size_t kListItems = 100;

// The keys of the booking settings that the page reads; the last two are lists.
constexpr std::array kSettingsKeys{"enabled",     "title",    "description",
                                   "address",     "phone",    "slotIntervalMinutes",
                                   "horizonDays", "services", "schedule"};

// A short value as its own document; null when it is too long to keep.
json::value smallValue(std::string_view text) {
    if (text.size() > kValueBytes)
        return nullptr;
    try {
        return json::value(parseJson(text), json::storage_ptr());
    } catch (const JsonSyntaxError&) {
        return nullptr;
    }
}

// The first items of a list, each kept or nulled as a short value (a null keeps the place of a day
// whose weekday is its position); null when the value is not a list.
json::value shortList(std::string_view text) {
    json::array items;
    const bool isList = jsonscan::forEachElement(text, [&](std::string_view item) {
        items.push_back(smallValue(item));
        return items.size() < kListItems;
    });
    return isList ? json::value(std::move(items)) : json::value(nullptr);
}

// The last text of each wanted member (the last of repeated keys wins, as in a parsed document).
template <std::size_t N>
std::map<std::string, std::string_view, std::less<>>
membersOf(std::string_view object, const std::array<const char*, N>& wanted, bool* isObject = nullptr) {
    std::map<std::string, std::string_view, std::less<>> found;
    const bool ok = jsonscan::forEachMember(object, [&](std::string_view key, std::string_view value) {
        for (const char* name : wanted)
            if (key == name)
                found[name] = value;
        return true;
    });
    if (isObject)
        *isObject = ok;
    return found;
}

json::value settingsRecord(std::string_view text) {
    bool isObject = false;
    const auto members = membersOf(text, kSettingsKeys, &isObject);
    if (!isObject)
        return nullptr;
    json::object record;
    for (const char* key : kSettingsKeys) {
        const auto it = members.find(key);
        if (it == members.end())
            continue;
        const std::string_view name = key;
        record[key] =
            name == "services" || name == "schedule" ? shortList(it->second) : smallValue(it->second);
    }
    return record;
}

std::string organizationName(std::string_view profileText) {
    const auto members = membersOf(profileText, std::array{"name"});
    if (const auto it = members.find("name"); it != members.end())
        if (const json::value name = smallValue(it->second); name.is_string())
            return std::string(name.as_string());
    return {};
}

} // namespace

std::string publicOfferRecord(std::string_view snapshotText) {
    const auto parts = membersOf(snapshotText, std::array{"bookingSettings", "organizationProfile"});
    json::object record;
    const auto settings = parts.find("bookingSettings");
    record["bookingSettings"] =
        settings == parts.end() ? json::value(nullptr) : settingsRecord(settings->second);
    const auto profile = parts.find("organizationProfile");
    record["organizationName"] = profile == parts.end() ? std::string() : organizationName(profile->second);
    return serializeJson(record);
}

PublicOffer readPublicOffer(std::string_view record) {
    PublicOffer offer;
    try {
        const json::value parsed = parseJson(record);
        if (!parsed.is_object())
            return offer;
        const json::object& o = parsed.as_object();
        offer.settings = readSettings(valueAt(o, "bookingSettings"));
        if (const json::value& name = valueAt(o, "organizationName"); name.is_string())
            offer.organizationName = text::trim(name.as_string());
    } catch (const JsonSyntaxError&) {
    }
    return offer;
}

} // namespace veldorn::server::booking
