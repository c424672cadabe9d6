/*
 * Writes one simulated Box answer onto a stream, with the faults drawn for it from the connection
 * settings. SendAnswer sends the configured interim answers, waits the drawn latency, then lets
 * ApplyContentFaults replace or damage the answer before serializing it. It then writes only half
 * of the bytes for a drop, writes 256-byte pieces with pauses for a slow answer, or writes the
 * whole answer at once. Its result tells the caller whether to keep the connection.
 */
#pragma once

#include "boxsim/Answers.hpp"
#include "boxsim/ConnectionSettings.hpp"
#include "boxsim/HttpTypes.hpp"

#include <algorithm>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <sstream>
#include <string>

namespace boxsim {

namespace asio = boost::asio;
namespace beast = boost::beast;

namespace detail {

// Without fault settings the plan is a default-constructed TFaultPlan.
inline TFaultPlan DrawFaults(const TConnectionSettings& settings) {
    return settings.Faults ? settings.Faults->Draw() : TFaultPlan{};
}

// Status line, headers and body, as Beast's operator<< prints the whole message.
inline std::string Serialize(const TResponse& response) {
    std::ostringstream bytes;
    bytes << response;
    return std::move(bytes).str();
}

// Halves the body and then recomputes Content-Length, so the message stays correctly framed while
// its JSON is cut: a 41-byte body becomes 20 bytes with Content-Length 20.
inline void CutBodyShort(TResponse& response) {
    response.body().resize(response.body().size() / 2);
    response.prepare_payload();
}

// A server error replaces the answer entirely and takes precedence over every other content fault.
// The replacement keeps the version and keep-alive of the answer it replaces.
inline void ApplyContentFaults(TResponse& response, const TFaultPlan& plan) {
    if (plan.ServerError) {
        response =
            ErrorAnswer(http::status::internal_server_error, "simulated server fault",
                        "The service is temporarily unavailable.", response.version(), response.keep_alive());
        return;
    }
    // The Box answers 201 Created to one request only: an upload it took.
    const bool uploadTaken = response.result() == http::status::created;
    // An empty success clears the body, drops the content type and sets Content-Length to 0.
    if (uploadTaken && plan.EmptySuccess) {
        response.body().clear();
        response.erase(http::field::content_type);
        response.prepare_payload();
        return;
    }
    // MalformedJson cuts any answer, CutSuccess only an upload's 201. A body that is not JSON is
    // never cut.
    const bool cut = plan.MalformedJson || (uploadTaken && plan.CutSuccess);
    if (cut && response[http::field::content_type] == "application/json") {
        CutBodyShort(response);
    }
}

// Beast 1.81 has no name for 103, so every interim answer gets its reason phrase here.
inline const char* InterimReason(unsigned status) {
    switch (status) {
    case 100:
        return "Continue";
    case 102:
        return "Processing";
    case 103:
        return "Early Hints";
    default:
        return "Informational";
    }
}

// The timer runs on the stream's executor, so the pause does not block the other connections
// served by it.
template <typename Stream> asio::awaitable<void> Pause(Stream& stream, std::chrono::milliseconds pause) {
    asio::steady_timer timer{stream.get_executor(), pause};
    co_await timer.async_wait(asio::use_awaitable);
}

// An HTTP/1.0 client knows no interim answers, so it gets none.
template <typename Stream>
asio::awaitable<void> SendInterims(Stream& stream, const std::vector<unsigned>& statuses, unsigned version) {
    if (version < 11) {
        co_return;
    }
    for (const unsigned status : statuses) {
        // The number is cast to http::status as it is, since Beast has no name for every interim
        // code.
        http::response<http::empty_body> interim{static_cast<http::status>(status), 11};
        interim.reason(InterimReason(status));
        // Only 103 carries a Link header, as an early hint needs one.
        if (status == 103) {
            interim.set(http::field::link, "</style.css>; rel=preload; as=style");
        }
        co_await http::async_write(stream, interim, asio::use_awaitable);
    }
}

// Writes at most 256 bytes at a time and pauses after every piece, the last included: 600 bytes go
// out as 256, 256 and 88 bytes with three pauses.
template <typename Stream>
asio::awaitable<void> WriteInPieces(Stream& stream, const std::string& bytes,
                                    std::chrono::milliseconds pause) {
    constexpr std::size_t piece = 256;
    for (std::size_t offset = 0; offset < bytes.size(); offset += piece) {
        const std::size_t length = std::min(piece, bytes.size() - offset);
        co_await asio::async_write(stream, asio::buffer(bytes.data() + offset, length), asio::use_awaitable);
        co_await Pause(stream, pause);
    }
}

// Writes the run's interim answers, then one final answer with the faults drawn for it; false when the
// connection must end afterwards.
template <typename Stream>
asio::awaitable<bool> SendAnswer(Stream& stream, TResponse response, const TFaultPlan& plan,
                                 const TConnectionSettings& settings) {
    // The idle timer is armed again before the final write, so the time spent on interims and
    // latency does not shorten it.
    beast::get_lowest_layer(stream).expires_after(IdleTimeout);
    co_await SendInterims(stream, settings.InterimStatuses, response.version());
    if (plan.Latency.count() > 0) {
        co_await Pause(stream, plan.Latency);
    }
    ApplyContentFaults(response, plan);
    const std::string bytes = Serialize(response);
    beast::get_lowest_layer(stream).expires_after(IdleTimeout);
    // The client gets half a message and the connection must end, so the result is false whatever
    // keep-alive says.
    if (plan.Drop) {
        co_await asio::async_write(stream, asio::buffer(bytes.data(), bytes.size() / 2), asio::use_awaitable);
        co_return false;
    }
    if (plan.SlowPause.count() > 0) {
        co_await WriteInPieces(stream, bytes, plan.SlowPause);
    } else {
        co_await asio::async_write(stream, asio::buffer(bytes), asio::use_awaitable);
    }
    // keep_alive is read after the faults are applied, from the answer that was actually sent.
    co_return response.keep_alive();
}

} // namespace detail

} // namespace boxsim
