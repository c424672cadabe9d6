/*
 * Runs a scripted HTTP test server on loopback, over TLS or plain TCP, on one background thread
 * that serves connections one at a time. Serve accepts a connection, adds its record and hands the
 * socket to a TSession, which handshakes, keeps one read outstanding, plays the script's steps and
 * shuts the connection. Every wait on that thread goes through RunUntil on a single io_context, so
 * read, write and accept handlers interleave with whichever step is waiting. The destructor's stop
 * unwinds any wait through TStopped. The records are the only state shared with test threads; they
 * change under Mutex, and each change wakes WaitForFinishedConnections.
 */
#include "ScriptedTlsServer.hpp"

#include "host/core/Exception.hpp"

#include <algorithm>
#include <array>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace host::test {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using TClock = std::chrono::steady_clock;
using TErrorCode = boost::system::error_code;

// Each builder fills only the fields its kind uses and leaves the rest zero or empty.
TScriptStep ReadHead() {
    return {TScriptStep::EKind::ReadHead, 0, {}, {}};
}

TScriptStep ReadBytes(std::size_t count) {
    return {TScriptStep::EKind::ReadBytes, count, {}, {}};
}

TScriptStep ReadUntilEnd(std::chrono::milliseconds quietPeriod) {
    return {TScriptStep::EKind::ReadUntilEnd, 0, {}, quietPeriod};
}

TScriptStep Send(std::string bytes) {
    return {TScriptStep::EKind::Send, 0, std::move(bytes), {}};
}

TScriptStep Pause(std::chrono::milliseconds duration) {
    return {TScriptStep::EKind::Pause, 0, {}, duration};
}

TScriptStep Stall() {
    return {TScriptStep::EKind::Stall, 0, {}, {}};
}

TScriptStep Linger() {
    return {TScriptStep::EKind::Linger, 0, {}, {}};
}

TScriptStep Close() {
    return {TScriptStep::EKind::Close, 0, {}, {}};
}

// Example: HttpAnswer("201 Created", "{}") gives "HTTP/1.1 201 Created\r\nContent-Type:
// application/json\r\nContent-Length: 2\r\n\r\n{}".
std::string HttpAnswer(const std::string& status, const std::string& body, const std::string& headers) {
    return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

std::string VariedText(std::size_t size) {
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Since 7 is coprime to 26, each run of 26 characters holds every letter once, and i / 26
        // shifts each run by one letter: i = 0 gives 'a', i = 1 gives 'h' and i = 26 gives 'b'.
        text += static_cast<char>('a' + (i * 7 + i / 26) % 26);
    }
    return text;
}

