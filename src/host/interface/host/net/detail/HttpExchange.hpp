#pragma once

#include "host/core/Exception.hpp"
#include "host/net/HTTPMessages.hpp"
#include "host/net/SSLHTTP.hpp"
#include "host/net/detail/ConnectionPool.hpp"
#include "host/net/detail/RequestWriter.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace host {

// Everything one request-and-answer needs: where to, how, and within which limits.
struct TExchangePlan {
    std::string Host;
    std::uint16_t Port = 0;
    // The TLS client context; none for plain TCP.
    std::shared_ptr<TTlsClientContext> Tls;
    TRequestHead Head;
    TStream* Body = nullptr;
    std::chrono::milliseconds ConnectTimeout{60000};
    std::chrono::milliseconds ReadIdle{60000};
    // With Head.ExpectContinue: how long the server may keep silent about the head before the body goes.
    std::chrono::milliseconds ContinueWait{1000};
    // A request that may be repeated (GET, PUT) goes over a kept connection when there is one, and once more
    // over a new one when the kept one fails before any byte of the answer came; any other goes over a new
    // connection and is never repeated.
    bool Repeatable = false;
    int MaxHeaderLines = 255;
    std::size_t MaxResponseSize = 64 * 1024 * 1024;
    // Where kept connections are taken from and given back to; it must outlive the exchange. None: the
    // process's pool, made at its first use, after the TLS library it holds connections of, so that it goes
    // before that library's own clean-up at the end of the process.
    TConnectionPool* Pool = nullptr;
};

// One HTTP exchange as a state machine: connect, send the head, wait for the interim answer (when the head
// asked for it), send the body, read the final head, read the body, done; a refused expectation sends the
// request once more without it. Each state is one function that does one protocol step and names the next;
// every way out of the machine ends in one outcome (TExchangeOutcome) or a failure that says whether the
// server may have the request (host::EAnswerLost) or cannot (any other host::Exception). The connection goes
// back to the pool only after an exchange the server let it survive.
class THttpExchange {
public:
    // Fills `response` (status line, header lines, content type, body into its content stream).
    THttpExchange(TExchangePlan plan, TIdHTTPResponse& response);
    ~THttpExchange();
    THttpExchange(const THttpExchange&) = delete;
    THttpExchange& operator=(const THttpExchange&) = delete;

    // Runs the exchange to its end; the outcome is kept also when it ends in a failure.
    void Run();
    const TExchangeOutcome& Outcome() const noexcept { return FOutcome; }

private:
    enum class TState {
        Connect,
        SendHead,
        AwaitInterim,
        DropExpectation,
        SendBody,
        ReadFinalHead,
        ReadBody,
        Done
    };

    TState Connect();
    TState SendHead();
    TState AwaitInterim();
    TState DropExpectation();
    TState SendBody();
    TState ReadFinalHead();
    TState ReadBody();
    void Finish();

    // Reads the next response head (interim or final) into the response.
    void ReadHead();
    // A kept connection that failed before the server said a word was closed by the server while idle:
    // whether this request goes once more over a new connection.
    bool RepeatOnNewConnection();
    [[noreturn]] void Lost(const Exception& failure);
    std::chrono::milliseconds ContinueTimeLeft() const;

    TExchangePlan FPlan;
    TIdHTTPResponse& FResponse;
    TPoolKey FKey;
    TConnectionPool& Pool() const { return FPlan.Pool ? *FPlan.Pool : TConnectionPool::Shared(); }
    std::unique_ptr<TConnection> FConnection;
    bool FKeptConnection = false;
    bool FRepeated = false;
    std::uint64_t FReceivedBefore = 0;
    std::optional<TRequestWriter> FWriter;
    std::unique_ptr<TResponseParser> FParser;
    std::chrono::steady_clock::time_point FContinueDeadline;
    TExchangeOutcome FOutcome;
};

} // namespace host
