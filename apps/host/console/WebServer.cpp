/*
 * Runs the console's HTTP/1.1 server on Boost.Beast. The constructor reads the listen address,
 * builds a TLS context from one PEM file when one is given, opens the acceptor and starts Threads
 * workers on one io_context. Accept keeps one accept pending and gives each socket a TConnection
 * on its own strand, as long as fewer than MaxConnections are open. A connection does a TLS
 * handshake when there is TLS, then reads a request within size limits, calls the shared handler
 * and writes the answer. After that it reads again or closes. TServerState, shared by the server
 * and each connection, holds the handler and the live count.
 */
#include "WebServer.hpp"

#include "WebPolicy.hpp"
#include "host/core/Exception.hpp"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <thread>

namespace hostapp {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

// A person's browser sends a request within seconds of opening a connection and reads the answer at once;
// a connection quiet for longer is closed, so that idle or slow clients cannot hold the server.
constexpr std::chrono::seconds ReadTimeout{30};
constexpr std::chrono::seconds WriteTimeout{30};

tcp::endpoint ParseListen(const std::string& listen) {
    std::string address = "127.0.0.1";
    std::string port = listen;
    if (const auto colon = listen.rfind(':'); colon != std::string::npos) {
        address = listen.substr(0, colon);
        port = listen.substr(colon + 1);
        if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
            address = address.substr(1, address.size() - 2);
        }
    }
    try {
        std::size_t used = 0;
        const unsigned long number = std::stoul(port, &used);
        if (used != port.size() || number > 65535) {
            // Thrown only to reach the catch below. That catch also takes stoul's errors (no
            // digits, overflow) and make_address's error for an unreadable address, and turns each
            // of them into one message that names the setting.
            throw std::out_of_range(port);
        }
        return {net::ip::make_address(address), static_cast<unsigned short>(number)};
    } catch (const std::exception&) {
        throw host::Exception("The web console's address \"" + listen +
                              "\" is neither PORT nor ADDRESS:PORT (an IP address and a port number)");
    }
}

// The server's own answer, when a request never reaches the console or the console failed: with the headers
// of the console's pages, as every answer.
TWebResponse Refusal(unsigned status, const std::string& text) {
    TWebResponse answer = PlainText(status, text);
    SetPolicyHeaders(answer, TPagePolicy::Console);
    return answer;
}

TWebRequest ToWebRequest(const http::request<http::string_body>& request, bool secure) {
    TWebRequest converted;
    converted.Method = std::string(request.method_string());
    converted.Target = std::string(request.target());
    converted.Cookie = std::string(request[http::field::cookie]);
    converted.AcceptLanguage = std::string(request[http::field::accept_language]);
    converted.ContentType = std::string(request[http::field::content_type]);
    converted.Body = request.body();
    converted.Secure = secure;
    return converted;
}

http::response<http::string_body> ToHttpResponse(const TWebResponse& answer, unsigned version,
                                                 bool keepAlive) {
    http::response<http::string_body> response{static_cast<http::status>(answer.Status), version};
    response.set(http::field::server, "medidata-host");
    response.set(http::field::content_type, answer.ContentType);
    // insert, unlike set, adds a field even when one of that name exists, so several headers of
    // one name all go out.
    for (const auto& [name, value] : answer.Headers) {
        response.insert(name, value);
    }
    response.body() = answer.Body;
    response.keep_alive(keepAlive);
    response.prepare_payload();
    return response;
}

// Held by TImpl and by every connection through shared_ptr. Connections is atomic because
// connections start and end on different worker threads while Accept reads the count.
struct TServerState {
    TWebHandler Handler;
    std::atomic<std::size_t> Connections{0};
};

