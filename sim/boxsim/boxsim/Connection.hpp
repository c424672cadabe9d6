#pragma once

#include "boxsim/AnswerSending.hpp"

#include <boost/asio/redirect_error.hpp>
#include <cstdint>

namespace boxsim {

namespace detail {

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

// Reads the body of a head that passed, lets the handler carry the request out and answers; false when the
// connection must end afterwards.
template <typename Stream>
asio::awaitable<bool> CarryOut(Stream& stream, beast::flat_buffer& buffer,
                               http::request_parser<http::string_body>& parser, THandler& handler,
                               const TConnectionSettings& settings, bool expectsContinue) {
    parser.body_limit(settings.MaxBodyBytes);
    if (expectsContinue) {
        co_await http::async_write(stream, http::response<http::empty_body>{http::status::continue_, 11},
                                   asio::use_awaitable);
    }
    beast::error_code error;
    co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, error));
    if (error == http::error::body_limit) {
        co_await SendAnswer(stream,
                            ErrorAnswer(http::status::payload_too_large, "request body over the size cap",
                                        "The document is too large.", parser.get().version(), false),
                            DrawFaults(settings), settings);
        co_return false;
    }
    if (error) {
        co_return false;
    }
    const TFaultPlan plan = DrawFaults(settings);
    TResponse answer = handler.Handle(parser.release());
    if (plan.DropAfterBody) {
        // Carried out, yet the client never learns it: the connection closes without a byte of answer.
        co_return false;
    }
    co_return co_await SendAnswer(stream, std::move(answer), plan, settings);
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
        // A server that ignores the expectation, as some old ones do, sends no "100 Continue" and just waits
        // for the body the client sends once it tires of waiting.
        const bool expectsContinue =
            !settings.IgnoreExpect && beast::iequals(head[http::field::expect], "100-continue");
        std::optional<TResponse> refusal =
            detail::CheckTransfer(head, parser.content_length(), settings, expectsContinue);
        if (!refusal) {
            refusal = handler.CheckHead(head, verifiedPeer);
        }
        bool keepGoing = false;
        if (refusal) {
            // An unread body would be taken for the next request, so the connection ends with the answer.
            refusal->keep_alive(refusal->keep_alive() && parser.is_done());
            keepGoing = co_await detail::SendAnswer(stream, std::move(*refusal), detail::DrawFaults(settings),
                                                    settings);
        } else {
            keepGoing = co_await detail::CarryOut(stream, buffer, parser, handler, settings, expectsContinue);
        }
        if (!keepGoing) {
            co_return;
        }
    }
}

} // namespace boxsim
