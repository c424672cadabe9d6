#pragma once

#include "Answers.hpp"
#include "Faults.hpp"
#include "HttpTypes.hpp"

#include <algorithm>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <chrono>
#include <cstddef>
#include <sstream>

namespace boxsim {

namespace asio = boost::asio;
namespace beast = boost::beast;

struct TConnectionSettings {
    std::size_t MaxBodyBytes = 0;
    bool RejectExpect = false;
    TFaults* Faults = nullptr; // null: answers go out untouched
};

inline constexpr std::chrono::seconds IdleTimeout{60};

namespace detail {

inline std::string Serialize(const TResponse& response) {
    std::ostringstream bytes;
    bytes << response;
    return std::move(bytes).str();
}

inline void ApplyContentFaults(TResponse& response, const TFaultPlan& plan) {
    if (plan.ServerError) {
        response =
            ErrorAnswer(http::status::internal_server_error, "simulated server fault",
                        "The service is temporarily unavailable.", response.version(), response.keep_alive());
    } else if (plan.MalformedJson && response[http::field::content_type] == "application/json") {
        response.body().resize(response.body().size() / 2);
        response.prepare_payload();
    }
}

template <typename Stream> asio::awaitable<void> Pause(Stream& stream, std::chrono::milliseconds pause) {
    asio::steady_timer timer{stream.get_executor(), pause};
    co_await timer.async_wait(asio::use_awaitable);
}

// Writes one answer with the faults drawn for it; false when the connection must end afterwards.
template <typename Stream>
asio::awaitable<bool> SendAnswer(Stream& stream, TResponse response, TFaults* faults) {
    const TFaultPlan plan = faults ? faults->Draw() : TFaultPlan{};
    if (plan.Latency.count() > 0) {
        co_await Pause(stream, plan.Latency);
    }
    ApplyContentFaults(response, plan);
    const std::string bytes = Serialize(response);
    beast::get_lowest_layer(stream).expires_after(IdleTimeout);
    if (plan.Drop) {
        co_await asio::async_write(stream, asio::buffer(bytes.data(), bytes.size() / 2), asio::use_awaitable);
        co_return false;
    }
    if (plan.SlowPause.count() > 0) {
        constexpr std::size_t piece = 256;
        for (std::size_t offset = 0; offset < bytes.size(); offset += piece) {
            const std::size_t length = std::min(piece, bytes.size() - offset);
            co_await asio::async_write(stream, asio::buffer(bytes.data() + offset, length),
                                       asio::use_awaitable);
            co_await Pause(stream, plan.SlowPause);
        }
    } else {
        co_await asio::async_write(stream, asio::buffer(bytes), asio::use_awaitable);
    }
    co_return response.keep_alive();
}

// Judges what the connection itself can decide from a head: a body over the cap, an expectation we refuse.
inline std::optional<TResponse> CheckTransfer(const TRequestHead& head, boost::optional<std::uint64_t> length,
                                              const TConnectionSettings& settings, bool expectsContinue) {
    if (length && *length > settings.MaxBodyBytes) {
        return ErrorAnswerTo(head, http::status::payload_too_large, "request body over the size cap",
                             "The document is too large.");
    }
    if (expectsContinue && settings.RejectExpect) {
        return ErrorAnswerTo(head, http::status::expectation_failed, "Expect: 100-continue is not supported",
                             "Send the request again without the expectation.");
    }
    return std::nullopt;
}

} // namespace detail

// Serves one connection's requests until the peer closes it, an answer ends it, or it idles too long. The
// head of each request is judged first; only a head that passes gets "100 Continue" and has its body read, so
// a refused upload costs the client no transfer.
template <typename Stream>
asio::awaitable<void> ServeRequests(Stream& stream, THandler& handler, const TConnectionSettings& settings,
                                    bool verifiedPeer) {
    beast::flat_buffer buffer; // kept across requests: it may already hold the start of the next one
    for (;;) {
        http::request_parser<http::string_body> parser;
        // Beast would fail the head itself on a long Content-Length; the cap is judged below, with an answer.
        parser.body_limit(boost::none);
        beast::error_code error;
        beast::get_lowest_layer(stream).expires_after(IdleTimeout);
        co_await http::async_read_header(stream, buffer, parser,
                                         asio::redirect_error(asio::use_awaitable, error));
        if (error) {
            co_return;
        }
        const TRequestHead& head = parser.get();
        const bool expectsContinue = beast::iequals(head[http::field::expect], "100-continue");
        std::optional<TResponse> refusal =
            detail::CheckTransfer(head, parser.content_length(), settings, expectsContinue);
        if (!refusal) {
            refusal = handler.CheckHead(head, verifiedPeer);
        }
        if (refusal) {
            // An unread body would be taken for the next request, so the connection ends with the answer.
            refusal->keep_alive(refusal->keep_alive() && parser.is_done());
            if (!co_await detail::SendAnswer(stream, std::move(*refusal), settings.Faults)) {
                co_return;
            }
            continue;
        }
        parser.body_limit(settings.MaxBodyBytes);
        if (expectsContinue) {
            co_await http::async_write(stream, http::response<http::empty_body>{http::status::continue_, 11},
                                       asio::use_awaitable);
        }
        co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, error));
        if (error == http::error::body_limit) {
            co_await detail::SendAnswer(stream,
                                        ErrorAnswer(http::status::payload_too_large,
                                                    "request body over the size cap",
                                                    "The document is too large.", head.version(), false),
                                        settings.Faults);
            co_return;
        }
        if (error) {
            co_return;
        }
        if (!co_await detail::SendAnswer(stream, handler.Handle(parser.release()), settings.Faults)) {
            co_return;
        }
    }
}

} // namespace boxsim
