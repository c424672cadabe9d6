/*
 * Writes one request through Beast's serializer in split mode: WriteHead drives it piece by piece
 * until the head is out, then WriteBody until the whole message is out. Each piece goes to the
 * connection in one write, and only pieces after the head count toward the body bytes.
 */
#include "host/net/detail/RequestWriter.hpp"

#include "host/core/Exception.hpp"

#include <boost/beast/core/buffers_to_string.hpp>
#include <string>

namespace host {

namespace http = boost::beast::http;

namespace {

http::request<TStreamBody> MessageOf(const TRequestHead& head, TStream* body) {
    http::request<TStreamBody> message(head.Header);
    if (head.CloseAfter) {
        message.insert(http::field::connection, "close");
    }
    if (head.ExpectContinue) {
        message.insert(http::field::expect, "100-continue");
    }
    message.body() = body;
    return message;
}

} // namespace

TRequestWriter::TRequestWriter(const TRequestHead& head, TStream* body)
    : FMessage(MessageOf(head, body)), FSerializer(FMessage) {
    // Split mode makes the serializer pause after the head, so WriteHead returns before any byte
    // of the body stream is read.
    FSerializer.split(true);
}

void TRequestWriter::WriteHead(TConnection& connection, std::chrono::milliseconds idle) {
    while (!FSerializer.is_header_done()) {
        WriteNextPiece(connection, idle);
    }
}

void TRequestWriter::WriteBody(TConnection& connection, std::chrono::milliseconds idle) {
    while (!FSerializer.is_done()) {
        WriteNextPiece(connection, idle);
    }
}

// The serializer hands the head as several buffers: they are joined so that the piece leaves in one write.
void TRequestWriter::WriteNextPiece(TConnection& connection, std::chrono::milliseconds idle) {
    boost::system::error_code error;
    // Taken before the piece is made: a head piece is never counted as body bytes.
    const bool inBody = FSerializer.is_header_done();
    FSerializer.next(error, [&](boost::system::error_code&, const auto& buffers) {
        const std::string piece = boost::beast::buffers_to_string(buffers);
        connection.Write(piece, idle, inBody ? &FBodyBytes : nullptr);
        // The whole joined piece is consumed at once, since it went out in a single write.
        FSerializer.consume(piece.size());
    });
    if (error) {
        throw Exception("Cannot write the request: " + error.message());
    }
}

} // namespace host
