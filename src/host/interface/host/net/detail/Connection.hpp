#pragma once

#include "host/net/detail/TlsContext.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace host {

using TResponseParser = boost::beast::http::response_parser<boost::beast::http::string_body>;

// One TCP connection, with TLS when asked, driven synchronously. Time-outs on sending and reading are idle
// time-outs: a step fails when no byte moved for that long, not when the whole transfer takes longer, so a
// large answer that keeps flowing is not cut. Every failure becomes a host::Exception that names the server
// and what failed, and closes the connection.
class TConnection {
public:
    TConnection();
    ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    // Resolves, connects and, with TLS (a context given), shakes hands and verifies the server's certificate
    // and host name; `timeout` bounds each of these steps.
    void Connect(const std::string& host, std::uint16_t port, std::shared_ptr<TTlsClientContext> tls,
                 std::chrono::milliseconds timeout);
    bool Connected() const noexcept { return FPlain.has_value() || FTls.has_value(); }
    // Whether an idle connection can serve another request: open, and the server has neither closed it nor
    // sent anything unasked (a close_notify, an error). Asks the kernel without reading or waiting.
    bool QuietAndOpen();
    void Disconnect() noexcept;

    // Writes the bytes; `sent`, when given, grows by every byte that left, also when the write fails
    // half-way.
    void Write(std::string_view bytes, std::chrono::milliseconds idle, std::uint64_t* sent = nullptr);
    // Waits at most `limit` for the server to say something: true once bytes arrived (they wait in the
    // connection's buffer for ReadHeader) or the server ended or broke the connection (the next read reports
    // it); false when the time passed in silence. Input that is no answer (a TLS session ticket) does not
    // count.
    bool WaitForInput(std::chrono::milliseconds limit);
    // Reads the next response's header; bytes read beyond it stay in the connection's buffer for the body or
    // for the next response.
    void ReadHeader(TResponseParser& parser, std::chrono::milliseconds idle);
    // Reads the rest of the message whose header `parser` holds. False when the server ended, broke or left
    // the connection silent before the end; the parser's body then holds what arrived, and the connection is
    // closed. A body beyond the parser's limit raises host::Exception.
    bool ReadBody(TResponseParser& parser, std::chrono::milliseconds idle);

    const std::string& Peer() const noexcept { return FPeer; }
    // How many bytes the server sent on this connection so far: a request whose answer has not begun moved
    // nothing here.
    std::uint64_t BytesReceived() const noexcept { return FBytesReceived; }
    // Whether bytes the server sent wait unread, beyond the messages read so far.
    bool HasUnreadInput() const noexcept { return FBuffer.size() > 0; }
    // Whether the last failure was the server refusing the TLS session over certificates or access. With TLS
    // 1.3 the server gives that verdict on the client's certificate only after the client finished its
    // handshake, so it may come when the request already went out; the server took none of it.
    bool SessionRefused() const noexcept { return FSessionRefused; }

private:
    template <typename Operation>
    boost::system::error_code Run(Operation&& operation, std::chrono::milliseconds timeout,
                                  std::size_t* transferred = nullptr);
    boost::system::error_code ReadSome(TResponseParser& parser, std::chrono::milliseconds idle);
    bool TakeAvailableInput();
    boost::system::error_code ReasonForBrokenSending(const boost::system::error_code& error);
    bool AwaitReadable(std::chrono::steady_clock::time_point deadline);
    boost::asio::ip::tcp::resolver::results_type Resolve(const std::string& host, std::uint16_t port,
                                                         std::chrono::milliseconds timeout);
    void ConnectSocket(const boost::asio::ip::tcp::resolver::results_type& endpoints,
                       std::chrono::milliseconds timeout);
    bool StartTls(const std::string& host);
    boost::system::error_code Handshake(std::chrono::milliseconds timeout);
    [[noreturn]] void FailHandshake(const boost::system::error_code& error,
                                    std::chrono::milliseconds timeout);
    boost::beast::tcp_stream& Lowest();
    [[noreturn]] void Fail(const boost::system::error_code& error, const char* what,
                           std::chrono::milliseconds timeout);

    boost::asio::io_context FContext;
    std::shared_ptr<TTlsClientContext> FTlsContext;
    std::optional<boost::beast::tcp_stream> FPlain;
    std::optional<boost::asio::ssl::stream<boost::beast::tcp_stream>> FTls;
    boost::beast::flat_buffer FBuffer;
    // How the server ended the connection while WaitForInput looked, for the next read to report.
    boost::system::error_code FInputEnd;
    std::string FPeer;
    std::uint64_t FBytesReceived = 0;
    bool FSessionRefused = false;
};

} // namespace host
