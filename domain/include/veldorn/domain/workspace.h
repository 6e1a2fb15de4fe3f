#pragma once

#include "veldorn/domain/json.h"
#include "veldorn/domain/order.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veldorn {

class WorkspaceText;

// The organisation's workspace as the server answered it: the parsed orders beside the whole,
// untouched snapshot document. The document is immutable and shared; every change starts from a copy.
struct Workspace {
    std::vector<Order> orders;
    std::int64_t version = 0;
    bool readOnly = false;
    std::string organizationName;

    // Parses {"snapshot", "version", "readOnly"} strictly; raises FormatError on the first broken rule.
    // Takes the answer by value so a caller that no longer needs it can move it in without a copy.
    [[nodiscard]] static Workspace fromJson(json::object answer);
    // The same for an answer read with parseDocument (which must hold an object): the workspace
    // shares that document instead of moving its snapshot out.
    [[nodiscard]] static Workspace fromDocument(std::shared_ptr<const json::value> answer);
    // The same straight from the answer's text (the client's load): the text is read strictly (UTF-8,
    // JSON syntax, then every record rule, with the same errors as parseJson and fromJson) without
    // building its document; the document is built from the text on the first call of snapshot() or
    // of an order's raw(). `text` must stay valid while `owner` lives. An answer that is not an
    // object raises FormatError.
    [[nodiscard]] static Workspace fromText(std::string_view text, std::shared_ptr<const void> owner);
    [[nodiscard]] static Workspace fromText(std::string text);
    // A document this client wrote and the server accepted, read back from the sent text
    // ({"snapshot": document, ...}) with the same rules as an answer {"snapshot": document,
    // "version": version, "readOnly": readOnly}; the text's other keys are not read.
    [[nodiscard]] static Workspace fromSentText(std::string_view text, std::shared_ptr<const void> owner,
                                                std::int64_t version, bool readOnly);

    // The snapshot document (null only for a workspace made by hand).
    [[nodiscard]] std::shared_ptr<const json::object> snapshot() const;
    // True when snapshot() builds nothing: a workspace read from text builds its document on the first
    // call, which for a large book takes long enough to be done off the UI thread.
    [[nodiscard]] bool snapshotIsBuilt() const;

    // The snapshot document is made by `build` on the first call of snapshot() (once, whichever thread
    // asks first) instead of being read from the answer: a workspace folded from another one and record
    // changes builds its document from the other's only when a section asks for it.
    void setSnapshotBuilder(std::function<std::shared_ptr<const json::object>()> build);
    // What snapshot() gives, as a callable that holds only the document's source (not the orders).
    [[nodiscard]] std::function<std::shared_ptr<const json::object>()> snapshotSource() const;

    // Sorts the parsed list by createdAt, newest first. The document keeps the server's order.
    void sortOrdersNewestFirst();

private:
    friend class WorkspaceReader;
    std::shared_ptr<const json::object> m_snapshot;
    std::shared_ptr<const WorkspaceText> m_text;
    struct BuiltLater;
    std::shared_ptr<const BuiltLater> m_later;
};

inline constexpr std::string_view kDefaultOrganizationName = "Veldorn";

} // namespace veldorn