namespace {

// Unwinds the server thread when the server is destroyed.
struct TStopped {};

// Ends a connection's script early; the text goes into the record.
struct TScriptFailure {
    std::string Reason;
};

// Every wait on the server thread goes through here, so a destructor's stop reaches any of them. Returns
// whether `done` holds; false only when the deadline passed first.
template <typename TDone>
bool RunUntil(asio::io_context& io, TDone done, std::optional<TClock::time_point> deadline = std::nullopt) {
    // run_one blocks until one handler has run. The work guard keeps it from returning on an idle
    // io_context, so it returns without work only after stop(), which the stopped() check turns
    // into TStopped.
    while (!done()) {
        if (io.stopped()) {
            throw TStopped{};
        }
        if (!deadline) {
            io.run_one();
        } else if (io.run_one_until(*deadline) == 0 && TClock::now() >= *deadline) {
            return done();
        }
    }
    return true;
}

// Counts three endings as the peer closing: a clean EOF, a TLS stream ended without close_notify,
// and a connection reset.
bool IsPeerEnd(const TErrorCode& error) {
    return error == asio::error::eof || error == asio::ssl::error::stream_truncated ||
           error == asio::error::connection_reset;
}

asio::ssl::context MakeTlsContext(const TScriptedServerOptions& options, const TTestPki& pki) {
    // The context is built even for plain TCP, because every session's stream is constructed from
    // it.
    asio::ssl::context context(asio::ssl::context::tls_server);
    const bool rogue = options.Certificate == EServerCertificate::Rogue;
    context.use_certificate_chain_file((rogue ? pki.RogueServerCertificate : pki.ServerCertificate).string());
    context.use_private_key_file((rogue ? pki.RogueServerKey : pki.ServerKey).string(),
                                 asio::ssl::context::pem);
    // Requested only asks for a certificate and verifies one that is sent; Required also fails the
    // handshake when the client sends none.
    if (options.ClientCertificate != EClientCertificate::NotRequested) {
        context.load_verify_file(pki.CaCertificate.string());
        context.set_verify_mode(asio::ssl::verify_peer |
                                (options.ClientCertificate == EClientCertificate::Required
                                     ? asio::ssl::verify_fail_if_no_peer_cert
                                     : 0));
    }
    // Without a session id context OpenSSL refuses to resume a session once client certificates are checked.
    static const unsigned char sessionContext[] = "scripted-tls-server";
    if (options.Tls12Only) {
        SSL_CTX_set_max_proto_version(context.native_handle(), TLS1_2_VERSION);
    }
    if (options.SessionIdContext) {
        // Subtracting one from sizeof leaves the string's terminating null out of the id.
        SSL_CTX_set_session_id_context(context.native_handle(), sessionContext, sizeof sessionContext - 1);
    }
    return context;
}

std::string SubjectText(X509* certificate) {
    // Prints the subject into a memory BIO in RFC 2253 form and reads it back. The BIO owns that
    // data, so it is copied into a std::string before the BIO is freed.
    std::unique_ptr<BIO, decltype(&BIO_free)> memory(BIO_new(BIO_s_mem()), &BIO_free);
    X509_NAME_print_ex(memory.get(), X509_get_subject_name(certificate), 0, XN_FLAG_RFC2253);
    char* data = nullptr;
    const long length = BIO_get_mem_data(memory.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

} // namespace

struct TScriptedTlsServer::TImpl {
    TImpl(std::vector<TScript> scripts, const TScriptedServerOptions& options);
    ~TImpl();

    void Serve();
    std::optional<tcp::socket> Accept();
    void AcceptWhile(const std::function<bool()>& lingering);
    const TScript& ScriptFor(std::size_t connection) const;

    // Applies `change` under the lock and wakes waiters after releasing it. Records.at throws for
    // an index whose record Serve has not yet added.
    template <typename TChange> void Update(std::size_t connection, TChange change) {
        {
            std::lock_guard lock(Mutex);
            change(Records.at(connection));
        }
        Changed.notify_all();
    }
    void Log(std::size_t connection, TTrafficEvent::EDirection direction, std::string bytes,
             std::size_t step) {
        Update(connection, [&](TConnectionRecord& record) {
            record.Events.push_back({direction, std::move(bytes), TClock::now(), step});
        });
    }
    TConnectionRecord Copy(std::size_t connection) const;

    class TSession;

    std::vector<TScript> Scripts;
    bool Tls;
    asio::io_context Io;
    // Keeps the io_context from running out of work. A wait with nothing pending then blocks
    // instead of stopping the context, which RunUntil would take for the destructor's stop.
    asio::executor_work_guard<asio::io_context::executor_type> Work{Io.get_executor()};
    asio::ssl::context TlsContext;
    // Bound to loopback with port 0, so the system picks a free port. Port reads that port back,
    // which is why Port is declared after Acceptor.
    tcp::acceptor Acceptor;
    std::uint16_t Port;

    // A connection accepted while another lingered, to be served next.
    std::optional<tcp::socket> Next;

    // Guards Records, which test threads read while the server thread writes them.
    mutable std::mutex Mutex;
    mutable std::condition_variable Changed;
    std::vector<TConnectionRecord> Records;

    // Declared last and started in the constructor body, so the thread sees every other member
    // already initialized.
    std::thread Thread;
};

// One connection, from handshake to close, on the server thread. A read is kept outstanding the whole time so
// that bytes are logged when they arrive rather than when a step asks for them.
class TScriptedTlsServer::TImpl::TSession {
public:
    TSession(TScriptedTlsServer::TImpl& server, tcp::socket socket, std::size_t index)
        : FServer(server), FIndex(index), FStream(std::move(socket), server.TlsContext) {}

    // A failed handshake skips the script but still closes the socket. The loop stops after a
    // Close step and leaves FStep one past the last step it ran, which then tags the events logged
    // while shutting. A TScriptFailure ends the script and is recorded, while TStopped passes on
    // to Serve.
    void Run(const TScript& script) {
        if (!Handshake()) {
            Shut();
            return;
        }
        Listen();
        try {
            for (FStep = 0; FStep < script.size() && !FCloseAsked; ++FStep) {
                RunStep(script[FStep]);
            }
        } catch (const TScriptFailure& failure) {
            FServer.Update(FIndex, [&](TConnectionRecord& record) { record.ScriptError = failure.Reason; });
        }
        Shut();
    }

private:
    bool Handshake() {
        if (!FServer.Tls) {
            return true;
        }
        std::optional<TErrorCode> result;
        FStream.async_handshake(asio::ssl::stream_base::server,
                                [&result](const TErrorCode& error) { result = error; });
        // The handler runs on this thread inside RunUntil, so `result` is still alive when it is
        // written.
        RunUntil(Io(), [&result] { return result.has_value(); });
        // The certificate and the resumption flag are recorded before the error check, so they are
        // kept even when the handshake fails.
        RecordClientCertificate();
        const bool resumed = SSL_session_reused(FStream.native_handle()) == 1;
        FServer.Update(FIndex, [&](TConnectionRecord& record) { record.Resumed = resumed; });
        if (*result) {
            FServer.Update(FIndex,
                           [&](TConnectionRecord& record) { record.HandshakeError = result->message(); });
            return false;
        }
        // Only a completed handshake makes Shut send close_notify.
        FSecured = true;
        return true;
    }

    void RecordClientCertificate() {
        X509* certificate = SSL_get0_peer_certificate(FStream.native_handle());
        if (!certificate) {
            return;
        }
        const std::string subject = SubjectText(certificate);
        FServer.Update(FIndex, [&](TConnectionRecord& record) {
            record.ClientPresentedCertificate = true;
            record.ClientSubject = subject;
        });
    }

    void Listen() {
        // Starts a read unless one is already pending, Stall or Shut has stopped listening, or the
        // connection has ended. OnRead calls Listen again, so one read stays outstanding through
        // every step.
        if (FReading || !FListening || FEnded) {
            return;
        }
        FReading = true;
        auto done = [this](const TErrorCode& error, std::size_t count) { OnRead(error, count); };
        if (FServer.Tls) {
            FStream.async_read_some(asio::buffer(FBuffer), done);
        } else {
            // Plain TCP reads the socket beneath the TLS stream, bypassing TLS.
            FStream.next_layer().async_read_some(asio::buffer(FBuffer), done);
        }
    }

    void OnRead(const TErrorCode& error, std::size_t count) {
        FReading = false;
        if (count > 0) {
            FUnread.append(FBuffer.data(), count);
            FServer.Log(FIndex, TTrafficEvent::EDirection::Received, std::string(FBuffer.data(), count),
                        FStep);
        }
        // operation_aborted comes from Shut cancelling the read, and it leaves FEnded and
        // ClosedByPeer unchanged.
        if (error == asio::error::operation_aborted) {
            return;
        }
        // Any other error ends reading for good. ClosedByPeer becomes true only for the endings
        // that IsPeerEnd accepts.
        if (error) {
            FEnded = true;
            const bool peerEnd = IsPeerEnd(error);
            FServer.Update(FIndex, [peerEnd](TConnectionRecord& record) { record.ClosedByPeer = peerEnd; });
            return;
        }
        Listen();
    }

    void RunStep(const TScriptStep& step) {
        switch (step.Kind) {
        case TScriptStep::EKind::ReadHead:
            return TakeHead();
        case TScriptStep::EKind::ReadBytes:
            return TakeBytes(step.Count);
        case TScriptStep::EKind::ReadUntilEnd:
            return TakeUntilEnd(step.Duration);
        case TScriptStep::EKind::Send:
            return Write(step.Bytes);
        case TScriptStep::EKind::Pause:
            // A predicate that never holds simply runs handlers until the deadline, so bytes that
            // arrive during the pause are still logged.
            RunUntil(
                Io(), [] { return false; }, TClock::now() + step.Duration);
            return;
        case TScriptStep::EKind::Stall:
            // With FListening false, OnRead starts no new read. RunUntil without a deadline then
            // returns only by throwing TStopped when the server is destroyed, which also ends
            // Serve.
            FListening = false;
            RunUntil(Io(), [] { return false; });
            return;
        case TScriptStep::EKind::Linger:
            // Waits, still reading, until this connection ends or the next one is accepted.
            FServer.AcceptWhile([this] { return !FEnded; });
            return;
        case TScriptStep::EKind::Close:
            FCloseAsked = true;
            return;
        }
    }

    // Example: with FUnread holding "GET / HTTP/1.1\r\nHost: a\r\n\r\nxy", the head taken runs
    // through the blank line, and "xy" stays for the next step.
    void TakeHead() {
        static constexpr std::string_view end = "\r\n\r\n";
        RunUntil(Io(), [this] { return FEnded || FUnread.find(end) != std::string::npos; });
        const std::size_t position = FUnread.find(end);
        if (position == std::string::npos) {
            throw TScriptFailure{"the peer ended the connection before the end of a request head"};
        }
        std::string head = FUnread.substr(0, position + end.size());
        FUnread.erase(0, head.size());
        FServer.Update(FIndex, [&](TConnectionRecord& record) { record.Heads.push_back(std::move(head)); });
    }

    void TakeBytes(std::size_t count) {
        // Bytes that arrived ahead of this step count toward `count`. For example, with 10 bytes
        // buffered and a count of 4, the step takes 4 at once and leaves 6.
        RunUntil(Io(), [this, count] { return FEnded || FUnread.size() >= count; });
        if (FUnread.size() < count) {
            throw TScriptFailure{"the peer ended the connection after " + std::to_string(FUnread.size()) +
                                 " of " + std::to_string(count) + " bytes"};
        }
        FUnread.erase(0, count);
    }

    void TakeUntilEnd(std::chrono::milliseconds quietPeriod) {
        // Each pass waits up to `quietPeriod` for FUnread to grow. The loop stops after a pass in
        // which nothing arrives, or when the peer ends the connection. Everything received is then
        // discarded, including bytes that earlier steps left.
        for (;;) {
            const std::size_t before = FUnread.size();
            const bool moved = RunUntil(
                Io(), [this, before] { return FEnded || FUnread.size() > before; },
                TClock::now() + quietPeriod);
            if (!moved || FEnded) {
                break;
            }
        }
        FUnread.clear();
    }

    void Write(const std::string& bytes) {
        // Whatever is already waiting in the socket is logged before the Sent event, not after it.
        Io().poll();
        // The Sent event is logged before the write starts, so bytes received during the write
        // come after it in the log.
        FServer.Log(FIndex, TTrafficEvent::EDirection::Sent, bytes, FStep);
        std::optional<TErrorCode> result;
        auto done = [&result](const TErrorCode& error, std::size_t) { result = error; };
        if (FServer.Tls) {
            // `bytes` belongs to a script step in Scripts, which outlives the write. Capturing
            // `result` by reference is sound because RunUntil waits for the handler.
            asio::async_write(FStream, asio::buffer(bytes), done);
        } else {
            asio::async_write(FStream.next_layer(), asio::buffer(bytes), done);
        }
        RunUntil(Io(), [&result] { return result.has_value(); });
        if (*result) {
            throw TScriptFailure{"sending failed: " + result->message()};
        }
    }

    void Shut() {
        // Runs ready handlers first, so bytes already received are logged before closing.
        Io().poll();
        FListening = false;
        TErrorCode ignored;
        // The pending read's handler refers to this session, which Serve destroys right after Run.
        // The read is therefore cancelled, and its handler awaited, before going on.
        if (FReading) {
            FStream.next_layer().cancel(ignored);
            RunUntil(Io(), [this] { return !FReading; });
        }
        if (FSecured) {
            SendCloseNotify();
        }
        // Errors are ignored here, since the peer may already have closed.
        FStream.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
        FStream.next_layer().close(ignored);
    }

    // Sends close_notify without waiting for the peer's: marking the peer's as already received makes
    // OpenSSL's shutdown a pure write, so a client that never answers cannot hold the server.
    void SendCloseNotify() {
        SSL_set_shutdown(FStream.native_handle(),
                         SSL_get_shutdown(FStream.native_handle()) | SSL_RECEIVED_SHUTDOWN);
        std::optional<TErrorCode> result;
        FStream.async_shutdown([&result](const TErrorCode& error) { result = error; });
        const auto done = [&result] { return result.has_value(); };
        // If there is no completion within two seconds, the operation is cancelled and its handler
        // is still awaited, because the handler writes to `result` on this stack frame.
        if (!RunUntil(Io(), done, TClock::now() + std::chrono::seconds(2))) {
            TErrorCode ignored;
            FStream.next_layer().cancel(ignored);
            RunUntil(Io(), done);
        }
    }

    asio::io_context& Io() { return FServer.Io; }

    TScriptedTlsServer::TImpl& FServer;
    std::size_t FIndex;
    asio::ssl::stream<tcp::socket> FStream;
    bool FSecured = false;
    // Receive buffer for the single outstanding read.
    std::array<char, 16 * 1024> FBuffer{};
    // Bytes received but not yet taken by a read step.
    std::string FUnread;
    // Index of the running step, tagged on each logged event.
    std::size_t FStep = 0;
    bool FReading = false;
    bool FListening = true;
    bool FEnded = false;
    bool FCloseAsked = false;
};

TScriptedTlsServer::TImpl::TImpl(std::vector<TScript> scripts, const TScriptedServerOptions& options)
    : Scripts(std::move(scripts)), Tls(options.Transport == EServerTransport::Tls),
      TlsContext(MakeTlsContext(options, options.Pki ? *options.Pki : TTestPki::Shared())),
      Acceptor(Io, tcp::endpoint(asio::ip::address_v4::loopback(), 0)),
      Port(Acceptor.local_endpoint().port()) {
    // An empty list becomes one empty script, so every connection is handshaken and then closed at
    // once, and ScriptFor always has a last script.
    if (Scripts.empty()) {
        Scripts.emplace_back();
    }
    Thread = std::thread([this] { Serve(); });
}

TScriptedTlsServer::TImpl::~TImpl() {
    // stop() makes the pending or next RunUntil throw TStopped, which unwinds Serve, so join
    // returns even when a connection is stalled.
    Io.stop();
    Thread.join();
}

void TScriptedTlsServer::TImpl::Serve() {
    try {
        for (std::size_t index = 0;; ++index) {
            // A connection accepted during a Linger step is served before another is accepted.
            std::optional<tcp::socket> socket = Next ? std::exchange(Next, std::nullopt) : Accept();
            // An accept error ends serving, and no later connection is accepted.
            if (!socket) {
                return;
            }
            {
                std::lock_guard lock(Mutex);
                // The record is added before the session starts so that Update(index) finds it.
                // One record per connection keeps index and record position equal.
                Records.emplace_back();
            }
            TSession(*this, std::move(*socket), index).Run(ScriptFor(index));
            // Finished is set only after Run has closed the socket.
            Update(index, [](TConnectionRecord& record) { record.Finished = true; });
        }
    } catch (const TStopped&) {
        // The destructor is waiting for this thread.
    }
}

std::optional<tcp::socket> TScriptedTlsServer::TImpl::Accept() {
    std::optional<TErrorCode> result;
    tcp::socket socket(Io);
    Acceptor.async_accept(socket, [&result](const TErrorCode& error) { result = error; });
    RunUntil(Io, [&result] { return result.has_value(); });
    // Any accept error, cancellation included, yields no socket.
    if (*result) {
        return std::nullopt;
    }
    return socket;
}

// Accepts the next connection while `lingering` holds, and keeps it for Serve; gives up when it ends first.
void TScriptedTlsServer::TImpl::AcceptWhile(const std::function<bool()>& lingering) {
    std::optional<TErrorCode> result;
    Next.emplace(Io);
    Acceptor.async_accept(*Next, [&result](const TErrorCode& error) { result = error; });
    // This also runs the current session's handlers, so the lingering connection keeps being read
    // and its end is noticed.
    RunUntil(Io, [&] { return result.has_value() || !lingering(); });
    // The connection ended first, so the accept is cancelled and its handler awaited, because it
    // writes to `result`. An accept that completed in the meantime is still kept.
    if (!result) {
        TErrorCode ignored;
        Acceptor.cancel(ignored);
        RunUntil(Io, [&result] { return result.has_value(); });
    }
    // A failed or cancelled accept leaves no connection for Serve.
    if (*result) {
        Next.reset();
    }
}

const TScript& TScriptedTlsServer::TImpl::ScriptFor(std::size_t connection) const {
    // Example: with two scripts, connection 0 plays Scripts[0] and connections 1, 2 and 3 play
    // Scripts[1]. Scripts is never empty, so size() - 1 cannot wrap.
    return Scripts[std::min(connection, Scripts.size() - 1)];
}

// Returns a copy made under the lock, so the caller keeps a consistent snapshot while the server
// thread goes on.
TConnectionRecord TScriptedTlsServer::TImpl::Copy(std::size_t connection) const {
    std::lock_guard lock(Mutex);
    if (connection >= Records.size()) {
        throw Exception("the scripted server accepted no connection " + std::to_string(connection));
    }
    return Records[connection];
}

TScriptedTlsServer::TScriptedTlsServer(std::vector<TScript> scripts, TScriptedServerOptions options)
    : FImpl(std::make_unique<TImpl>(std::move(scripts), options)) {}

TScriptedTlsServer::~TScriptedTlsServer() = default;

std::uint16_t TScriptedTlsServer::Port() const noexcept {
    return FImpl->Port;
}

std::string TScriptedTlsServer::Url(std::string_view path) const {
    return std::string(FImpl->Tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(Port()) +
           std::string(path);
}

bool TScriptedTlsServer::WaitForFinishedConnections(std::size_t count,
                                                    std::chrono::milliseconds limit) const {
    std::unique_lock lock(FImpl->Mutex);
    // The predicate is checked again on each notification from Update and once more when `limit`
    // runs out.
    return FImpl->Changed.wait_for(lock, limit, [&] {
        return static_cast<std::size_t>(
                   std::count_if(FImpl->Records.begin(), FImpl->Records.end(),
                                 [](const TConnectionRecord& r) { return r.Finished; })) >= count;
    });
}

std::size_t TScriptedTlsServer::AcceptedConnections() const {
    std::lock_guard lock(FImpl->Mutex);
    return FImpl->Records.size();
}

TConnectionRecord TScriptedTlsServer::Connection(std::size_t connection) const {
    return FImpl->Copy(connection);
}

std::string TScriptedTlsServer::Received(std::size_t connection) const {
    std::string bytes;
    // Concatenates every Received event in arrival order.
    for (const TTrafficEvent& event : Connection(connection).Events) {
        if (event.Direction == TTrafficEvent::EDirection::Received) {
            bytes += event.Bytes;
        }
    }
    return bytes;
}

std::string TScriptedTlsServer::Head(std::size_t connection) const {
    const TConnectionRecord record = Connection(connection);
    if (record.Heads.empty()) {
        throw Exception("connection " + std::to_string(connection) + " of the scripted server read no head");
    }
    return record.Heads.front();
}

namespace {

// Received bytes before and after the Sent event of `sendStep`.
std::pair<std::string, std::string> SplitAtSend(const TConnectionRecord& record, std::size_t connection,
                                                std::size_t sendStep) {
    const auto isSend = [sendStep](const TTrafficEvent& event) {
        return event.Direction == TTrafficEvent::EDirection::Sent && event.Step == sendStep;
    };
    // The first Sent event of `sendStep` splits the log. Received events before it fill the first
    // part, and all later ones fill the second.
    const auto send = std::find_if(record.Events.begin(), record.Events.end(), isSend);
    if (send == record.Events.end()) {
        throw Exception("step " + std::to_string(sendStep) + " of connection " + std::to_string(connection) +
                        " of the scripted server sent nothing");
    }
    std::pair<std::string, std::string> parts;
    // Event iterators are random access, so `<` compares positions in the log.
    for (auto event = record.Events.begin(); event != record.Events.end(); ++event) {
        if (event->Direction == TTrafficEvent::EDirection::Received) {
            (event < send ? parts.first : parts.second) += event->Bytes;
        }
    }
    return parts;
}

} // namespace

std::string TScriptedTlsServer::ReceivedAfterSend(std::size_t connection, std::size_t sendStep) const {
    return SplitAtSend(Connection(connection), connection, sendStep).second;
}

std::size_t TScriptedTlsServer::BytesReceivedBeforeSend(std::size_t connection, std::size_t sendStep) const {
    return SplitAtSend(Connection(connection), connection, sendStep).first.size();
}

bool TScriptedTlsServer::ClosedByPeer(std::size_t connection) const {
    return Connection(connection).ClosedByPeer;
}

} // namespace host::test