// One connection: read a request, answer it, read the next, until the client closes, a time-out passes or an
// answer says to close.
template <class Stream> class TConnection : public std::enable_shared_from_this<TConnection<Stream>> {
public:
    template <class... Arguments>
    TConnection(std::shared_ptr<TServerState> state, bool secure, Arguments&&... arguments)
        : FState(std::move(state)), FSecure(secure), FStream(std::forward<Arguments>(arguments)...) {
        ++FState->Connections;
    }
    ~TConnection() { --FState->Connections; }

    void Start() {
        if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
            // The handshake is bounded by the read time-out, so a client that connects and sends
            // nothing is dropped after 30 s. A failed handshake queues nothing more, so the
            // connection is destroyed once this lambda's reference goes.
            beast::get_lowest_layer(FStream).expires_after(ReadTimeout);
            FStream.async_handshake(ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code error) {
                                        if (!error) {
                                            self->Read();
                                        }
                                    });
        } else {
            Read();
        }
    }

private:
    void Read() {
        // A fresh parser for each request, since a request_parser reads one message. Its limits
        // must be set before reading starts. FBuffer is kept between requests, so bytes of a next
        // request that came in with this one are not lost.
        FParser.emplace();
        FParser->header_limit(TWebServer::MaxHeaderBytes);
        FParser->body_limit(TWebServer::MaxBodyBytes);
        beast::get_lowest_layer(FStream).expires_after(ReadTimeout);
        http::async_read(
            FStream, FBuffer, *FParser,
            [self = this->shared_from_this()](beast::error_code error, std::size_t) { self->OnRead(error); });
    }

    void OnRead(beast::error_code error) {
        // A body or head that is too large is answered as HTTP/1.1 (Beast's 11) and then closed,
        // because the rest of the request stays unread on the socket.
        if (error == http::error::body_limit) {
            return Answer(Refusal(413, "Request too large"), 11, false);
        }
        if (error == http::error::header_limit) {
            return Answer(Refusal(431, "Request header too large"), 11, false);
        }
        // Any other error (the client closed, the time-out passed, a malformed request) ends the
        // connection without an answer.
        if (error) {
            return Close();
        }
        const auto& request = FParser->get();
        TWebResponse answer;
        try {
            // An exception from the handler becomes a 500 that keeps the connection open. Only
            // std::exception is caught here.
            answer = FState->Handler(ToWebRequest(request, FSecure));
        } catch (const std::exception&) {
            answer = Refusal(500, "Internal error");
        }
        Answer(answer, request.version(), request.keep_alive());
    }

    void Answer(const TWebResponse& answer, unsigned version, bool keepAlive) {
        try {
            // FResponse is a member because async_write reads from it until the write ends, long
            // after this function has returned.
            FResponse = ToHttpResponse(answer, version, keepAlive);
        } catch (const std::exception&) {
            // A status that allows no body was given one: an error of the console, never a reason to end the
            // service.
            keepAlive = false;
            // keepAlive is already false here, and the lambda below captures that value, so the
            // connection closes after this 500.
            FResponse = ToHttpResponse(Refusal(500, "Internal error"), version, keepAlive);
        }
        beast::get_lowest_layer(FStream).expires_after(WriteTimeout);
        http::async_write(FStream, FResponse,
                          [self = this->shared_from_this(), keepAlive](beast::error_code error, std::size_t) {
                              if (error || !keepAlive) {
                                  return self->Close();
                              }
                              self->Read();
                          });
    }

    // With TLS, close_notify is sent within 5 s and its result ignored. With plain TCP only the
    // sending half is shut. In both cases the socket closes when the last handler's reference to
    // the connection goes.
    void Close() {
        if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
            beast::get_lowest_layer(FStream).expires_after(std::chrono::seconds(5));
            FStream.async_shutdown([self = this->shared_from_this()](beast::error_code) {});
        } else {
            beast::error_code ignored;
            FStream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        }
    }

    std::shared_ptr<TServerState> FState;
    bool FSecure;
    Stream FStream;
    beast::flat_buffer FBuffer;
    std::optional<http::request_parser<http::string_body>> FParser;
    http::response<http::string_body> FResponse;
};

