#include "host/core/Interface.hpp"

namespace host {

IInterface::~IInterface() = default;

} // namespace host
