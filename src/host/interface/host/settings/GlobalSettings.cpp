/*
 * Defines the settings interface's virtual destructor out of line.
 */
#include "host/settings/GlobalSettings.hpp"

namespace host {

IGlobalSettings::~IGlobalSettings() = default;

} // namespace host