// Switches off SSLv2, SSLv3, TLS 1.0 and TLS 1.1. The one file is read twice, once for the chain
// and once for the PEM key. No password callback is set, so a key with a password fails, and every
// failure becomes the one message below.
std::unique_ptr<ssl::context> MakeTlsContext(const std::filesystem::path& certificate) {
    auto context = std::make_unique<ssl::context>(ssl::context::tls_server);
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                         ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
    try {
        context->use_certificate_chain_file(certificate.string());
        context->use_private_key_file(certificate.string(), ssl::context::pem);
    } catch (const std::exception&) {
        throw host::Exception("The web console's certificate " + certificate.string() +
                              " cannot be read: it must be a PEM file with the certificate (chain) and its "
                              "private key, without a password");
    }
    return context;
}

} // namespace

struct TWebServer::TImpl {
    // Declared before the I/O context: its connections use it until they go with the context.
    std::unique_ptr<ssl::context> Tls;
    std::shared_ptr<TServerState> State = std::make_shared<TServerState>();
    net::io_context Io{static_cast<int>(Threads)};
    tcp::acceptor Acceptor{Io};
    std::vector<std::thread> Workers;

    void Accept() {
        // Each connection on a strand of its own: its requests one after the other, other connections
        // meanwhile.
        Acceptor.async_accept(net::make_strand(Io), [this](beast::error_code error, tcp::socket socket) {
            if (error) {
                if (error != net::error::operation_aborted) {
                    Accept();
                }
                return;
            }
            // At MaxConnections the socket is left unused and closes when it leaves scope at the
            // end of this handler, without an answer.
            if (State->Connections < MaxConnections) {
                if (Tls) {
                    std::make_shared<TConnection<beast::ssl_stream<beast::tcp_stream>>>(
                        State, true, std::move(socket), *Tls)
                        ->Start();
                } else {
                    std::make_shared<TConnection<beast::tcp_stream>>(State, false, std::move(socket))
                        ->Start();
                }
            }
            Accept();
        });
    }
};

// The certificate and the address are read before anything opens, so either one throws before the
// server listens. The first accept is queued before the threads start; with no pending work, run()
// would return at once and the thread would end.
TWebServer::TWebServer(const std::string& listen, const std::optional<std::filesystem::path>& certificate,
                       TWebHandler handler)
    : FImpl(std::make_unique<TImpl>()) {
    FImpl->State->Handler = std::move(handler);
    if (certificate) {
        FImpl->Tls = MakeTlsContext(*certificate);
    }
    const tcp::endpoint endpoint = ParseListen(listen);
    beast::error_code error;
    FImpl->Acceptor.open(endpoint.protocol(), error);
    if (!error) {
        FImpl->Acceptor.set_option(net::socket_base::reuse_address(true), error);
    }
    if (!error) {
        FImpl->Acceptor.bind(endpoint, error);
    }
    if (!error) {
        FImpl->Acceptor.listen(net::socket_base::max_listen_connections, error);
    }
    if (error) {
        throw host::Exception("The web console cannot listen on " + listen + ": " + error.message());
    }
    FImpl->Accept();
    for (std::size_t i = 0; i < Threads; ++i) {
        FImpl->Workers.emplace_back([this] { FImpl->Io.run(); });
    }
}

// stop makes every run() return and drops handlers not yet started; join waits for those already
// running. Connections still held by pending operations go with the io_context when FImpl is
// destroyed.
TWebServer::~TWebServer() {
    FImpl->Io.stop();
    for (std::thread& worker : FImpl->Workers) {
        worker.join();
    }
}

std::string TWebServer::Url() const {
    const tcp::endpoint endpoint = FImpl->Acceptor.local_endpoint();
    const std::string address = endpoint.address().is_v6() ? "[" + endpoint.address().to_string() + "]"
                                                           : endpoint.address().to_string();
    return std::string(FImpl->Tls ? "https" : "http") + "://" + address + ':' +
           std::to_string(endpoint.port()) + '/';
}

TWebResponse PlainText(unsigned status, const std::string& text) {
    TWebResponse answer;
    answer.Status = status;
    answer.ContentType = "text/plain; charset=utf-8";
    answer.Body = text + "\n";
    return answer;
}

} // namespace hostapp
