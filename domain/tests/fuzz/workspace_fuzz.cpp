// Fuzz target for everything the domain reads from outside: JSON text, the workspace answer with its
// records, dates and typed amounts. Built with libFuzzer when the compiler offers it
// (-fsanitize=fuzzer), and as a corpus replay in the test suite otherwise.
#include "veldorn/domain/date_time.h"
#include "veldorn/domain/format_error.h"
#include "veldorn/domain/money.h"
#include "veldorn/domain/order_search.h"
#include "veldorn/domain/workspace.h"

#include <cstddef>
#include <cstdlib>
#include <string>
#include <cstdint>
#include <string_view>

namespace {

// What a reading gives: every record field and the document, or the error with its kind.
template <class Read> std::string reading(Read read) {
    try {
        const veldorn::Workspace ws = read();
        std::string out = std::to_string(ws.version) + (ws.readOnly ? "+" : "-") + ws.organizationName;
        for (const veldorn::Order& o : ws.orders) {
            for (std::string_view t : {o.id, o.status, o.clientName, o.clientPhone, o.device, o.malfunction,
                                       o.serialNumber, o.technician})
                (out += '|') += t;
            for (std::int64_t n : {o.number, o.createdAt.micros, o.deadlineAt ? o.deadlineAt->micros : -1,
                                   o.amountKopecks, o.paidKopecks})
                (out += '|') += std::to_string(n);
            out += veldorn::serializeJson(*o.raw());
        }
        return out + veldorn::serializeJson(*ws.snapshot());
    } catch (const veldorn::JsonSyntaxError& e) {
        return std::string("syntax ") + e.what();
    } catch (const veldorn::FormatError& e) {
        return std::string("format ") + e.what();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)veldorn::parseIsoDateTime(text);
    (void)veldorn::parseRoubles(text);
    (void)veldorn::normalizeSearchTerm(text);
    try {
        veldorn::json::value value = veldorn::parseJson(text);
        if (!value.is_object())
            return 0;
        veldorn::Workspace workspace = veldorn::Workspace::fromJson(std::move(value.get_object()));
        workspace.sortOrdersNewestFirst();
        const veldorn::OrderSearchIndex index(workspace.orders);
        (void)index.matches(veldorn::normalizeSearchTerm(workspace.organizationName));
        (void)veldorn::serializeJson(*workspace.snapshot());
    } catch (const veldorn::JsonSyntaxError&) {
    } catch (const veldorn::FormatError&) {
    }
    // The whole answer kept as one document.
    try {
        auto document = veldorn::parseDocument(text);
        if (!document->is_object())
            return 0;
        const veldorn::Workspace workspace = veldorn::Workspace::fromDocument(std::move(document));
        (void)veldorn::serializeJson(*workspace.snapshot());
    } catch (const veldorn::JsonSyntaxError&) {
    } catch (const veldorn::FormatError&) {
    }
    // The client's own load, straight from the text, must read exactly as the document does.
    const std::string fromDocument = reading([&] {
        veldorn::json::value value = veldorn::parseJson(text);
        if (!value.is_object())
            throw veldorn::FormatError("workspace answer must be an object");
        return veldorn::Workspace::fromJson(std::move(value.get_object()));
    });
    const std::string fromText = reading([&] { return veldorn::Workspace::fromText(std::string(text)); });
    if (fromDocument != fromText)
        std::abort();
    return 0;
}
