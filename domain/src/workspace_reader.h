#pragma once

#include "field_view.h"
#include "veldorn/domain/workspace.h"

#include <memory>

namespace veldorn {

// The answer's keys read after its orders.
struct AnswerFields {
    FieldView readOnly;
    FieldView profile;     // snapshot.organizationProfile
    FieldView profileName; // its "name", when it is an object
    FieldView version;
};

class WorkspaceReader {
public:
    // The answer's rules after the orders, in their fixed order: readOnly, the profile's name, version.
    static void readAnswerFields(Workspace& workspace, const AnswerFields& fields);
    static void setSnapshot(Workspace& workspace, std::shared_ptr<const json::object> snapshot) {
        workspace.m_snapshot = std::move(snapshot);
    }
    // The whole answer read from its text in one pass, without a document.
    // `given`, when set, stands for the answer's own readOnly and version.
    static Workspace read(std::shared_ptr<WorkspaceText> text, const AnswerFields* given = nullptr);
};

} // namespace veldorn
