#include "host/net/detail/Connection.hpp"

#include "host/core/Exception.hpp"

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <utility>

namespace host {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using TErrorCode = boost::system::error_code;

namespace {

constexpr std::size_t WriteChunkSize = 64 * 1024;
constexpr std::size_t ReadChunkSize = 16 * 1024;

// Server name for SNI, and the name or address the server's certificate must carry.
void ExpectServer(SSL* connection, const std::string& host) {
    X509_VERIFY_PARAM* parameters = SSL_get0_param(connection);
    TErrorCode notAnAddress;
    asio::ip::make_address(host, notAnAddress);
    if (!notAnAddress) {
        X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str());
        return;
    }
    SSL_set_tlsext_host_name(connection, host.c_str());
    X509_VERIFY_PARAM_set_hostflags(parameters, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    X509_VERIFY_PARAM_set1_host(parameters, host.c_str(), 0);
}

bool IsEndOfConnection(const TErrorCode& error) {
    return error == asio::error::eof || error == http::error::end_of_stream ||
           error == http::error::partial_message || error == ssl::error::stream_truncated ||
           error == asio::error::connection_reset;
}

// A fatal alert by which the server refuses the TLS session: it does not accept the client's certificate, or
// none was sent, or it denies access.
bool IsSessionRefusal(const TErrorCode& error) {
    if (error.category() != asio::error::get_ssl_category()) {
        return false;
    }
    const auto code = static_cast<unsigned long>(error.value());
    if (ERR_GET_LIB(code) != ERR_LIB_SSL) {
        return false;
    }
    switch (ERR_GET_REASON(code) - SSL_AD_REASON_OFFSET) {
    case SSL_AD_HANDSHAKE_FAILURE:
    case SSL_AD_BAD_CERTIFICATE:
    case SSL_AD_UNSUPPORTED_CERTIFICATE:
    case SSL_AD_CERTIFICATE_REVOKED:
    case SSL_AD_CERTIFICATE_EXPIRED:
    case SSL_AD_CERTIFICATE_UNKNOWN:
    case SSL_AD_UNKNOWN_CA:
    case SSL_AD_ACCESS_DENIED:
    case SSL_AD_CERTIFICATE_REQUIRED:
        return true;
    default:
        return false;
    }
}

bool IsWouldBlock(const TErrorCode& error) {
    return error == asio::error::would_block || error == asio::error::try_again;
}

// Makes reads on the socket return at once, with "would block" when nothing is there, while it lives.
class TNonBlocking {
public:
    explicit TNonBlocking(asio::ip::tcp::socket& socket) : FSocket(socket) {
        TErrorCode ignored;
        FSocket.non_blocking(true, ignored);
    }
    ~TNonBlocking() {
        TErrorCode ignored;
        FSocket.non_blocking(false, ignored);
    }
    TNonBlocking(const TNonBlocking&) = delete;
    TNonBlocking& operator=(const TNonBlocking&) = delete;

private:
    asio::ip::tcp::socket& FSocket;
};

} // namespace

TConnection::TConnection() = default;

TConnection::~TConnection() {
    Disconnect();
}

beast::tcp_stream& TConnection::Lowest() {
    return FTls ? FTls->next_layer() : *FPlain;
}

// Runs one asynchronous step to its end; `timeout` bounds this step only.
template <typename Operation>
TErrorCode TConnection::Run(Operation&& operation, std::chrono::milliseconds timeout,
                            std::size_t* transferred) {
    TErrorCode error;
    std::size_t count = 0;
    Lowest().expires_after(timeout);
    operation([&error, &count](const TErrorCode& result, std::size_t bytes) {
        error = result;
        count = bytes;
    });
    FContext.restart();
    FContext.run();
    if (transferred != nullptr) {
        *transferred = count;
    }
    return error;
}

void TConnection::Fail(const TErrorCode& error, const char* what, std::chrono::milliseconds timeout) {
    std::string message;
    FSessionRefused = IsSessionRefusal(error);
    if (FSessionRefused) {
        message = "The server " + FPeer + " refused the TLS session: " + error.message() +
                  "; check the client certificate";
    } else if (error == beast::error::timeout) {
        message =
            "No answer from " + FPeer + " within " + std::to_string(timeout.count()) + " ms while " + what;
    } else if (error == http::error::body_limit) {
        message = "The answer of " + FPeer + " is longer than this client accepts";
    } else if (IsEndOfConnection(error)) {
        message = FPeer + " closed the connection while " + what;
    } else {
        message = "Failed " + std::string(what) + " (" + FPeer + "): " + error.message();
    }
    Disconnect();
    throw Exception(message);
}

void TConnection::Connect(const std::string& host, std::uint16_t port, std::shared_ptr<TTlsClientContext> tls,
                          std::chrono::milliseconds timeout) {
    Disconnect();
    FBuffer.clear();
    FInputEnd = {};
    FSessionRefused = false;
    FBytesReceived = 0;
    FPeer = (host.find(':') == std::string::npos ? host : "[" + host + "]") + ":" + std::to_string(port);
    FTlsContext = std::move(tls);

    const auto endpoints = Resolve(host, port, timeout);
    ConnectSocket(endpoints, timeout);
    if (!FTlsContext) {
        return;
    }
    const bool resuming = StartTls(host);
    TErrorCode error = Handshake(timeout);
    if (error && resuming && error != beast::error::timeout) {
        // A server may break off a handshake that offers a session it cannot resume instead of starting
        // afresh; one that does gets a full handshake on a new connection.
        FTlsContext->Sessions.Forget(FPeer);
        ConnectSocket(endpoints, timeout);
        StartTls(host);
        error = Handshake(timeout);
    }
    if (error) {
        FailHandshake(error, timeout);
    }
}

asio::ip::tcp::resolver::results_type TConnection::Resolve(const std::string& host, std::uint16_t port,
                                                           std::chrono::milliseconds timeout) {
    asio::ip::tcp::resolver resolver(FContext);
    TErrorCode error;
    asio::ip::tcp::resolver::results_type endpoints;
    resolver.async_resolve(host, std::to_string(port), [&](const TErrorCode& result, auto found) {
        error = result;
        endpoints = std::move(found);
    });
    FContext.restart();
    if (FContext.run_for(timeout) == 0) {
        resolver.cancel();
        FContext.run();
        throw Exception("Looking up the server " + host + " took longer than " +
                        std::to_string(timeout.count()) + " ms");
    }
    if (error) {
        throw Exception("Cannot find the server " + host + ": " + error.message());
    }

    return endpoints;
}

void TConnection::ConnectSocket(const asio::ip::tcp::resolver::results_type& endpoints,
                                std::chrono::milliseconds timeout) {
    Disconnect();
    FPlain.emplace(FContext);
    const TErrorCode error = Run(
        [&](auto handler) {
            FPlain->async_connect(
                endpoints, [handler](const TErrorCode& result, const auto&) mutable { handler(result, 0); });
        },
        timeout);
    if (error) {
        Fail(error, "connecting", timeout);
    }
    // A request leaves in a few writes (head, then body); none of them should wait for an acknowledgement.
    TErrorCode noDelay;
    FPlain->socket().set_option(asio::ip::tcp::no_delay(true), noDelay);
}

// Puts TLS over the connected socket; true when a session of an earlier connection is offered for resumption.
bool TConnection::StartTls(const std::string& host) {
    FTls.emplace(std::move(*FPlain), FTlsContext->Context);
    FPlain.reset();
    ExpectServer(FTls->native_handle(), host);
    return FTlsContext->Sessions.Offer(FTls->native_handle(), FPeer);
}

TErrorCode TConnection::Handshake(std::chrono::milliseconds timeout) {
    return Run(
        [&](auto handler) {
            FTls->async_handshake(ssl::stream_base::client,
                                  [handler](const TErrorCode& result) mutable { handler(result, 0); });
        },
        timeout);
}

void TConnection::FailHandshake(const TErrorCode& error, std::chrono::milliseconds timeout) {
    // The handshake's own error says little when the server's certificate was the problem.
    const long verification = SSL_get_verify_result(FTls->native_handle());
    if (verification != X509_V_OK) {
        Disconnect();
        throw Exception("The certificate of the server " + FPeer +
                        " cannot be trusted: " + X509_verify_cert_error_string(verification) +
                        ". If the server uses a private CA, import it with 'medidata-host cert trust FILE'");
    }
    Fail(error, "shaking hands (TLS)", timeout);
}

bool TConnection::QuietAndOpen() {
    if (!Connected() || FBuffer.size() > 0 || FInputEnd) {
        return false;
    }
    pollfd descriptor{Lowest().socket().native_handle(), POLLIN | POLLRDHUP, 0};
    return ::poll(&descriptor, 1, 0) == 0;
}

void TConnection::Disconnect() noexcept {
    if (Connected()) {
        TErrorCode ignored;
        Lowest().socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        Lowest().socket().close(ignored);
    }
    FTls.reset();
    FPlain.reset();
}

void TConnection::Write(std::string_view bytes, std::chrono::milliseconds idle, std::uint64_t* sent) {
    while (!bytes.empty()) {
        std::size_t written = 0;
        const TErrorCode error = Run(
            [&](auto handler) {
                const auto piece = asio::buffer(bytes.data(), std::min(bytes.size(), WriteChunkSize));
                if (FTls) {
                    FTls->async_write_some(piece, handler);
                } else {
                    FPlain->async_write_some(piece, handler);
                }
            },
            idle, &written);
        if (sent != nullptr) {
            *sent += written;
        }
        if (error) {
            Fail(ReasonForBrokenSending(error), "sending the request", idle);
        }
        bytes.remove_prefix(written);
    }
}

// A server that refuses the TLS session says why (an alert) and closes; a client still sending then sees only
// a broken pipe. The server's word, when it can still be read, is the better reason.
TErrorCode TConnection::ReasonForBrokenSending(const TErrorCode& error) {
    if (FTls && FBuffer.size() == 0 && !FInputEnd) {
        TakeAvailableInput();
    }
    return IsSessionRefusal(FInputEnd) ? std::exchange(FInputEnd, {}) : error;
}

bool TConnection::WaitForInput(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (FBuffer.size() == 0 && !FInputEnd && !TakeAvailableInput()) {
        if (!AwaitReadable(deadline)) {
            return false;
        }
    }
    return true;
}

// Takes what the server sent without waiting for more. With TLS the socket may hold records that carry no
// data (session tickets): they are consumed here, and "would block" follows. True when bytes came or the
// server ended the connection.
bool TConnection::TakeAvailableInput() {
    const TNonBlocking nonBlocking(Lowest().socket());
    TErrorCode error;
    const auto space = FBuffer.prepare(ReadChunkSize);
    const std::size_t got = FTls ? FTls->read_some(space, error) : FPlain->read_some(space, error);
    FBuffer.commit(got);
    FBytesReceived += got;
    if (error && !IsWouldBlock(error)) {
        FInputEnd = error;
    }
    return got > 0 || FInputEnd;
}

// Waits until the socket has something to read or the deadline passes; false for the deadline. Waiting for
// readiness reads nothing, so nothing is lost when the deadline wins.
bool TConnection::AwaitReadable(std::chrono::steady_clock::time_point deadline) {
    asio::ip::tcp::socket& socket = Lowest().socket();
    asio::steady_timer timer(FContext, deadline);
    bool readable = false;
    socket.async_wait(asio::socket_base::wait_read, [&](const TErrorCode& error) {
        readable = !error;
        timer.cancel();
    });
    timer.async_wait([&](const TErrorCode& error) {
        if (!error) {
            TErrorCode ignored;
            socket.cancel(ignored);
        }
    });
    FContext.restart();
    FContext.run();
    return readable;
}

TErrorCode TConnection::ReadSome(TResponseParser& parser, std::chrono::milliseconds idle) {
    if (FInputEnd) {
        return std::exchange(FInputEnd, {});
    }
    const std::size_t before = FBuffer.size();
    std::size_t parsed = 0;
    const TErrorCode error = Run(
        [&](auto handler) {
            if (FTls) {
                http::async_read_some(*FTls, FBuffer, parser, handler);
            } else {
                http::async_read_some(*FPlain, FBuffer, parser, handler);
            }
        },
        idle, &parsed);
    // What the parser took plus what it left in the buffer, less what was there before, came from the server.
    FBytesReceived += parsed + FBuffer.size() - std::min(before, parsed + FBuffer.size());
    return error;
}

void TConnection::ReadHeader(TResponseParser& parser, std::chrono::milliseconds idle) {
    while (!parser.is_header_done()) {
        if (const TErrorCode error = ReadSome(parser, idle)) {
            Fail(error, "waiting for the answer", idle);
        }
    }
}

bool TConnection::ReadBody(TResponseParser& parser, std::chrono::milliseconds idle) {
    while (!parser.is_done()) {
        const TErrorCode error = ReadSome(parser, idle);
        if (error == http::error::body_limit) {
            Fail(error, "reading the answer", idle);
        }
        if (error) {
            Disconnect();
            return false;
        }
    }
    return true;
}

} // namespace host
