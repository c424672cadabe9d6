#pragma once

#include "host/core/Api.hpp"

namespace host {

// Base of the reference-counted objects that the host keeps for a module without knowing their type (an
// item's `Source`, for instance). Held by std::shared_ptr; the last reference frees the object.
class HOST_API IInterface {
public:
    virtual ~IInterface();
};

} // namespace host
