#pragma once

#include "host/core/Api.hpp"
#include "host/core/Stream.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace host {

// How a connection proves who it is and whom it trusts.
struct HOST_API TTlsOptions {
    // A PKCS#12 file with the client certificate, its key and its chain; empty: no client certificate.
    std::string CertFile;
    std::string CertPassword;
    // CA certificates (PEM) trusted in addition to the system's.
    std::string TrustedCertificates;
};

using TResponseParser = boost::beast::http::response_parser<boost::beast::http::string_body>;

// One TCP connection, with TLS when asked, driven synchronously with a time-out on every step. Every failure
// becomes a host::Exception that names the server and what failed.
class HOST_API TConnection {
public:
    TConnection();
    ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    // Resolves, connects and, with TLS, shakes hands and verifies the server's certificate and host name.
    void Connect(const std::string& host, std::uint16_t port, bool useTls, const TTlsOptions& tls,
                 std::chrono::milliseconds timeout);
    bool Connected() const noexcept { return FPlain.has_value() || FTls.has_value(); }
    void Disconnect() noexcept;

    void Write(std::string_view bytes, std::chrono::milliseconds timeout);
    // Writes the rest of the stream, in pieces, as it reads it.
    void WriteStream(TStream& source, std::chrono::milliseconds timeout);
    // Reads the next response's header; bytes read beyond it stay in the connection's buffer for the body or
    // for the next response.
    void ReadHeader(TResponseParser& parser, std::chrono::milliseconds timeout);
    void ReadBody(TResponseParser& parser, std::chrono::milliseconds timeout);
    // Forgets input that was read but not yet used.
    void DiscardBufferedInput() { FBuffer.clear(); }

    const std::string& Peer() const noexcept { return FPeer; }

private:
    template <typename Operation>
    void Run(Operation&& operation, std::chrono::milliseconds timeout, const char* what);
    boost::beast::tcp_stream& Lowest();
    [[noreturn]] void Fail(const boost::system::error_code& error, const char* what,
                           std::chrono::milliseconds timeout);

    boost::asio::io_context FContext;
    std::shared_ptr<boost::asio::ssl::context> FTlsContext;
    std::optional<boost::beast::tcp_stream> FPlain;
    std::optional<boost::asio::ssl::stream<boost::beast::tcp_stream>> FTls;
    boost::beast::flat_buffer FBuffer;
    std::string FPeer;
};

} // namespace host
