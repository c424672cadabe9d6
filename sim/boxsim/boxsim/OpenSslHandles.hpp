#pragma once

#include "sslhandles/OpenSslHandles.hpp"

#include <stdexcept>
#include <string>

namespace boxsim {

using sslhandles::TBioPtr;
using sslhandles::TKeyPtr;
using sslhandles::TPkcs12Ptr;
using sslhandles::TProviderPtr;
using sslhandles::TX509ExtensionPtr;
using sslhandles::TX509Ptr;
// Certificates of such a stack belong to their own handles.
using TCertStackPtr = sslhandles::TX509BorrowingStackPtr;

// OpenSSL reports failures through its error queue; the message names the step and takes the queue's last
// entry.
[[noreturn]] void ThrowOpenSslError(const std::string& step);

} // namespace boxsim
