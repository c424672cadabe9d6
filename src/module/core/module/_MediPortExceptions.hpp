#pragma once

#include "host/core/Exception.hpp"

namespace medidata {

// A failure of the MediData road the user can act on: a Box error answer, a missing sender EAN, a delivery
// state asked for an attachment that MediPort never received.
class EMediPortException : public host::Exception {
public:
    using host::Exception::Exception;
};

// The item cannot be sent under the current PrintCenter configuration.
class EMediPortAbortException : public EMediPortException {
public:
    using EMediPortException::EMediPortException;
};

} // namespace medidata
