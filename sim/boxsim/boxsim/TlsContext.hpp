#pragma once

#include "boxsim/Pki.hpp"

#include <boost/asio/ssl/context.hpp>

namespace boxsim {

// TLS 1.2 or newer with the simulator's server certificate; asks every client for a certificate and accepts
// only ones signed by the simulator's CA. A client without one still gets through the handshake, so that the
// service can refuse it with the Box's own error answer.
boost::asio::ssl::context MakeServerTlsContext(const TPkiFiles& pki);

} // namespace boxsim
