#pragma once

#include "api_exception.h"

namespace veldorn {

// A change met a document where the facts it relies on no longer hold: someone else changed the same
// record meanwhile. Nothing is saved; the message says what to do, and the dialog comes back on the
// newer data with what was typed.
class SaveConflict : public ApiException {
public:
    using ApiException::ApiException;
};

} // namespace veldorn
