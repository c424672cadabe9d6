/*
 * Serves a multipart/form-data body as a read-only, seekable stream without copying stream parts
 * into memory. Each addition checks the random boundary against the text parts and rebuilds a flat
 * list of pieces, each with its start offset: delimiter, part headers, content and line break per
 * part, then a closing delimiter. FSize is therefore the body's length. Read maps the position to
 * a piece by binary search and copies from text or from the part's source. RequestContentType
 * reflects the current boundary, so it should be called after the last part is added.
 */
#include "host/net/MultiPartFormData.hpp"

#include "host/core/Exception.hpp"
#include "host/util/Digest.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace host {

namespace {

constexpr std::string_view LineBreak = "\r\n";

void CheckHeaderText(std::string_view what, const std::string& text) {
    // A CR or LF would end the header line and a quote would end the quoted parameter, so all
    // three are refused.
    if (text.find_first_of("\r\n\"") != std::string::npos) {
        throw Exception("Multipart " + std::string(what) + " must not hold CR, LF or '\"'");
    }
}

std::string PartHeaders(const std::string& fieldName, const std::string& contentType,
                        const std::string& fileName) {
    if (fieldName.empty()) {
        throw Exception("Multipart field name is empty");
    }
    CheckHeaderText("field name", fieldName);
    CheckHeaderText("file name", fileName);
    CheckHeaderText("content type", contentType);
    // Example: field "doc", file "a.pdf" and type "application/pdf" yield a Content-Disposition
    // line with name and filename, a Content-Type line, the transfer-encoding line, and the empty
    // line that ends the headers.
    std::string headers = "Content-Disposition: form-data; name=\"" + fieldName + "\"";
    if (!fileName.empty()) {
        headers += "; filename=\"" + fileName + "\"";
    }
    headers += LineBreak;
    if (!contentType.empty()) {
        headers += "Content-Type: " + contentType + std::string(LineBreak);
    }
    headers += "Content-Transfer-Encoding: binary\r\n\r\n";
    return headers;
}

} // namespace

TIdMultiPartFormDataStream::TIdMultiPartFormDataStream() {
    // Laid out at once, so an empty form already reads as just the closing delimiter.
    ChooseBoundary();
    Layout();
}

TIdMultiPartFormDataStream::~TIdMultiPartFormDataStream() = default;

void TIdMultiPartFormDataStream::AddFormField(const std::string& fieldName, const std::string& content,
                                              const std::string& contentType, const std::string& fileName) {
    auto part = std::make_unique<TPart>();
    part->Headers = PartHeaders(fieldName, contentType, fileName);
    part->Text = content;
    AddPart(std::move(part));
}

void TIdMultiPartFormDataStream::AddFormStream(const std::string& fieldName, std::unique_ptr<TStream> source,
                                               const std::string& contentType, const std::string& fileName) {
    if (!source) {
        throw Exception("Multipart stream part without a stream");
    }
    auto part = std::make_unique<TPart>();
    part->Headers = PartHeaders(fieldName, contentType, fileName);
    part->Source = std::move(source);
    AddPart(std::move(part));
}

std::string TIdMultiPartFormDataStream::RequestContentType() const {
    return "multipart/form-data; boundary=" + FBoundary;
}

void TIdMultiPartFormDataStream::AddPart(std::unique_ptr<TPart> part) {
    FParts.push_back(std::move(part));
    // A new boundary is drawn until no text part contains it. Layout then rebuilds every piece
    // from the current delimiters.
    while (BoundaryOccursInContent()) {
        ChooseBoundary();
    }
    Layout();
}

void TIdMultiPartFormDataStream::ChooseBoundary() {
    // 48 hexadecimal digits after the prefix stay well inside RFC 2046's limit of 70 characters.
    FBoundary = "MediDataFormBoundary" + RandomHex(24);
    FDelimiter = "--" + FBoundary + std::string(LineBreak);
    FCloseDelimiter = "--" + FBoundary + "--" + std::string(LineBreak);
}

bool TIdMultiPartFormDataStream::BoundaryOccursInContent() const {
    return std::any_of(FParts.begin(), FParts.end(), [this](const std::unique_ptr<TPart>& part) {
        return part->Text.find(FBoundary) != std::string::npos;
    });
}

void TIdMultiPartFormDataStream::Layout() {
    FPieces.clear();
    FSize = 0;
    for (const auto& part : FParts) {
        AddPiece(FDelimiter, nullptr, 0);
        AddPiece(part->Headers, nullptr, 0);
        if (part->Source) {
            // The stream's size is taken now, and ReadPiece later reads within that many bytes.
            AddPiece({}, part->Source.get(), part->Source->Size());
        } else {
            AddPiece(part->Text, nullptr, 0);
        }
        AddPiece(LineBreak, nullptr, 0);
    }
    AddPiece(FCloseDelimiter, nullptr, 0);
}

void TIdMultiPartFormDataStream::AddPiece(std::string_view text, TStream* source, std::int64_t size) {
    TPiece piece{text, source, FSize, source ? size : static_cast<std::int64_t>(text.size())};
    // Empty pieces, such as an empty text part, are left out. Starts therefore strictly increase
    // and each position lies in exactly one piece, which PieceAt relies on.
    if (piece.Size == 0) {
        return;
    }
    FPieces.push_back(piece);
    FSize += piece.Size;
}

const TIdMultiPartFormDataStream::TPiece* TIdMultiPartFormDataStream::PieceAt(std::int64_t position) const {
    if (position >= FSize) {
        return nullptr;
    }
    // upper_bound finds the first piece starting after the position, and the piece before it holds
    // the position. With starts 0, 44 and 124, position 50 falls in the piece at 44, offset 6. For
    // positions from 0 below FSize, the first piece starts at 0, so prev stays in range.
    const auto after =
        std::upper_bound(FPieces.begin(), FPieces.end(), position,
                         [](std::int64_t value, const TPiece& piece) { return value < piece.Start; });
    return &*std::prev(after);
}

void TIdMultiPartFormDataStream::ReadPiece(const TPiece& piece, std::int64_t offset, std::uint8_t* target,
                                           std::size_t count) {
    // Text pieces copy straight from memory. Source pieces seek to the piece's own offset on every
    // read, because Seek on this stream can jump anywhere.
    if (!piece.Source) {
        std::memcpy(target, piece.Text.data() + offset, count);
        return;
    }
    // The announced size is already on its way as Content-Length: a source that shrank must not end the body
    // early without an error.
    piece.Source->Seek(offset, TSeekOrigin::Beginning);
    piece.Source->ReadBuffer(target, count);
}

std::size_t TIdMultiPartFormDataStream::Read(void* buffer, std::size_t count) {
    auto* target = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const TPiece* piece = PieceAt(FPosition);
        if (!piece) {
            break;
        }
        const std::int64_t offset = FPosition - piece->Start;
        // The chunk stops at the end of the request or of the piece, whichever comes first, and
        // the loop then moves on to the next piece.
        const std::size_t chunk = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(count - done), piece->Size - offset));
        ReadPiece(*piece, offset, target + done, chunk);
        done += chunk;
        FPosition += static_cast<std::int64_t>(chunk);
    }
    // Fewer bytes than asked for mean the end of the body was reached.
    return done;
}

void TIdMultiPartFormDataStream::Write(const void*, std::size_t) {
    throw Exception("A multipart form stream is read-only");
}

std::int64_t TIdMultiPartFormDataStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    // SeekTarget computes the new position from the origin, the current position and the total
    // size.
    FPosition = SeekTarget(offset, origin, FPosition, FSize);
    return FPosition;
}

} // namespace host
