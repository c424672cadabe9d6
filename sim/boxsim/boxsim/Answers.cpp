/*
 * Builds the Box's JSON answers: each carries the simulator's Server header, a JSON content type,
 * the given version and keep-alive, and a Content-Length set from the serialized body. ErrorAnswer
 * wraps its two messages in the "errors" array.
 */
#include "boxsim/Answers.hpp"

namespace boxsim {

TResponse JsonAnswer(http::status status, const boost::json::value& body, unsigned version, bool keepAlive) {
    TResponse response{status, version};
    response.set(http::field::server, "medidata-boxsim");
    response.set(http::field::content_type, "application/json");
    response.body() = boost::json::serialize(body);
    response.keep_alive(keepAlive);
    // Must come after the body is set, since it sets Content-Length from the body's size.
    response.prepare_payload();
    return response;
}

TResponse ErrorAnswer(http::status status, const std::string& internalMessage, const std::string& userMessage,
                      unsigned version, bool keepAlive) {
    const boost::json::object error{{"internalMessage", internalMessage}, {"userMessage", userMessage}};
    return JsonAnswer(status, boost::json::object{{"errors", boost::json::array{error}}}, version, keepAlive);
}

} // namespace boxsim
