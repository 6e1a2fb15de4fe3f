#pragma once

#include "veldorn/domain/json.h"
#include "veldorn/domain/order.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace veldorn {

// A workspace answer's text, kept for the records read from it: their texts point into it, and the
// whole document is built from it only when something asks for the document (a change to save, an
// order's object). Reading the records needs no document, which is most of the cost of a load.
class WorkspaceText {
public:
    // `text` must stay valid while `owner` lives; it has already been read strictly.
    WorkspaceText(std::string_view text, std::shared_ptr<const void> owner);

    [[nodiscard]] std::string_view text() const { return m_text; }
    // Keeps a text that is not a slice of the answer (one that had escapes), for records to point into.
    // Only while reading, before the text is shared.
    [[nodiscard]] std::string_view keep(std::string text);

    // The answer's snapshot object and one order of its list, built on the first call of either.
    [[nodiscard]] std::shared_ptr<const json::object> snapshot() const;
    [[nodiscard]] std::shared_ptr<const json::object> order(std::uint32_t index) const;
    // True once the document is built: asking for it then costs nothing.
    [[nodiscard]] bool isBuilt() const { return m_isBuilt.load(std::memory_order_acquire); }

    // Makes `order` point back at its place in this text.
    static void attach(Order& order, std::shared_ptr<const WorkspaceText> text, std::uint32_t index);

private:
    const json::object& snapshotObject() const;

    std::string_view m_text;
    std::shared_ptr<const void> m_owner;
    std::deque<std::string> m_unescaped; // a deque: kept texts never move
    mutable std::once_flag m_built;
    mutable std::shared_ptr<const json::value> m_document;
    mutable std::atomic<bool> m_isBuilt{false};
};

} // namespace veldorn
