#pragma once

#include "host/core/Stream.hpp"
#include "host/net/detail/Connection.hpp"
#include "host/net/detail/StreamBody.hpp"

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/serializer.hpp>
#include <chrono>
#include <cstdint>

namespace host {

// What a request's head carries.
struct TRequestHead {
    // The request line (method, target with path and query, version) and the header fields as they go on the
    // wire, Host first, then the request's own in sending order, already checked for characters that would
    // break a line.
    boost::beast::http::request_header<> Header;
    // Asks the server to accept or refuse the head before the body comes ("Expect: 100-continue", the last
    // field).
    bool ExpectContinue = false;
    // Tells the server that the connection serves only this request ("Connection: close").
    bool CloseAfter = false;
};

// One request written by Beast's serializer: the head first, in one write so that it arrives whole before the
// client waits for the server's word on it, then the body when asked for. Neither copyable nor movable: the
// serializer refers to the message.
class TRequestWriter {
public:
    TRequestWriter(const TRequestHead& head, TStream* body);
    TRequestWriter(const TRequestWriter&) = delete;
    TRequestWriter& operator=(const TRequestWriter&) = delete;

    void WriteHead(TConnection& connection, std::chrono::milliseconds idle);
    bool HasBody() const noexcept { return FMessage.body() != nullptr; }
    // Writes the body, read from the start of its stream; nothing when there is none. After WriteHead.
    void WriteBody(TConnection& connection, std::chrono::milliseconds idle);
    // How many bytes of the body went to the connection so far.
    std::uint64_t BodyBytesWritten() const noexcept { return FBodyBytes; }

private:
    void WriteNextPiece(TConnection& connection, std::chrono::milliseconds idle);

    boost::beast::http::request<TStreamBody> FMessage;
    boost::beast::http::request_serializer<TStreamBody> FSerializer;
    std::uint64_t FBodyBytes = 0;
};

} // namespace host
