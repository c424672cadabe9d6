#include "host/net/detail/HttpExchange.hpp"

#include "host/core/Exception.hpp"

#include <algorithm>

namespace host {

namespace {

// The media type of a Content-Type value: without parameters and surrounding blanks.
std::string MediaTypeOf(const std::string& contentType) {
    std::string type = contentType.substr(0, contentType.find(';'));
    const auto first = type.find_first_not_of(" \t");
    const auto last = type.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : type.substr(first, last - first + 1);
}

// An interim answer that another answer follows: 1xx, except 101, which would switch protocols.
bool IsInterim(int code) {
    return code >= 100 && code < 200 && code != 101;
}

// How long the server keeps an idle connection, when its Keep-Alive header says ("timeout=5").
std::optional<std::chrono::seconds> ServerIdleTime(const TResponseParser& parser) {
    const auto found = parser.get().find("Keep-Alive");
    if (found == parser.get().end()) {
        return std::nullopt;
    }
    const std::string value(found->value());
    const auto at = value.find("timeout=");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    try {
        return std::chrono::seconds(std::stoi(value.substr(at + 8)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

THttpExchange::THttpExchange(TExchangePlan plan, TIdHTTPResponse& response)
    : FPlan(std::move(plan)),
      FResponse(response), FKey{FPlan.Host + ":" + std::to_string(FPlan.Port), FPlan.Tls.get()} {
    FPlan.Head.CloseAfter = !FPlan.Repeatable || FPlan.Head.Header.version() < 11;
}

THttpExchange::~THttpExchange() = default;

void THttpExchange::Run() {
    TState state = TState::Connect;
    while (state != TState::Done) {
        switch (state) {
        case TState::Connect:
            state = Connect();
            break;
        case TState::SendHead:
            state = SendHead();
            break;
        case TState::AwaitInterim:
            state = AwaitInterim();
            break;
        case TState::DropExpectation:
            state = DropExpectation();
            break;
        case TState::SendBody:
            state = SendBody();
            break;
        case TState::ReadFinalHead:
            state = ReadFinalHead();
            break;
        case TState::ReadBody:
            state = ReadBody();
            break;
        case TState::Done:
            break;
        }
    }
    Finish();
}

// Connect: a request that may be repeated takes a kept connection to the same server with the same client
// certificate; anything else, and a repetition, opens a new one (resuming the TLS session where it can).
THttpExchange::TState THttpExchange::Connect() {
    FConnection = FPlan.Repeatable && !FRepeated ? Pool().Take(FKey) : nullptr;
    FKeptConnection = FConnection != nullptr;
    if (!FConnection) {
        FConnection = std::make_unique<TConnection>();
        FConnection->Connect(FPlan.Host, FPlan.Port, FPlan.Tls, FPlan.ConnectTimeout);
    }
    FReceivedBefore = FConnection->BytesReceived();
    return TState::SendHead;
}

// Send the head, in one write, so that it arrives whole before the server is asked for its word on it.
// Nothing of the body has left: a failure here is no lost answer.
THttpExchange::TState THttpExchange::SendHead() {
    FWriter.emplace(FPlan.Head, FPlan.Body);
    try {
        FWriter->WriteHead(*FConnection, FPlan.ReadIdle);
    } catch (const Exception&) {
        if (RepeatOnNewConnection()) {
            return TState::Connect;
        }
        throw;
    }
    if (FPlan.Head.ExpectContinue) {
        FContinueDeadline = std::chrono::steady_clock::now() + FPlan.ContinueWait;
        return TState::AwaitInterim;
    }
    return TState::SendBody;
}

// Wait for the interim answer: "100 Continue" lets the body go; 417 refuses the expectation itself, not the
// request; any other final answer to the head (a refusal) ends the request with the body unsent; other
// interim answers do not end the wait; silence for ContinueWait sends the body anyway, as curl does, for
// servers and proxies that ignore the expectation.
THttpExchange::TState THttpExchange::AwaitInterim() {
    while (FConnection->WaitForInput(ContinueTimeLeft())) {
        ReadHead();
        const int code = FResponse.ResponseCode();
        if (code == 100) {
            return TState::SendBody;
        }
        if (code == 417) {
            return TState::DropExpectation;
        }
        if (!IsInterim(code)) {
            FOutcome.End = TExchangeOutcome::AnsweredBeforeBody;
            return code >= 200 ? TState::ReadBody : TState::Done;
        }
    }
    return TState::SendBody;
}

// The server does not meet the expectation and took none of the body: the same request goes once more
// without it, as to a server that knows no expectations, on a new connection, since the refusal's own body
// may still be on this one.
THttpExchange::TState THttpExchange::DropExpectation() {
    FConnection->Disconnect();
    FPlan.Head.ExpectContinue = false;
    FOutcome = {};
    FOutcome.ExpectationRefused = true;
    return TState::Connect;
}

// Send the body, from the start of its stream. From its first byte on the server may act on the request.
THttpExchange::TState THttpExchange::SendBody() {
    if (!FWriter->HasBody()) {
        return TState::ReadFinalHead;
    }
    try {
        FWriter->WriteBody(*FConnection, FPlan.ReadIdle);
        FOutcome.BodyBytesSent = FWriter->BodyBytesWritten();
    } catch (const Exception& failure) {
        FOutcome.BodyBytesSent = FWriter->BodyBytesWritten();
        if (RepeatOnNewConnection()) {
            return TState::Connect;
        }
        Lost(failure);
    }
    return TState::ReadFinalHead;
}

// Read the final head, skipping interim answers (a 102 while the server works, a 103 with hints). A failure
// means the request may have been carried out, unless nothing at all came back on a kept connection: the
// server closed it while idle, and the request goes once more on a new one.
THttpExchange::TState THttpExchange::ReadFinalHead() {
    try {
        do {
            ReadHead();
        } while (IsInterim(FResponse.ResponseCode()));
    } catch (const Exception& failure) {
        if (RepeatOnNewConnection()) {
            return TState::Connect;
        }
        Lost(failure);
    }
    FOutcome.End = TExchangeOutcome::Answered;
    return FResponse.ResponseCode() >= 200 ? TState::ReadBody : TState::Done;
}

// Read the body of the final answer, up to the size cap. The status is the server's answer from here on: a
// body cut off after it is no failure but an incomplete body, with the part that came.
THttpExchange::TState THttpExchange::ReadBody() {
    const auto announced = FParser->content_length();
    if (announced && *announced > FPlan.MaxResponseSize) {
        FConnection->Disconnect();
        throw Exception("The answer of " + FConnection->Peer() + " is longer than this client accepts (" +
                        std::to_string(*announced) + " bytes announced, at most " +
                        std::to_string(FPlan.MaxResponseSize) + " accepted)");
    }
    FParser->body_limit(FPlan.MaxResponseSize);
    FResponse.BodyComplete = FParser->is_done() || FConnection->ReadBody(*FParser, FPlan.ReadIdle);
    if (FResponse.ContentStream != nullptr) {
        const std::string& body = FParser->get().body();
        FResponse.ContentStream->Write(body.data(), body.size());
    }
    return TState::Done;
}

// Done: the connection is kept for the next request only when the server lets it live on and nothing of this
// exchange is left on it.
void THttpExchange::Finish() {
    const bool keep = !FPlan.Head.CloseAfter && FParser && FParser->is_done() &&
                      FParser->get().keep_alive() && FResponse.BodyComplete && !FConnection->HasUnreadInput();
    if (!keep) {
        FConnection->Disconnect();
        return;
    }
    const std::chrono::milliseconds idle = std::min<std::chrono::milliseconds>(
        TConnectionPool::DefaultIdleTime,
        ServerIdleTime(*FParser).value_or(std::chrono::seconds(60)) - std::chrono::seconds(1));
    Pool().Keep(FKey, std::move(FConnection), idle);
}

void THttpExchange::ReadHead() {
    FParser = std::make_unique<TResponseParser>();
    // The size cap is applied once the head is in (ReadBody): a head that announces too long a body is still
    // an answer, not a lost one.
    FParser->body_limit(boost::none);
    FConnection->ReadHeader(*FParser, FPlan.ReadIdle);
    const auto& message = FParser->get();
    const unsigned version = message.version();
    FResponse.ResponseText = "HTTP/" + std::to_string(version / 10) + "." + std::to_string(version % 10) +
                             " " + std::to_string(message.result_int()) + " " + std::string(message.reason());
    FResponse.RawHeaders.clear();
    for (const auto& field : message) {
        FResponse.RawHeaders.push_back(std::string(field.name_string()) + ": " + std::string(field.value()));
    }
    if (static_cast<int>(FResponse.RawHeaders.size()) > FPlan.MaxHeaderLines) {
        FConnection->Disconnect();
        throw Exception("The server " + FConnection->Peer() + " sent more than " +
                        std::to_string(FPlan.MaxHeaderLines) + " header lines");
    }
    FResponse.ContentType = MediaTypeOf(FResponse.HeaderValue("Content-Type"));
}

bool THttpExchange::RepeatOnNewConnection() {
    const bool repeat = FKeptConnection && !FRepeated && FConnection->BytesReceived() == FReceivedBefore;
    FConnection->Disconnect();
    FRepeated = FRepeated || repeat;
    return repeat;
}

// The request reached the server, and no answer came back: the server may have carried it out. A server that
// refused the TLS session over the client's certificate took none of it. Called while `failure` is handled.
void THttpExchange::Lost(const Exception& failure) {
    FConnection->Disconnect();
    if (FConnection->SessionRefused()) {
        throw;
    }
    FOutcome.End = TExchangeOutcome::AnswerLost;
    throw EAnswerLost("The request reached the server " + FConnection->Peer() +
                      ", but its answer was lost: " + failure.Message());
}

std::chrono::milliseconds THttpExchange::ContinueTimeLeft() const {
    return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(
                                                      FContinueDeadline - std::chrono::steady_clock::now()));
}

} // namespace host
