/*
 * Runs the network side. An accept loop starts one detached coroutine per connection, and each
 * connection serves requests through ServeRequests with the given handler, over TLS or over plain
 * TCP. An exception ends only its own connection.
 */
#include "boxsim/Listeners.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/beast/ssl.hpp>
#include <stdexcept>

namespace boxsim {

namespace ip = asio::ip;

namespace {

bool HasVerifiedPeer(SSL* session) {
    // A peer counts as verified only when it presented a certificate and OpenSSL's verify result
    // is X509_V_OK.
    return SSL_get0_peer_certificate(session) != nullptr && SSL_get_verify_result(session) == X509_V_OK;
}

asio::awaitable<void> RunTlsConnection(ip::tcp::socket socket, asio::ssl::context& tls, THandler& handler,
                                       const TConnectionSettings& settings) {
    // Answers go out in several small writes ("100 Continue", then the final answer); waiting for the peer's
    // delayed acknowledgement before each would cost tens of milliseconds per request.
    beast::error_code noDelay;
    // Failure to set the option is ignored, and the connection goes on.
    socket.set_option(ip::tcp::no_delay(true), noDelay);
    beast::ssl_stream<beast::tcp_stream> stream{std::move(socket), tls};
    try {
        // The IdleTimeout deadline set here also bounds the handshake.
        beast::get_lowest_layer(stream).expires_after(IdleTimeout);
        co_await stream.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
        co_await ServeRequests(stream, handler, settings, HasVerifiedPeer(stream.native_handle()));
        // The shutdown gets its own five-second deadline, so a peer that never answers the close
        // cannot hold the coroutine. Its error is ignored because all answers are already sent.
        beast::get_lowest_layer(stream).expires_after(std::chrono::seconds{5});
        beast::error_code ignored;
        co_await stream.async_shutdown(asio::redirect_error(asio::use_awaitable, ignored));
    } catch (const std::exception&) {
        // A failed handshake or a peer that went away ends only its own connection.
    }
}

asio::awaitable<void> RunPlainConnection(ip::tcp::socket socket, THandler& handler,
                                         const TConnectionSettings& settings) {
    beast::tcp_stream stream{std::move(socket)};
    try {
        co_await ServeRequests(stream, handler, settings, false);
        beast::error_code ignored;
        // Closes only the sending side after the last answer, so the peer reads everything before
        // it sees the end of the stream.
        stream.socket().shutdown(ip::tcp::socket::shutdown_send, ignored);
    } catch (const std::exception&) {
        // As above: one connection's failure is its own.
    }
}

} // namespace

ip::tcp::endpoint ParseEndpoint(const std::string& text) {
    // Splits at the last colon so IPv6 addresses keep their own colons, e.g. "[::1]:8443" gives
    // address "::1" and port 8443. Brackets are stripped only when both are present.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        throw std::invalid_argument("an address needs the form ADDR:PORT: " + text);
    }
    std::string address = text.substr(0, colon);
    if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
        address = address.substr(1, address.size() - 2);
    }
    // stoul throws on a port that is not a number. Values above 65535 are refused here.
    const unsigned long port = std::stoul(text.substr(colon + 1));
    if (port > 65535) {
        throw std::invalid_argument("port out of range: " + text);
    }
    return {ip::make_address(address), static_cast<unsigned short>(port)};
}

namespace {

// Accepts connections until the acceptor closes and runs each on its own coroutine.
template <typename TStartConnection>
asio::awaitable<void> AcceptConnections(ip::tcp::acceptor& acceptor, TStartConnection startConnection) {
    for (;;) {
        beast::error_code error;
        ip::tcp::socket socket =
            co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
        // Closing the acceptor aborts the pending accept, which ends the loop. Other accept errors
        // are skipped, and accepting goes on.
        if (error == asio::error::operation_aborted || !acceptor.is_open()) {
            co_return;
        }
        if (!error) {
            asio::co_spawn(acceptor.get_executor(), startConnection(std::move(socket)), asio::detached);
        }
    }
}

} // namespace

asio::awaitable<void> AcceptTls(ip::tcp::acceptor& acceptor, asio::ssl::context& tls, THandler& handler,
                                const TConnectionSettings& settings) {
    return AcceptConnections(acceptor, [&tls, &handler, &settings](ip::tcp::socket socket) {
        return RunTlsConnection(std::move(socket), tls, handler, settings);
    });
}

asio::awaitable<void> AcceptPlain(ip::tcp::acceptor& acceptor, THandler& handler,
                                  const TConnectionSettings& settings) {
    return AcceptConnections(acceptor, [&handler, &settings](ip::tcp::socket socket) {
        return RunPlainConnection(std::move(socket), handler, settings);
    });
}

} // namespace boxsim
