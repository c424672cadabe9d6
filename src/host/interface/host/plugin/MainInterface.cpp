#include "host/plugin/MainInterface.hpp"

namespace host {

IAddressPlugin::~IAddressPlugin() = default;
IMainInterface::~IMainInterface() = default;

} // namespace host
