#pragma once

#include "booking/booking_slots.h"

#include <string>
#include <string_view>

// What the public booking page shows of an organisation's workspace document: its booking settings
// and the organisation's name. They are taken out of the document each time it is stored and kept
// beside it, so a page view, which anyone may make, never reads the document, whatever its size.
namespace veldorn::server::booking {

struct PublicOffer {
    std::string organizationName;
    Settings settings;
};

// The stored record for a document's text (JSON that has passed the save checks): the booking
// settings' keys the page reads, and the profile's "name". The document is walked by its structure,
// never built. Each value is kept whole when its text is at most 4 KB and dropped (read as missing)
// when longer; the lists keep their first 100 items, so the record stays small whatever the
// document holds.
[[nodiscard]] std::string publicOfferRecord(std::string_view snapshotText);

// The offer a record stands for; a record that cannot be read offers nothing.
[[nodiscard]] PublicOffer readPublicOffer(std::string_view record);

} // namespace veldorn::server::booking
