/*
 * Answer builders; the "To" forms take the version and keep-alive from the request head, so an
 * answer matches the client's HTTP version and connection.
 */
#pragma once

#include "boxsim/HttpTypes.hpp"

#include <boost/json.hpp>
#include <string>

namespace boxsim {

TResponse JsonAnswer(http::status status, const boost::json::value& body, unsigned version, bool keepAlive);

// The Box's error body: {"errors":[{"internalMessage":...,"userMessage":...}]}.
TResponse ErrorAnswer(http::status status, const std::string& internalMessage, const std::string& userMessage,
                      unsigned version, bool keepAlive);

// A HTTP/1.0 request without keep-alive gets a 1.0 answer that closes the connection.
template <typename Head>
TResponse ErrorAnswerTo(const Head& head, http::status status, const std::string& internalMessage,
                        const std::string& userMessage) {
    return ErrorAnswer(status, internalMessage, userMessage, head.version(), head.keep_alive());
}

template <typename Head>
TResponse JsonAnswerTo(const Head& head, http::status status, const boost::json::value& body) {
    return JsonAnswer(status, body, head.version(), head.keep_alive());
}

} // namespace boxsim
