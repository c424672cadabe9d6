#include "WebServer.hpp"

#include "WebPolicy.hpp"
#include "WebTls.hpp"
#include "host/core/Exception.hpp"

#include <array>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <map>
#include <mutex>
#include <thread>

namespace hostapp {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

// After a refusal the server closes the connection; what the client still sends meanwhile (the rest of a body
// too large) is read and dropped for a while, so that the close does not reset the connection before the
// client has read the refusal.
constexpr std::chrono::seconds DrainTime{5};
constexpr std::size_t DrainBytes = 2 * TWebServer::MaxBodyBytes;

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
            throw std::out_of_range(port);
        }
        return {net::ip::make_address(address), static_cast<unsigned short>(number)};
    } catch (const std::exception&) {
        throw host::Exception("The web console's address \"" + listen +
                              "\" is neither PORT nor ADDRESS:PORT (an IP address and a port number)");
    }
}

// An IPv4 client of an IPv6 socket is named by its IPv4 address, as on an IPv4 socket.
std::string ClientAddressOf(const tcp::socket& socket) {
    beast::error_code error;
    net::ip::address address = socket.remote_endpoint(error).address();
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    }
    return error ? std::string() : address.to_string();
}

// The server's own answer, when a request never reaches the console or the console failed: with the headers
// of the console's pages, as every answer.
TWebResponse Refusal(unsigned status, const std::string& text) {
    TWebResponse answer = PlainText(status, text);
    SetPolicyHeaders(answer, TPagePolicy::Console);
    return answer;
}

// Whether a read failed on what the client sent (a head that is no HTTP), rather than on the connection.
bool IsMalformed(const beast::error_code& error) {
    return error.category() == http::make_error_code(http::error::bad_method).category() &&
           error != http::error::end_of_stream && error != http::error::partial_message;
}

// Over TLS every answer, the server's own refusals included, tells the browser never again to ask the
// console in plain HTTP.
http::response<http::string_body> ToHttpResponse(const TWebResponse& answer, unsigned version, bool keepAlive,
                                                 bool secure) {
    http::response<http::string_body> response{static_cast<http::status>(answer.Status), version};
    response.set(http::field::server, "medidata-host");
    if (secure) {
        // Two years, as browsers' preload lists ask; the console has no subdomains of its own to speak for.
        response.set(http::field::strict_transport_security, "max-age=63072000");
    }
    response.set(http::field::content_type, answer.ContentType);
    for (const auto& [name, value] : answer.Headers) {
        response.insert(name, value);
    }
    response.body() = answer.Body;
    response.keep_alive(keepAlive);
    response.prepare_payload();
    return response;
}

// The connections the server holds, in all and per client address: a client at its limit gets no further
// one, whoever else is waiting.
class TAdmissions {
public:
    explicit TAdmissions(const TWebServerLimits& limits) : FLimits(limits) {}

    bool Admit(const std::string& client) {
        const std::lock_guard guard(FLock);
        std::size_t& held = FByClient[client];
        if (FTotal >= FLimits.MaxConnections || held >= FLimits.MaxConnectionsPerClient) {
            if (held == 0) {
                FByClient.erase(client);
            }
            return false;
        }
        ++held;
        ++FTotal;
        return true;
    }

    void Release(const std::string& client) {
        const std::lock_guard guard(FLock);
        --FTotal;
        if (--FByClient[client] == 0) {
            FByClient.erase(client);
        }
    }

private:
    const TWebServerLimits FLimits;
    std::mutex FLock;
    std::size_t FTotal = 0;
    std::map<std::string, std::size_t> FByClient;
};

struct TServerState {
    TServerState(TWebHandler handler, const TWebServerLimits& limits)
        : Handler(std::move(handler)), Limits(limits), Admissions(limits) {}

    TWebHandler Handler;
    const TWebServerLimits Limits;
    TAdmissions Admissions;
};

