// Fuzz target for everything the domain reads from outside: JSON text, the workspace answer with its
// records, dates and typed amounts. Built with libFuzzer when the compiler offers it
// (-fsanitize=fuzzer), and as a corpus replay in the test suite otherwise.
#include "veldorn/domain/date_time.h"
#include "veldorn/domain/format_error.h"
#include "veldorn/domain/money.h"
#include "veldorn/domain/order_search.h"
#include "veldorn/domain/workspace.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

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
        (void)veldorn::serializeJson(*workspace.snapshot);
    } catch (const veldorn::JsonSyntaxError&) {
    } catch (const veldorn::FormatError&) {
    }
    // The client's own load: the whole answer kept as one document.
    try {
        auto document = veldorn::parseDocument(text);
        if (!document->is_object())
            return 0;
        const veldorn::Workspace workspace = veldorn::Workspace::fromDocument(std::move(document));
        (void)veldorn::serializeJson(*workspace.snapshot);
    } catch (const veldorn::JsonSyntaxError&) {
    } catch (const veldorn::FormatError&) {
    }
    return 0;
}
