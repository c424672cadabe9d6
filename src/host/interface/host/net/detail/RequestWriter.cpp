#include "host/net/detail/RequestWriter.hpp"

#include "host/core/Exception.hpp"

#include <boost/beast/core/buffers_to_string.hpp>
#include <string_view>
#include <utility>

namespace host {

namespace http = boost::beast::http;

namespace {

// Name and value of a "Name: value" line.
std::pair<std::string_view, std::string_view> SplitHeaderLine(std::string_view line) {
    const std::size_t colon = line.find(':');
    std::string_view value = line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') {
        value.remove_prefix(1);
    }
    return {line.substr(0, colon), value};
}

http::request<TStreamBody> MessageOf(const TRequestHead& head, TStream* body) {
    http::request<TStreamBody> message;
    message.method_string(head.Method);
    message.target(head.Target);
    message.version(head.Version);
    message.insert(http::field::host, head.Host);
    for (const std::string& line : head.Lines) {
        const auto [name, value] = SplitHeaderLine(line);
        message.insert(name, value);
    }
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
    const bool inBody = FSerializer.is_header_done();
    FSerializer.next(error, [&](boost::system::error_code&, const auto& buffers) {
        const std::string piece = boost::beast::buffers_to_string(buffers);
        connection.Write(piece, idle, inBody ? &FBodyBytes : nullptr);
        FSerializer.consume(piece.size());
    });
    if (error) {
        throw Exception("Cannot write the request: " + error.message());
    }
}

} // namespace host
