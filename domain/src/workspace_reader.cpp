#include "workspace_reader.h"

#include "order_view.h"
#include "utf8.h"
#include "veldorn/domain/format_error.h"
#include "workspace_text.h"

#include <boost/json/basic_parser_impl.hpp>
#include <optional>
#include <vector>

namespace veldorn {
namespace {

// What the value being read is, told by the container it sits in and, in an object, by its key.
enum class Scope : std::uint8_t {
    Root,
    Other,
    Answer,
    Snapshot,
    Profile,
    Orders,
    Order,
    Client,
    Items,
    Item
};
enum class Role : std::uint8_t { Ignore, Field, Snapshot, Orders, Profile, Client, Items };

// Reads the answer from the tokenizer's events, keeping only what the rules read: the order keys go
// into an OrderView, texts stay views into the answer. A broken rule is remembered, not thrown, so that
// a syntax error anywhere in the text still wins over it, as it does when a document is parsed first,
// and the rules of the answer are checked in their fixed order whatever the order of its keys.
class AnswerHandler {
public:
    static constexpr std::size_t max_object_size = json::object::max_size();
    static constexpr std::size_t max_array_size = json::array::max_size();
    static constexpr std::size_t max_key_size = json::string::max_size();
    static constexpr std::size_t max_string_size = json::string::max_size();

    explicit AnswerHandler(WorkspaceText& text) : m_text(text) { m_scopes.reserve(72); }

    bool on_document_begin(json::error_code&) {
        m_scopes.assign(1, Scope::Root);
        return true;
    }
    bool on_document_end(json::error_code&) { return true; }

    bool on_object_begin(json::error_code&) {
        m_scopes.push_back(begin(json::kind::object));
        return true;
    }
    bool on_object_end(std::size_t, json::error_code&) {
        if (m_scopes.back() == Scope::Order)
            finishOrder();
        m_scopes.pop_back();
        return true;
    }
    bool on_array_begin(json::error_code&) {
        m_scopes.push_back(begin(json::kind::array));
        return true;
    }
    bool on_array_end(std::size_t, json::error_code&) {
        m_scopes.pop_back();
        return true;
    }

    bool on_key_part(json::string_view part, std::size_t, json::error_code&) {
        m_key.append(part.data(), part.size());
        return true;
    }
    bool on_key(json::string_view last, std::size_t, json::error_code&) {
        if (m_key.empty()) {
            onKey(last);
        } else {
            m_key.append(last.data(), last.size());
            onKey(m_key);
            m_key.clear();
        }
        return true;
    }

    bool on_string_part(json::string_view part, std::size_t, json::error_code&) {
        if (!m_inString) {
            m_inString = true;
            m_stringTarget = beginScalar(json::kind::string);
        }
        if (m_stringTarget)
            m_string.append(part.data(), part.size());
        return true;
    }
    bool on_string(json::string_view last, std::size_t, json::error_code&) {
        if (!m_inString) {
            if (FieldView* target = beginScalar(json::kind::string))
                target->text = stable(last);
            return true;
        }
        m_inString = false;
        if (m_stringTarget) {
            m_string.append(last.data(), last.size());
            m_stringTarget->text = m_text.keep(std::move(m_string));
            m_string.clear();
        }
        return true;
    }

    bool on_number_part(json::string_view, json::error_code&) { return true; }
    bool on_int64(std::int64_t value, json::string_view, json::error_code&) {
        if (FieldView* target = beginScalar(json::kind::int64))
            target->int64 = value;
        return true;
    }
    bool on_uint64(std::uint64_t value, json::string_view, json::error_code&) {
        if (FieldView* target = beginScalar(json::kind::uint64))
            target->uint64 = value;
        return true;
    }
    bool on_double(double value, json::string_view, json::error_code&) {
        if (FieldView* target = beginScalar(json::kind::double_))
            target->number = value;
        return true;
    }
    bool on_bool(bool value, json::error_code&) {
        if (FieldView* target = beginScalar(json::kind::bool_))
            target->boolean = value;
        return true;
    }
    bool on_null(json::error_code&) {
        (void)beginScalar(json::kind::null);
        return true;
    }
    bool on_comment_part(json::string_view, json::error_code&) { return true; }
    bool on_comment(json::string_view, json::error_code&) { return true; }

    // What was read, checked in the rules' order once the whole text has parsed.
    Workspace finish(std::shared_ptr<const WorkspaceText> shared, const AnswerFields* given) {
        if (m_rootKind != json::kind::object)
            throw FormatError("workspace answer must be an object");
        if (m_snapshotKind != json::kind::object)
            rules::fail("snapshot", " must be an object");
        if (m_ordersKind != json::kind::array)
            throw FormatError("snapshot.orders must be a list");
        if (m_failure)
            throw FormatError(*m_failure);
        Workspace workspace;
        workspace.orders = std::move(m_orders);
        for (std::size_t i = 0; i < workspace.orders.size(); ++i)
            WorkspaceText::attach(workspace.orders[i], shared, static_cast<std::uint32_t>(i));
        if (given) {
            m_answer.readOnly = given->readOnly;
            m_answer.version = given->version;
        }
        WorkspaceReader::readAnswerFields(workspace, m_answer);
        return workspace;
    }

private:
    void onKey(std::string_view key) {
        m_target = nullptr;
        m_role = Role::Ignore;
        switch (m_scopes.back()) {
        case Scope::Answer:
            if (key == "snapshot")
                m_role = Role::Snapshot;
            else if (key == "version")
                field(&m_answer.version);
            else if (key == "readOnly")
                field(&m_answer.readOnly);
            break;
        case Scope::Snapshot:
            if (key == "orders")
                m_role = Role::Orders;
            else if (key == "organizationProfile")
                m_role = Role::Profile;
            break;
        case Scope::Profile:
            if (key == "name")
                field(&m_answer.profileName);
            break;
        case Scope::Order:
            if (FieldView* slot = m_order.slot(key); slot == &m_order.client)
                m_role = Role::Client; // its name and phone are read inside it
            else if (slot == &m_order.itemList)
                m_role = Role::Items;
            else if (slot)
                field(slot);
            break;
        case Scope::Client:
            if (key == "name")
                field(&m_order.clientName);
            else if (key == "phone")
                field(&m_order.clientPhone);
            break;
        case Scope::Item:
            if (key == "quantity")
                field(&m_items.back().quantity);
            else if (key == "priceKopecks")
                field(&m_items.back().priceKopecks);
            break;
        default:
            break;
        }
    }

