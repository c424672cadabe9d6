#pragma once

#include <boost/beast/http.hpp>
#include <optional>

namespace boxsim {

namespace http = boost::beast::http;

using TRequest = http::request<http::string_body>;
// A request whose body has not been read yet; the message type is kept so that keep-alive can be judged.
using TRequestHead = TRequest;
using TResponse = http::response<http::string_body>;

// One side of the simulator (the Box port or the control port) as the connection code sees it: the head of a
// request is judged before its body is read, so a refusal never waits for an upload.
class THandler {
public:
    virtual ~THandler() = default;
    // A final answer when the head alone decides the request, nothing when the body is wanted.
    virtual std::optional<TResponse> CheckHead(const TRequestHead& head, bool verifiedPeer) = 0;
    virtual TResponse Handle(TRequest&& request) = 0;
};

} // namespace boxsim
