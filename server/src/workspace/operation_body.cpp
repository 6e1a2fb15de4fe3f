#include "workspace/operation_body.h"

namespace veldorn::server {
namespace {

[[noreturn]] void refuseOperation(const std::string& what) {
    throw OperationBodyError("Некорректный запрос: " + what + ".");
}

bool validOperationId(std::string_view id) {
    if (id.size() < 8 || id.size() > 64)
        return false;
    for (const char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-'))
            return false;
    return true;
}

const json::value* memberOf(const json::object& o, std::string_view key) {
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &it->value();
}

std::string nonEmptyText(const json::object& o, std::string_view key, std::size_t index) {
    const json::value* v = memberOf(o, key);
    if (!v || !v->is_string() || v->get_string().empty())
        refuseOperation("в изменении " + std::to_string(index + 1) + " нужно поле «" + std::string(key) +
                        "» (непустая строка)");
    return std::string(v->get_string());
}

RecordChange readChange(const json::value& element, std::size_t index) {
    const std::string at = "в изменении " + std::to_string(index + 1) + " ";
    if (!element.is_object())
        refuseOperation("каждое изменение должно быть JSON-объектом");
    const json::object& o = element.get_object();
    RecordChange change;
    const std::string action = nonEmptyText(o, "action", index);
    const bool hasCollection = o.contains("collection");
    const bool hasKey = o.contains("key");
    if (hasCollection == hasKey)
        refuseOperation(at + "нужно одно из полей «collection» или «key»");
    change.isKey = hasKey;
    change.name = nonEmptyText(o, hasKey ? "key" : "collection", index);
    change.expect = memberOf(o, "expect");
    if (change.isKey) {
        if (action != "set")
            refuseOperation(at + "для ключа допустимо только действие «set»");
        change.action = RecordChange::Action::Set;
        change.value = memberOf(o, "value");
        if (!change.value)
            refuseOperation(at + "нужно поле «value»");
        return change;
    }
    change.id = nonEmptyText(o, "id", index);
    if (action == "add")
        change.action = RecordChange::Action::Add;
    else if (action == "replace")
        change.action = RecordChange::Action::Replace;
    else if (action == "remove")
        change.action = RecordChange::Action::Remove;
    else
        refuseOperation(at + "действие должно быть «add», «replace» или «remove»");
    if (change.action != RecordChange::Action::Add && !change.expect)
        refuseOperation(at + "нужно поле «expect»");
    if (change.action == RecordChange::Action::Add && change.expect)
        refuseOperation(at + "у добавления не бывает поля «expect»");
    if (change.action != RecordChange::Action::Remove) {
        change.value = memberOf(o, "record");
        if (!change.value || !change.value->is_object())
            refuseOperation(at + "нужно поле «record» (объект)");
        const json::value* id = memberOf(change.value->get_object(), "id");
        if (!id || !id->is_string() || id->get_string() != change.id)
            refuseOperation(at + "поле «id» записи должно совпадать с «id» изменения");
    }
    return change;
}

} // namespace

std::string_view actionName(RecordChange::Action action) {
    switch (action) {
    case RecordChange::Action::Add:
        return "add";
    case RecordChange::Action::Replace:
        return "replace";
    case RecordChange::Action::Remove:
        return "remove";
    case RecordChange::Action::Set:
        return "set";
    }
    return "set";
}

Operation readOperation(std::string_view body) {
    Operation op;
    try {
        op.body = parseDocument(body);
    } catch (const JsonSyntaxError&) {
        throw OperationBodyError("Некорректный запрос: тело должно быть JSON-объектом в UTF-8.");
    }
    if (!op.body->is_object())
        throw OperationBodyError("Некорректный запрос: тело должно быть JSON-объектом.");
    const json::object& o = op.body->get_object();
    const json::value* id = memberOf(o, "operationId");
    if (!id || !id->is_string() || !validOperationId(id->get_string()))
        refuseOperation("нужно поле «operationId» (от 8 до 64 знаков: латинские буквы, цифры, «_», «-»)");
    op.id = std::string(id->get_string());
    const json::value* changes = memberOf(o, "changes");
    if (!changes || !changes->is_array() || changes->get_array().empty())
        refuseOperation("нужно поле «changes» (непустой список)");
    const json::array& list = changes->get_array();
    if (list.size() > kMaxChangesPerOperation)
        refuseOperation("в одной операции не больше " + std::to_string(kMaxChangesPerOperation) +
                        " изменений");
    op.changes.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        op.changes.push_back(readChange(list[i], i));
    return op;
}

} // namespace veldorn::server