    void field(FieldView* target) {
        m_role = Role::Field;
        m_target = target;
    }

    // A value of `kind` starts: records what it is where the rules look, and gives the scope it opens
    // when it is a container. A later value under a repeated key replaces the earlier one, as in a
    // parsed document, where the last duplicate wins.
    Scope begin(json::kind kind) {
        const bool object = kind == json::kind::object;
        switch (m_scopes.back()) {
        case Scope::Root:
            m_rootKind = kind;
            return object ? Scope::Answer : Scope::Other;
        case Scope::Orders:
            if (m_failure)
                return Scope::Other; // the first broken order is the answer's error; the rest only parse
            if (!object) {
                m_failure = "order must be an object";
                return Scope::Other;
            }
            m_order = OrderView();
            m_items.clear();
            return Scope::Order;
        case Scope::Items:
            m_items.push_back(ItemView{object, {}, {}});
            return object ? Scope::Item : Scope::Other;
        case Scope::Other:
            return Scope::Other;
        default:
            break;
        }
        const Role role = m_role;
        m_role = Role::Ignore;
        switch (role) {
        case Role::Field:
            *m_target = FieldView();
            m_target->kind = kind;
            return Scope::Other;
        case Role::Snapshot:
            m_snapshotKind = kind;
            m_ordersKind = json::kind::null;
            m_orders.clear();
            m_failure.reset();
            m_answer.profile = FieldView();
            m_answer.profileName = FieldView();
            return object ? Scope::Snapshot : Scope::Other;
        case Role::Orders:
            m_ordersKind = kind;
            m_orders.clear();
            m_failure.reset();
            return kind == json::kind::array ? Scope::Orders : Scope::Other;
        case Role::Profile:
            m_answer.profile = FieldView();
            m_answer.profile.kind = kind;
            m_answer.profileName = FieldView();
            return object ? Scope::Profile : Scope::Other;
        case Role::Client:
            m_order.client = FieldView();
            m_order.client.kind = kind;
            m_order.clientName = m_order.clientPhone = FieldView();
            return object ? Scope::Client : Scope::Other;
        case Role::Items:
            m_order.itemList = FieldView();
            m_order.itemList.kind = kind;
            m_items.clear();
            return kind == json::kind::array ? Scope::Items : Scope::Other;
        case Role::Ignore:
            break;
        }
        return Scope::Other;
    }

    // The field a scalar goes into, if the rules read it.
    FieldView* beginScalar(json::kind kind) {
        FieldView* target = m_role == Role::Field ? m_target : nullptr;
        (void)begin(kind);
        return target;
    }

    // A whole string the tokenizer saw without escapes points into the answer; anything else is kept.
    std::string_view stable(json::string_view s) {
        const std::string_view text = m_text.text();
        if (s.data() >= text.data() && s.data() + s.size() <= text.data() + text.size())
            return {s.data(), s.size()};
        return m_text.keep(std::string(s.data(), s.size()));
    }

    void finishOrder() {
        m_order.items = m_items;
        try {
            m_orders.push_back(readOrder(m_order));
        } catch (const FormatError& error) {
            m_failure = error.what();
        }
    }

    WorkspaceText& m_text;
    std::vector<Scope> m_scopes;
    Role m_role = Role::Ignore;
    FieldView* m_target = nullptr;
    std::string m_key;
    std::string m_string;
    bool m_inString = false;
    FieldView* m_stringTarget = nullptr;

    json::kind m_rootKind = json::kind::null;
    json::kind m_snapshotKind = json::kind::null;
    json::kind m_ordersKind = json::kind::null;
    AnswerFields m_answer;
    OrderView m_order;
    std::vector<ItemView> m_items;
    std::vector<Order> m_orders;
    std::optional<std::string> m_failure; // the first broken rule of the current orders list
};

} // namespace

Workspace WorkspaceReader::read(std::shared_ptr<WorkspaceText> text, const AnswerFields* given) {
    const std::string_view bytes = text->text();
    // The same strict reading as parseJson: UTF-8 over the whole text first, then the tokenizer with
    // the same limits and messages.
    if (!utf8::isValid(bytes))
        throw JsonSyntaxError("Invalid JSON: text is not valid UTF-8");
    json::parse_options options;
    options.max_depth = 64;
    options.allow_invalid_utf8 = true;
    auto parser = std::make_unique<json::basic_parser<AnswerHandler>>(options, *text);
    json::error_code error;
    const std::size_t used = parser->write_some(false, bytes.data(), bytes.size(), error);
    if (!error && used < bytes.size())
        error = json::error::extra_data;
    if (error)
        throw JsonSyntaxError("Invalid JSON: " + error.message());
    Workspace workspace = parser->handler().finish(text, given);
    workspace.m_text = std::move(text);
    return workspace;
}

} // namespace veldorn
