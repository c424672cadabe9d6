#pragma once

#include <cstdint>

namespace medidata {

// Which MediData road the provider takes: the local MediPort client or the MediData Box REST interface.
enum TMediDataMode : std::uint8_t {
    mdmMediPort = 0,
    mdmMediDataBox = 1,
};

} // namespace medidata
