/*
 * Tests TIdMultiPartFormDataStream, which collects fields and owned streams as parts and is then
 * read as one read-only, seekable stream holding a multipart/form-data body. The file's own parser
 * splits that output at the delimiter lines, apart from the writer, so the checks are on the bytes
 * a server would see. The tests cover each part's headers and exact content, Size, Position and
 * Seek against the bytes produced, rereading after a rewind, a fresh boundary kept out of the
 * content, and refusal of header injection with the form left unchanged. The last test covers a
 * source that holds fewer bytes than the form announced.
 */
#include "host/net/MultiPartFormData.hpp"

#include "host/core/Exception.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace host {
namespace {

struct TParsedPart {
    // The header lines are kept in order and without their CRLF; Content holds the part's raw
    // bytes.
    std::vector<std::string> Headers;
    std::string Content;
};

// Deliberately independent of the writer: splits the body at the delimiter lines of RFC 2046.
TParsedPart ParsePart(const std::string& text) {
    TParsedPart part;
    // The first blank line ends the headers; what follows it, up to the delimiter, is the content.
    const std::size_t headerEnd = text.find("\r\n\r\n");
    if (headerEnd == std::string::npos) {
        ADD_FAILURE() << "part without an empty line after its headers";
        return part;
    }
    // The bound headerEnd + 2 lets the CRLF at headerEnd end the last header line, and stops
    // before the blank line. For "A\r\nB\r\n\r\nx", headerEnd is 4, the loop takes "A" and "B",
    // and Content is "x".
    for (std::size_t start = 0; start < headerEnd + 2;) {
        const std::size_t end = text.find("\r\n", start);
        part.Headers.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    part.Content = text.substr(headerEnd + 4);
    return part;
}

std::vector<TParsedPart> ParseMultipart(const std::string& body, const std::string& boundary) {
    const std::string delimiter = "--" + boundary;
    std::vector<TParsedPart> parts;
    // No preamble is accepted: the body must open with "--" and the boundary.
    if (body.compare(0, delimiter.size(), delimiter) != 0) {
        ADD_FAILURE() << "body does not start with the delimiter";
        return parts;
    }
    std::size_t position = delimiter.size();
    // The close delimiter "--" followed by CRLF ends the loop. Any other delimiter must be
    // followed by CRLF and a part.
    while (body.compare(position, 4, "--\r\n") != 0) {
        if (body.compare(position, 2, "\r\n") != 0) {
            ADD_FAILURE() << "delimiter not followed by CRLF at " << position;
            return parts;
        }
        // The CRLF before each later delimiter belongs to the delimiter and not to the part, so it
        // is cut from the content before ParsePart sees it.
        const std::size_t next = body.find("\r\n" + delimiter, position + 2);
        if (next == std::string::npos) {
            ADD_FAILURE() << "no closing delimiter";
            return parts;
        }
        parts.push_back(ParsePart(body.substr(position + 2, next - position - 2)));
        position = next + 2 + delimiter.size();
    }
    // Nothing may follow the close delimiter, so no epilogue is accepted either.
    EXPECT_EQ(position + 4, body.size()) << "bytes after the closing delimiter";
    return parts;
}

std::string ReadAll(TStream& stream, std::size_t chunkSize) {
    std::string bytes;
    std::string chunk(chunkSize, '\0');
    // Reads until Read returns 0. The tests pass different chunk sizes so that reads end in the
    // middle of headers, content and delimiters.
    while (const std::size_t got = stream.Read(chunk.data(), chunk.size())) {
        bytes.append(chunk.data(), got);
    }
    return bytes;
}

std::string AllByteValues() {
    // Every byte value from 0 to 255, with NUL, CR and LF included, so any rewriting of line ends
    // or stop at a NUL changes the content.
    std::string bytes;
    for (int value = 0; value < 256; ++value) {
        bytes += static_cast<char>(value);
    }
    return bytes;
}

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // Each byte depends on its offset, so bytes read from a wrong offset generally differ from
        // the expected ones.
        bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
    }
    return bytes;
}

std::unique_ptr<TStream> StreamOf(const std::string& bytes) {
    // AddFormStream takes the stream as a unique_ptr, so the form becomes its owner.
    return std::make_unique<TMemoryStream>(BytesOf(bytes));
}

// Every part is expected to end its header lines with this one.
const std::string Binary = "Content-Transfer-Encoding: binary";

