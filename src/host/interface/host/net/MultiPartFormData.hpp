#pragma once

#include "host/core/Api.hpp"
#include "host/core/Stream.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// A multipart/form-data request body (RFC 7578) that is read straight from its parts, so that a large file
// part is never copied into memory. Its Size() is known before the first byte is read, which lets a client
// send Content-Length instead of chunking.
//
// The boundary comes from OpenSSL's CSPRNG (192 bits). Text parts are checked and the boundary is drawn again
// while one of them contains it, so Boundary() and RequestContentType() are only final once every part is
// added. Stream parts are not scanned: reading them twice would double the cost, and the chance that random
// content holds a 192-bit random string is negligible.
//
// The form is read-only; Seek may move anywhere at or after the start. A stream part is read from its own
// start; it must keep the size it had when it was added, else a read raises. Not copyable or movable: the
// layout points into the form's own members.
class HOST_API TIdMultiPartFormDataStream : public TStream {
public:
    TIdMultiPartFormDataStream();
    ~TIdMultiPartFormDataStream() override;
    TIdMultiPartFormDataStream(const TIdMultiPartFormDataStream&) = delete;
    TIdMultiPartFormDataStream& operator=(const TIdMultiPartFormDataStream&) = delete;

    // Empty contentType or fileName leave out the Content-Type header or the filename parameter. A field
    // name, file name or content type holding CR, LF or '"' raises host::Exception, as does an empty field
    // name.
    void AddFormField(const std::string& fieldName, const std::string& content,
                      const std::string& contentType, const std::string& fileName);
    // Takes the stream over; its bytes go into the body unchanged.
    void AddFormStream(const std::string& fieldName, std::unique_ptr<TStream> source,
                       const std::string& contentType, const std::string& fileName);

    const std::string& Boundary() const noexcept { return FBoundary; }
    // The value for the request's Content-Type header.
    std::string RequestContentType() const;

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() const override { return FSize; }

private:
    struct TPart {
        std::string Headers;
        std::string Text;
        std::unique_ptr<TStream> Source;
    };
    // One run of bytes of the body: a view of text the form holds, or a whole stream part.
    struct TPiece {
        std::string_view Text;
        TStream* Source = nullptr;
        std::int64_t Start = 0;
        std::int64_t Size = 0;
    };

    void AddPart(std::unique_ptr<TPart> part);
    void ChooseBoundary();
    bool BoundaryOccursInContent() const;
    void Layout();
    void AddPiece(std::string_view text, TStream* source, std::int64_t size);
    const TPiece* PieceAt(std::int64_t position) const;
    void ReadPiece(const TPiece& piece, std::int64_t offset, std::uint8_t* target, std::size_t count);

    std::vector<std::unique_ptr<TPart>> FParts;
    std::string FBoundary;
    std::string FDelimiter;
    std::string FCloseDelimiter;
    std::vector<TPiece> FPieces;
    std::int64_t FSize = 0;
    std::int64_t FPosition = 0;
};

} // namespace host
