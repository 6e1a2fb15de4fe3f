#pragma once

#include "veldorn/domain/json.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace veldorn::server {

// One change of a record operation: a record of a collection added, replaced or removed by id, or a
// top-level key set whole. Values point into the operation's parsed body.
struct RecordChange {
    enum class Action { Add, Replace, Remove, Set };
    Action action = Action::Add;
    bool isKey = false;
    std::string name;                    // the collection or the key
    std::string id;                      // the record's id; empty for a key
    const json::value* value = nullptr;  // the record (add, replace) or the key's value (set)
    const json::value* expect = nullptr; // what the client held; none for add, optional for set
};

// A save as a list of changes, applied together or not at all, once per operation id.
struct Operation {
    std::shared_ptr<const json::value> body;
    std::string id;
    std::vector<RecordChange> changes;
};

inline constexpr std::size_t kMaxChangesPerOperation = 10'000;

// A body that is not an operation; the message is the answer's (Russian).
class OperationBodyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[nodiscard]] Operation readOperation(std::string_view body);

[[nodiscard]] std::string_view actionName(RecordChange::Action action);

} // namespace veldorn::server
