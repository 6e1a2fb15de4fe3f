#include "veldorn/domain/workspace.h"

#include "veldorn/domain/format_error.h"
#include "veldorn/domain/json_fields.h"
#include "workspace_reader.h"
#include "workspace_text.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace veldorn {

void WorkspaceReader::readAnswerFields(Workspace& workspace, const AnswerFields& fields) {
    if (fields.readOnly.kind != json::kind::bool_)
        throw FormatError("readOnly must be a boolean");
    workspace.readOnly = fields.readOnly.boolean;
    std::string_view name;
    if (fields.profile.kind == json::kind::object)
        name = fields::trimmed(rules::anyText(fields.profileName, "name"));
    workspace.version = rules::positiveInt(fields.version, "version");
    workspace.organizationName = name.empty() ? std::string(kDefaultOrganizationName) : std::string(name);
}

namespace {

// Every rule after the snapshot is found: `shared` is the answer's snapshot object, shared with
// whatever owns it.
Workspace readWorkspace(const json::object& answer, std::shared_ptr<const json::object> shared) {
    const json::value& ordersValue = valueAt(*shared, "orders");
    if (!ordersValue.is_array())
        throw FormatError("snapshot.orders must be a list");
    const json::array& list = ordersValue.get_array();

    Workspace workspace;
    workspace.orders.reserve(list.size());
    for (const json::value& element : list) {
        if (!element.is_object())
            throw FormatError("order must be an object");
        workspace.orders.push_back(Order::fromJson(element.get_object(), shared));
    }

    AnswerFields fields;
    fields.readOnly = FieldView::of(valueAt(answer, "readOnly"));
    const json::value& profile = valueAt(*shared, "organizationProfile");
    fields.profile = FieldView::of(profile);
    if (profile.is_object())
        fields.profileName = FieldView::of(valueAt(profile.get_object(), "name"));
    fields.version = FieldView::of(valueAt(answer, "version"));
    WorkspaceReader::readAnswerFields(workspace, fields);
    WorkspaceReader::setSnapshot(workspace, std::move(shared));
    return workspace;
}

} // namespace

Workspace Workspace::fromJson(json::object answer) {
    (void)fields::requiredMap(answer, "snapshot");
    // The caller gave the answer away, so the snapshot is moved, not copied: the workspace's
    // document is a new top-level object whatever the caller does with its own values.
    auto document = std::make_shared<json::object>(std::move(answer["snapshot"].get_object()));
    return readWorkspace(answer, std::move(document));
}

Workspace Workspace::fromDocument(std::shared_ptr<const json::value> answer) {
    const json::object& object = answer->as_object();
    const json::object& snapshot = fields::requiredMap(object, "snapshot");
    return readWorkspace(object, std::shared_ptr<const json::object>(std::move(answer), &snapshot));
}

Workspace Workspace::fromText(std::string_view text, std::shared_ptr<const void> owner) {
    return WorkspaceReader::read(std::make_shared<WorkspaceText>(text, std::move(owner)));
}

Workspace Workspace::fromSentText(std::string_view text, std::shared_ptr<const void> owner,
                                  std::int64_t version, bool readOnly) {
    AnswerFields given;
    given.readOnly.kind = json::kind::bool_;
    given.readOnly.boolean = readOnly;
    given.version.kind = json::kind::int64;
    given.version.int64 = version;
    return WorkspaceReader::read(std::make_shared<WorkspaceText>(text, std::move(owner)), &given);
}

Workspace Workspace::fromText(std::string text) {
    auto owned = std::make_shared<const std::string>(std::move(text));
    const std::string_view view = *owned;
    return fromText(view, std::move(owned));
}

struct Workspace::BuiltLater {
    mutable std::function<std::shared_ptr<const json::object>()> build;
    mutable std::once_flag once;
    mutable std::shared_ptr<const json::object> document;
    mutable std::atomic<bool> built{false};
};

void Workspace::setSnapshotBuilder(std::function<std::shared_ptr<const json::object>()> build) {
    auto later = std::make_shared<BuiltLater>();
    later->build = std::move(build);
    m_later = std::move(later);
    m_snapshot.reset();
    m_text.reset();
}

std::shared_ptr<const json::object> Workspace::snapshot() const {
    if (m_later) {
        std::call_once(m_later->once, [later = m_later.get()] {
            later->document = later->build();
            // What it was built from is no longer held through it.
            later->build = nullptr;
            later->built.store(true, std::memory_order_release);
        });
        return m_later->document;
    }
    if (m_snapshot || !m_text)
        return m_snapshot;
    return m_text->snapshot();
}

std::function<std::shared_ptr<const json::object>()> Workspace::snapshotSource() const {
    Workspace source;
    source.m_snapshot = m_snapshot;
    source.m_text = m_text;
    source.m_later = m_later;
    return [source = std::move(source)] { return source.snapshot(); };
}

bool Workspace::snapshotIsBuilt() const {
    if (m_later)
        return m_later->built.load(std::memory_order_acquire);
    return m_snapshot || !m_text || m_text->isBuilt();
}

void Workspace::sortOrdersNewestFirst() {
    // Sort light keys, then move each order once, in place, cycle by cycle: orders are large, so
    // swapping them while sorting, or moving them into a second list, is what would cost.
    const std::size_t n = orders.size();
    std::vector<std::pair<std::int64_t, std::uint32_t>> keys;
    keys.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        keys.emplace_back(-orders[i].createdAt.micros, static_cast<std::uint32_t>(i));
    std::sort(keys.begin(), keys.end());
    // Position p takes the order now at keys[p].second; a placed position is marked by pointing at
    // itself.
    for (std::size_t start = 0; start < n; ++start) {
        if (keys[start].second == start)
            continue;
        Order held = std::move(orders[start]);
        std::size_t p = start;
        while (keys[p].second != start) {
            const std::size_t from = keys[p].second;
            orders[p] = std::move(orders[from]);
            keys[p].second = static_cast<std::uint32_t>(p);
            p = from;
        }
        orders[p] = std::move(held);
        keys[p].second = static_cast<std::uint32_t>(p);
    }
}

} // namespace veldorn