TEST(MultiPartFormData, EachPartCarriesItsHeadersAndExactBytes) {
    // The CRLF, the lone LF and the UTF-8 bytes in the invoice must reach the part unchanged.
    const std::string invoice = "<?xml version=\"1.0\"?>\r\n<invoice>\xC3\xBC</invoice>\n";
    TIdMultiPartFormDataStream form;
    // An empty content type leaves out the Content-Type line, and an empty filename leaves out the
    // filename parameter. The expected headers below follow the order Disposition, Type,
    // Transfer-Encoding.
    form.AddFormField("plain", "just text", "", "");
    form.AddFormField("elauncher", invoice, "application/xml", "invoice.xml");
    form.AddFormStream("bytes", StreamOf(AllByteValues()), "application/octet-stream", "all.bin");
    form.AddFormField("empty", "", "text/plain", "");
    form.AddFormStream("emptyStream", StreamOf(""), "", "none.bin");

    const struct {
        std::vector<std::string> Headers;
        std::string Content;
    } expected[] = {
        {{"Content-Disposition: form-data; name=\"plain\"", Binary}, "just text"},
        {{"Content-Disposition: form-data; name=\"elauncher\"; filename=\"invoice.xml\"",
          "Content-Type: application/xml", Binary},
         invoice},
        {{"Content-Disposition: form-data; name=\"bytes\"; filename=\"all.bin\"",
          "Content-Type: application/octet-stream", Binary},
         AllByteValues()},
        {{"Content-Disposition: form-data; name=\"empty\"", "Content-Type: text/plain", Binary}, ""},
        {{"Content-Disposition: form-data; name=\"emptyStream\"; filename=\"none.bin\"", Binary}, ""},
    };
    const std::vector<TParsedPart> parts = ParseMultipart(ReadAll(form, 4096), form.Boundary());
    ASSERT_EQ(parts.size(), std::size(expected));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(parts[i].Headers, expected[i].Headers);
        EXPECT_EQ(parts[i].Content, expected[i].Content);
    }
}

TEST(MultiPartFormData, FollowsTheUsualLayoutByteForByte) {
    TIdMultiPartFormDataStream form;
    form.AddFormField("a", "x", "text/plain", "");
    const std::string& b = form.Boundary();
    // Reading in 64-byte steps means the reads cross line and part edges, while the whole layout
    // must still match byte for byte.
    EXPECT_EQ(ReadAll(form, 64), "--" + b +
                                     "\r\nContent-Disposition: form-data; name=\"a\"\r\nContent-Type: "
                                     "text/plain\r\nContent-Transfer-Encoding: binary\r\n\r\nx\r\n--" +
                                     b + "--\r\n");
    // The content type must carry the same boundary the body uses.
    EXPECT_EQ(form.RequestContentType(), "multipart/form-data; boundary=" + b);
}

TEST(MultiPartFormData, LargeStreamPartReadInSmallStepsMatchesSizeAndRereadsAfterRewind) {
    const std::string large = Pattern(1024 * 1024);
    TIdMultiPartFormDataStream form;
    form.AddFormField("before", "head", "", "");
    form.AddFormStream("large", StreamOf(large), "application/pdf", "large.pdf");
    form.AddFormField("after", "tail", "", "");

    // Size is taken before anything is read and must equal the byte count the reads then produce.
    const std::int64_t announced = form.Size();
    const std::string first = ReadAll(form, 1000);
    EXPECT_EQ(static_cast<std::int64_t>(first.size()), announced);
    EXPECT_EQ(form.Position(), announced);
    EXPECT_EQ(form.Seek(0, TSeekOrigin::End), announced);

    // After a rewind to 0, rereading in 7-byte steps must give the same bytes, so the form can be
    // read more than once.
    EXPECT_EQ(form.Seek(0, TSeekOrigin::Beginning), 0);
    EXPECT_EQ(ReadAll(form, 7), first);

    const std::vector<TParsedPart> parts = ParseMultipart(first, form.Boundary());
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].Content, "head");
    // Comparing with == and a short message avoids printing two 1 MiB strings when the test fails.
    EXPECT_TRUE(parts[1].Content == large) << "large part differs";
    EXPECT_EQ(parts[2].Content, "tail");
}

TEST(MultiPartFormData, ReadsFromAnyPositionTheBytesAtThatPosition) {
    TIdMultiPartFormDataStream form;
    form.AddFormField("text", "some text", "", "");
    form.AddFormStream("data", StreamOf(Pattern(5000)), "", "");
    const std::string whole = ReadAll(form, 512);
    // The positions fall at the start, inside the first headers, inside the stream part, near the
    // end, at the end and past it. Seek returns the position it was asked for even past the end,
    // and reading there gives nothing.
    for (const std::int64_t position : {std::int64_t{0}, std::int64_t{1}, std::int64_t{60}, std::int64_t{200},
                                        std::int64_t{2500}, form.Size() - 10, form.Size(), form.Size() + 5}) {
        SCOPED_TRACE(position);
        EXPECT_EQ(form.Seek(position, TSeekOrigin::Beginning), position);
        const std::string rest = ReadAll(form, 300);
        EXPECT_EQ(rest, position < form.Size() ? whole.substr(static_cast<std::size_t>(position)) : "");
    }
    form.SetPosition(100);
    // From 100, moving back 40 gives 60; the last 3 bytes are then read in 2-byte steps.
    EXPECT_EQ(form.Seek(-40, TSeekOrigin::Current), 60);
    EXPECT_EQ(form.Seek(-3, TSeekOrigin::End), form.Size() - 3);
    EXPECT_EQ(ReadAll(form, 2), whole.substr(whole.size() - 3));
}

