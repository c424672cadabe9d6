#pragma once

#include "boxsim/Connection.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <string>

namespace boxsim {

// "ADDR:PORT" into an endpoint; port 0 lets the system pick a free one.
boost::asio::ip::tcp::endpoint ParseEndpoint(const std::string& text);

// Accepts connections until the acceptor is closed; every connection runs on its own coroutine. Handler and
// settings must outlive the acceptor's executor.
asio::awaitable<void> AcceptTls(asio::ip::tcp::acceptor& acceptor, asio::ssl::context& tls, THandler& handler,
                                const TConnectionSettings& settings);
asio::awaitable<void> AcceptPlain(asio::ip::tcp::acceptor& acceptor, THandler& handler,
                                  const TConnectionSettings& settings);

} // namespace boxsim