// One connection: read a request, answer it, read the next, until the client closes, a time-out passes or an
// answer says to close. The head is read first under its own short limit, the body after it.
template <class Stream> class TConnection : public std::enable_shared_from_this<TConnection<Stream>> {
public:
    static constexpr bool Secure = std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>;

    template <class... Arguments>
    TConnection(std::shared_ptr<TServerState> state, std::string client, unsigned short port,
                Arguments&&... arguments)
        : FState(std::move(state)), FClient(std::move(client)), FPort(port),
          FStream(std::forward<Arguments>(arguments)...) {}
    ~TConnection() { FState->Admissions.Release(FClient); }

    void Start() {
        if constexpr (Secure) {
            beast::get_lowest_layer(FStream).expires_after(FState->Limits.HeadTime);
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
        FParser.emplace();
        FParser->header_limit(TWebServer::MaxHeaderBytes);
        FParser->body_limit(TWebServer::MaxBodyBytes);
        beast::get_lowest_layer(FStream).expires_after(FState->Limits.HeadTime);
        http::async_read_header(
            FStream, FBuffer, *FParser,
            [self = this->shared_from_this()](beast::error_code error, std::size_t) { self->OnHead(error); });
    }

    void OnHead(beast::error_code error) {
        if (error || FParser->is_done()) {
            return OnRead(error);
        }
        beast::get_lowest_layer(FStream).expires_after(FState->Limits.BodyTime);
        http::async_read(
            FStream, FBuffer, *FParser,
            [self = this->shared_from_this()](beast::error_code error, std::size_t) { self->OnRead(error); });
    }

    void OnRead(beast::error_code error) {
        if (error == http::error::body_limit) {
            return Answer(Refusal(413, "Request too large"), 11, false);
        }
        if (error == http::error::header_limit) {
            return Answer(Refusal(431, "Request header too large"), 11, false);
        }
        if (IsMalformed(error)) {
            return Answer(Refusal(400, "Bad request"), 11, false);
        }
        if (error) {
            return Close();
        }
        const auto& request = FParser->get();
        TWebResponse answer;
        try {
            answer = FState->Handler(ToWebRequest(request));
        } catch (const std::exception&) {
            answer = Refusal(500, "Internal error");
        }
        Answer(answer, request.version(), request.keep_alive());
    }

    TWebRequest ToWebRequest(const http::request<http::string_body>& request) const {
        TWebRequest converted;
        converted.Method = std::string(request.method_string());
        converted.Target = std::string(request.target());
        converted.Cookie = std::string(request[http::field::cookie]);
        converted.AcceptLanguage = std::string(request[http::field::accept_language]);
        converted.ContentType = std::string(request[http::field::content_type]);
        converted.Body = request.body();
        converted.Secure = Secure;
        converted.ClientAddress = FClient;
        converted.LocalPort = FPort;
        return converted;
    }

    void Answer(const TWebResponse& answer, unsigned version, bool keepAlive) {
        try {
            FResponse = ToHttpResponse(answer, version, keepAlive, Secure);
        } catch (const std::exception&) {
            // A status that allows no body was given one: an error of the console, never a reason to end the
            // service.
            keepAlive = false;
            FResponse = ToHttpResponse(Refusal(500, "Internal error"), version, keepAlive, Secure);
        }
        beast::get_lowest_layer(FStream).expires_after(FState->Limits.WriteTime);
        http::async_write(FStream, FResponse,
                          [self = this->shared_from_this(), keepAlive](beast::error_code error, std::size_t) {
                              if (error || !keepAlive) {
                                  return self->Close();
                              }
                              self->Read();
                          });
    }

    void Close() {
        beast::get_lowest_layer(FStream).expires_after(DrainTime);
        if constexpr (Secure) {
            FStream.async_shutdown([self = this->shared_from_this()](beast::error_code) {});
        } else {
            beast::error_code ignored;
            FStream.socket().shutdown(tcp::socket::shutdown_send, ignored);
            Drain();
        }
    }

    void Drain() {
        FStream.async_read_some(net::buffer(FDrained),
                                [self = this->shared_from_this()](beast::error_code error, std::size_t read) {
                                    self->FDrainedBytes += read;
                                    if (!error && self->FDrainedBytes < DrainBytes) {
                                        self->Drain();
                                    }
                                });
    }

    std::shared_ptr<TServerState> FState;
    const std::string FClient;
    const unsigned short FPort;
    Stream FStream;
    beast::flat_buffer FBuffer;
    std::optional<http::request_parser<http::string_body>> FParser;
    http::response<http::string_body> FResponse;
    std::array<char, 16 * 1024> FDrained{};
    std::size_t FDrainedBytes = 0;
};

} // namespace

struct TWebServer::TImpl {
    TImpl(TWebHandler handler, const TWebServerLimits& limits)
        : State(std::make_shared<TServerState>(std::move(handler), limits)) {}

    // Declared before the I/O context: its connections use it until they go with the context.
    std::unique_ptr<ssl::context> Tls;
    std::shared_ptr<TServerState> State;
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
            Serve(std::move(socket));
            Accept();
        });
    }

    // A client over its limits is closed at once, before a byte of it is read.
    void Serve(tcp::socket socket) {
        std::string client = ClientAddressOf(socket);
        beast::error_code error;
        const unsigned short port = socket.local_endpoint(error).port();
        if (error || !State->Admissions.Admit(client)) {
            return;
        }
        if (Tls) {
            std::make_shared<TConnection<beast::ssl_stream<beast::tcp_stream>>>(State, std::move(client),
                                                                                port, std::move(socket), *Tls)
                ->Start();
        } else {
            std::make_shared<TConnection<beast::tcp_stream>>(State, std::move(client), port,
                                                             std::move(socket))
                ->Start();
        }
    }

    void Listen(const tcp::endpoint& endpoint, const std::string& listen) {
        beast::error_code error;
        Acceptor.open(endpoint.protocol(), error);
        if (!error) {
            Acceptor.set_option(net::socket_base::reuse_address(true), error);
        }
        if (!error) {
            Acceptor.bind(endpoint, error);
        }
        if (!error) {
            Acceptor.listen(net::socket_base::max_listen_connections, error);
        }
        if (error) {
            throw host::Exception("The web console cannot listen on " + listen + ": " + error.message());
        }
    }
};

TWebServer::TWebServer(const std::string& listen, const std::optional<std::filesystem::path>& certificate,
                       TWebHandler handler, TPlainHttp plainHttp, TWebServerLimits limits)
    : FImpl(std::make_unique<TImpl>(std::move(handler), limits)) {
    const tcp::endpoint endpoint = ParseListen(listen);
    if (certificate) {
        FImpl->Tls = MakeConsoleTlsContext(*certificate);
    } else if (!endpoint.address().is_loopback() && plainHttp != TPlainHttp::Anywhere) {
        throw host::Exception("The web console would serve " + listen +
                              " in plain HTTP, where anyone on the network can read its passwords and "
                              "cookies: give its certificate with --web-cert, or say --web-insecure-http");
    }
    FImpl->Listen(endpoint, listen);
    FImpl->Accept();
    for (std::size_t i = 0; i < Threads; ++i) {
        FImpl->Workers.emplace_back([this] { FImpl->Io.run(); });
    }
}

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
