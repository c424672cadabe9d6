#pragma once

#include "host/core/Stream.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <boost/system/error_code.hpp>
#include <utility>
#include <vector>

namespace host {

// A request body that Beast's serializer reads from a host stream, from its start, a piece at a time: an
// upload is never held in memory whole, and its size need not be known to the body (the client sets
// Content-Length itself). A null stream is no body.
struct TStreamBody {
    using value_type = TStream*;

    class writer {
    public:
        using const_buffers_type = boost::asio::const_buffer;

        template <bool isRequest, class Fields>
        writer(const boost::beast::http::header<isRequest, Fields>&, const value_type& body) : FBody(body) {}

        void init(boost::system::error_code& error) {
            error = {};
            if (FBody != nullptr) {
                FBody->SetPosition(0);
            }
        }

        // The next piece; none at the end. Whether more follows is known only once a read finds nothing.
        boost::optional<std::pair<const_buffers_type, bool>> get(boost::system::error_code& error) {
            error = {};
            if (FBody == nullptr) {
                return boost::none;
            }
            FPiece.resize(PieceSize);
            const std::size_t got = FBody->Read(FPiece.data(), FPiece.size());
            if (got == 0) {
                return boost::none;
            }
            return std::make_pair(const_buffers_type(FPiece.data(), got), true);
        }

    private:
        static constexpr std::size_t PieceSize = 64 * 1024;

        // Read only from init on: the message may get its body after the writer is made.
        const value_type& FBody;
        std::vector<char> FPiece;
    };
};

} // namespace host
