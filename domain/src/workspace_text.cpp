#include "workspace_text.h"

namespace veldorn {

WorkspaceText::WorkspaceText(std::string_view text, std::shared_ptr<const void> owner)
    : m_text(text), m_owner(std::move(owner)) {}

std::string_view WorkspaceText::keep(std::string text) {
    return m_unescaped.emplace_back(std::move(text));
}

const json::object& WorkspaceText::snapshotObject() const {
    // The text was read strictly before any record was made from it, so it parses; a failure here
    // can only be running out of memory, which call_once lets a later call try again.
    std::call_once(m_built, [this] {
        m_document = parseDocument(m_text);
        m_isBuilt.store(true, std::memory_order_release);
    });
    // Duplicate keys resolve as the reading did: the last one wins.
    return m_document->as_object().at("snapshot").as_object();
}

std::shared_ptr<const json::object> WorkspaceText::snapshot() const {
    const json::object& snapshot = snapshotObject();
    return {m_document, &snapshot};
}

std::shared_ptr<const json::object> WorkspaceText::order(std::uint32_t index) const {
    const json::object& order = snapshotObject().at("orders").as_array().at(index).as_object();
    return {m_document, &order};
}

void WorkspaceText::attach(Order& order, std::shared_ptr<const WorkspaceText> text, std::uint32_t index) {
    order.m_raw.reset();
    order.m_text = std::move(text);
    order.m_index = index;
}

} // namespace veldorn
