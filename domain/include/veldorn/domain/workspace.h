#pragma once

#include "veldorn/domain/json.h"
#include "veldorn/domain/order.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace veldorn {

// The organisation's workspace as the server answered it: the parsed orders beside the whole,
// untouched snapshot document. The document is immutable and shared; every change starts from a copy.
struct Workspace {
    std::vector<Order> orders;
    std::int64_t version = 0;
    bool readOnly = false;
    std::string organizationName;
    std::shared_ptr<const json::object> snapshot;

    // Parses {"snapshot", "version", "readOnly"} strictly; raises FormatError on the first broken rule.
    // Takes the answer by value so a caller that no longer needs it can move it in without a copy.
    [[nodiscard]] static Workspace fromJson(json::object answer);
    // The same for an answer read with parseDocument (which must hold an object): the workspace
    // shares that document instead of moving its snapshot out.
    [[nodiscard]] static Workspace fromDocument(std::shared_ptr<const json::value> answer);

    // Sorts the parsed list by createdAt, newest first. The document keeps the server's order.
    void sortOrdersNewestFirst();
};

inline constexpr std::string_view kDefaultOrganizationName = "Veldorn";

} // namespace veldorn
