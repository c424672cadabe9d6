#pragma once

#include "TestPki.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host::test {

// One thing the server does on a connection. Bytes on the wire are kept in std::string, not TBytes, because
// the tests compare them with HTTP text; host::StringOf converts a body given as TBytes.
struct TScriptStep {
    enum class EKind { ReadHead, ReadBytes, ReadUntilEnd, Send, Pause, Stall, Linger, Close };

    EKind Kind;
    std::size_t Count = 0;
    std::string Bytes;
    std::chrono::milliseconds Duration{0};
};

using TScript = std::vector<TScriptStep>;

// Waits until the received bytes hold "\r\n\r\n" and takes everything up to it as a request head.
TScriptStep ReadHead();
// Waits until `count` more bytes than earlier steps took have arrived, and takes them.
TScriptStep ReadBytes(std::size_t count);
// Takes everything until the peer closes its side or nothing arrives for `quietPeriod`.
TScriptStep ReadUntilEnd(std::chrono::milliseconds quietPeriod = std::chrono::milliseconds(2000));
// Writes the bytes exactly as given: an interim "HTTP/1.1 100 Continue\r\n\r\n", a final response, or
// garbage.
TScriptStep Send(std::string bytes);
TScriptStep Pause(std::chrono::milliseconds duration);
// Stops reading and writing but keeps the connection open until the server is destroyed; no later connection
// is served.
TScriptStep Stall();
// Keeps the connection open and records whatever arrives on it, until the peer closes it or opens the next
// connection, which is then served. After an answer, it shows whether a client that keeps connections sent
// anything more over this one.
TScriptStep Linger();
// Sends a TLS close_notify and closes the socket; steps after it are not run.
TScriptStep Close();

// What crossed the wire, in the order the server saw it. Bytes arriving at any time (during a Pause or a Send
// as well) are logged when they arrive, and the server looks for them once more right before each Send, so a
// Received event logged before a Sent event reached the server before that send began.
struct TTrafficEvent {
    enum class EDirection { Received, Sent };

    EDirection Direction;
    std::string Bytes;
    std::chrono::steady_clock::time_point Time;
    std::size_t Step; // index of the script step that was running; past the last one while closing
};

struct TConnectionRecord {
    std::vector<TTrafficEvent> Events;
    std::vector<std::string> Heads; // one per ReadHead step, "\r\n\r\n" included
    bool ClientPresentedCertificate = false;
    std::string ClientSubject;  // RFC 2253, as in TTestPki::ClientSubject
    std::string HandshakeError; // empty when the TLS handshake succeeded or there was none
    bool Resumed = false;       // the TLS handshake resumed a session of an earlier connection
    std::string ScriptError;    // why a step could not finish, say the peer left before a head was complete
    bool ClosedByPeer = false;  // the peer ended its side (TLS close_notify, FIN or reset) before the server
    bool Finished = false;      // the script ran out, failed, or the handshake failed; the socket is closed
};

enum class EServerTransport { Tls, PlainTcp };
enum class EServerCertificate { Trusted, Rogue };
// Requested: the server asks for a client certificate and checks one that is sent against the test CA, but
// lets a client without one in.
enum class EClientCertificate { NotRequested, Requested, Required };

// A final HTTP/1.1 response with its Content-Length: "HTTP/1.1 " + `status` ("201 Created"), the header lines
// (each ending in CRLF), then the body.
std::string HttpAnswer(const std::string& status, const std::string& body,
                       const std::string& headers = "Content-Type: application/json\r\n");
// Varied bytes, so that a body cut, doubled or shifted cannot compare equal.
std::string VariedText(std::size_t size);

struct TScriptedServerOptions {
    EServerTransport Transport = EServerTransport::Tls;
    EServerCertificate Certificate = EServerCertificate::Trusted;
    EClientCertificate ClientCertificate = EClientCertificate::Requested;
    const TTestPki* Pki = nullptr; // null: TTestPki::Shared()
    // Off: the server hands out sessions but, checking client certificates, breaks off every handshake that
    // offers one back, as OpenSSL does without a session id context.
    bool SessionIdContext = true;
    bool Tls12Only = false; // TLS 1.2 at most: sessions by id and ticket as before TLS 1.3
};

// A server on 127.0.0.1 with an ephemeral port, on a thread of its own, that plays one script per connection
// and records the raw bytes both ways. Connections are served one after another; connection N plays
// scripts[N], and connections beyond the last script play the last script again. An empty list of scripts
// closes every connection at once. A script that runs out closes its connection as Close() does. The
// destructor stops the server at once, stalled connections included.
class TScriptedTlsServer {
public:
    explicit TScriptedTlsServer(std::vector<TScript> scripts, TScriptedServerOptions options = {});
    ~TScriptedTlsServer();
    TScriptedTlsServer(const TScriptedTlsServer&) = delete;
    TScriptedTlsServer& operator=(const TScriptedTlsServer&) = delete;

    std::uint16_t Port() const noexcept;
    // "https://127.0.0.1:<port>" followed by `path` ("http://" for plain TCP).
    std::string Url(std::string_view path = "/") const;

    // Blocks until `count` connections are finished; false if that did not happen within `limit`.
    bool WaitForFinishedConnections(std::size_t count,
                                    std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    std::size_t AcceptedConnections() const;
    // A copy of the record so far. The accessors below throw host::Exception for a connection that was not
    // accepted or a step that sent nothing, so a wrong index fails a test instead of passing it.
    TConnectionRecord Connection(std::size_t connection) const;

    std::string Received(std::size_t connection) const;
    std::string Head(std::size_t connection) const; // the first head
    std::string ReceivedAfterSend(std::size_t connection, std::size_t sendStep) const;
    std::size_t BytesReceivedBeforeSend(std::size_t connection, std::size_t sendStep) const;
    bool ClosedByPeer(std::size_t connection) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace host::test