TEST(MultiPartFormData, IsReadOnlyAndRefusesPositionsBeforeTheStart) {
    TIdMultiPartFormDataStream form;
    form.AddFormField("a", "b", "", "");
    // Write throws on the form. Each seek below asks for position -1, from 5 - 6, from -1 itself
    // and from Size - Size - 1. Each one throws and leaves Position at 5.
    EXPECT_THROW(form.Write("x", 1), Exception);
    form.SetPosition(5);
    EXPECT_THROW(form.Seek(-6, TSeekOrigin::Current), Exception);
    EXPECT_THROW(form.Seek(-1, TSeekOrigin::Beginning), Exception);
    EXPECT_THROW(form.Seek(-form.Size() - 1, TSeekOrigin::End), Exception);
    EXPECT_EQ(form.Position(), 5);
}

TEST(MultiPartFormData, BoundaryIsFreshPerFormAndAbsentFromTheContent) {
    TIdMultiPartFormDataStream first;
    TIdMultiPartFormDataStream second;
    EXPECT_NE(first.Boundary(), second.Boundary());
    // Each form gets a boundary of its own, between 40 and 70 characters long. RFC 2046 allows at
    // most 70.
    EXPECT_GE(first.Boundary().size(), 40u);
    EXPECT_LE(first.Boundary().size(), 70u);

    const std::string taken = first.Boundary();
    // The content holds the current delimiter, so the form must choose a new boundary. Parsing
    // with that boundary still gives one part with the text untouched.
    first.AddFormField("quoted", "text that quotes --" + taken + " on purpose", "", "");
    EXPECT_NE(first.Boundary(), taken);
    const std::vector<TParsedPart> parts = ParseMultipart(ReadAll(first, 100), first.Boundary());
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].Content, "text that quotes --" + taken + " on purpose");
}

TEST(MultiPartFormData, RefusesHeaderInjectionAndKeepsTheFormAsItWas) {
    const struct {
        std::string FieldName;
        std::string ContentType;
        std::string FileName;
    } cases[] = {
        {"", "", ""},
        {"a\r\nX-Injected: 1", "", ""},
        {"a\nb", "", ""},
        {"a\"; filename=\"evil", "", ""},
        {"a", "text/plain\r\nX-Injected: 1", ""},
        {"a", "text/plain; charset=\"utf-8\"", ""},
        {"a", "", "evil\r.txt"},
        {"a", "", "evil\n.txt"},
        {"a", "", "evil\".txt"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.FieldName + "|" + entry.ContentType + "|" + entry.FileName);
        TIdMultiPartFormDataStream form;
        form.AddFormField("kept", "value", "", "");
        const std::int64_t size = form.Size();
        // Both AddFormField and AddFormStream refuse each case. The cases are an empty name, CR or
        // LF anywhere, and a quote in the name, the content type or the filename; a quote would
        // close the quoted parameter early, and even a charset parameter is refused for it.
        EXPECT_THROW(form.AddFormField(entry.FieldName, "content", entry.ContentType, entry.FileName),
                     Exception);
        EXPECT_THROW(
            form.AddFormStream(entry.FieldName, StreamOf("content"), entry.ContentType, entry.FileName),
            Exception);
        // After both refusals, the size is what it was and the body still holds only the kept
        // part.
        EXPECT_EQ(form.Size(), size);
        EXPECT_EQ(ParseMultipart(ReadAll(form, 50), form.Boundary()).size(), 1u);
    }
}

TEST(MultiPartFormData, RefusesAMissingStream) {
    TIdMultiPartFormDataStream form;
    // A null stream is refused when it is added, not later when the form is read.
    EXPECT_THROW(form.AddFormStream("a", nullptr, "", ""), Exception);
}

TEST(MultiPartFormData, SourceShorterThanAnnouncedRaisesInsteadOfEndingEarly) {
    auto source = std::make_unique<TMemoryStream>(BytesOf(Pattern(100)));
    // This reference, taken before the move, lets the test empty the source after the form took
    // it. The form then has fewer bytes than it announced, and reading must throw instead of
    // returning a short body.
    TMemoryStream& shrinking = *source;
    TIdMultiPartFormDataStream form;
    form.AddFormStream("data", std::move(source), "", "");
    shrinking.Clear();
    EXPECT_THROW(ReadAll(form, 4096), Exception);
}

} // namespace
} // namespace host
