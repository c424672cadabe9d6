/*
 * Tests the memory stream and its helpers: copying the rest of one stream into another, seeking,
 * exact-length reads, and helpers that read the whole content, overwrite in place or replace the
 * content. Each case starts from a fresh TMemoryStream at a known position and checks both the
 * returned value and where the position ends up.
 */
#include "host/core/Stream.hpp"

#include "host/core/Exception.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace host {
namespace {

TBytes Numbered(std::size_t size) {
    TBytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Each byte is its index modulo 251, so consecutive bytes differ and byte 251 is 0 again.
        bytes[i] = static_cast<std::uint8_t>(i % 251);
    }
    return bytes;
}

TEST(Stream, CopyFromCopiesTheRestOfTheSourceWhateverTheBufferSize) {
    const TBytes content = Numbered(1000);
    const TBytes rest(content.begin() + 10, content.end());
    // Buffer sizes of 0, smaller than, equal to and larger than the 990 remaining bytes must all
    // copy exactly bytes 10 to 999 and leave the source at its end.
    for (const std::size_t bufferSize : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{7},
                                         std::size_t{999}, std::size_t{1000}, std::size_t{65536}}) {
        SCOPED_TRACE(bufferSize);
        TMemoryStream source(content);
        source.SetPosition(10);
        TMemoryStream target;
        EXPECT_EQ(target.CopyFrom(source, bufferSize), 990);
        EXPECT_EQ(target.Bytes(), rest);
        EXPECT_EQ(source.Position(), 1000);
    }
}

TEST(Stream, SeekBeforeTheStartRaisesAndKeepsThePosition) {
    // For a 10-byte stream at position 4, each offset lands before 0: -1 from the start, 4 - 5
    // from the current position, 10 - 11 from the end; the minimum int64 cases check that the sum
    // cannot wrap round to a valid position.
    const struct {
        std::int64_t Offset;
        TSeekOrigin Origin;
    } cases[] = {
        {-1, TSeekOrigin::Beginning},
        {-5, TSeekOrigin::Current},
        {-11, TSeekOrigin::End},
        {std::numeric_limits<std::int64_t>::min(), TSeekOrigin::Beginning},
        {std::numeric_limits<std::int64_t>::min(), TSeekOrigin::Current},
        {std::numeric_limits<std::int64_t>::min(), TSeekOrigin::End},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::to_string(entry.Offset) + " from origin " +
                     std::to_string(static_cast<int>(entry.Origin)));
        TMemoryStream stream(Numbered(10));
        stream.SetPosition(4);
        EXPECT_THROW(stream.Seek(entry.Offset, entry.Origin), Exception);
        EXPECT_EQ(stream.Position(), 4);
    }

    TMemoryStream stream(Numbered(10));
    stream.SetPosition(4);
    // Landing exactly on 0 or on the end is allowed, and Seek returns the new position.
    EXPECT_EQ(stream.Seek(-4, TSeekOrigin::Current), 0);
    EXPECT_EQ(stream.Seek(-10, TSeekOrigin::End), 0);
    EXPECT_EQ(stream.Seek(0, TSeekOrigin::End), 10);
}

TEST(Stream, ReadBufferRaisesWhenTheStreamEndsEarly) {
    TMemoryStream stream(BytesOf("abcdef"));
    stream.SetPosition(2);
    char buffer[5];
    // From position 2 only 4 of the 6 bytes remain, one short of the 5 asked for, so ReadBuffer
    // throws instead of reading part of the buffer.
    EXPECT_THROW(stream.ReadBuffer(buffer, sizeof buffer), Exception);

    stream.SetPosition(1);
    stream.ReadBuffer(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, sizeof buffer), "bcdef");
    EXPECT_EQ(stream.Read(buffer, 1), 0u);
}

TEST(Stream, HelpersReadWholeContentReplaceItOrWriteInPlace) {
    TMemoryStream stream(BytesOf("0123456789"));
    stream.SetPosition(7);
    EXPECT_EQ(StreamToRawByteString(stream), BytesOf("0123456789"));

    stream.SetPosition(2);
    // BinaryToStream writes at the current position, overwriting bytes 2 and 3 and moving to 4,
    // while BinaryDataToStream below replaces the whole content and rewinds to 0.
    BinaryToStream(BytesOf("ab"), stream);
    EXPECT_EQ(stream.Bytes(), BytesOf("01ab456789"));
    EXPECT_EQ(stream.Position(), 4);

    BinaryDataToStream(BytesOf("xyz"), stream);
    EXPECT_EQ(stream.Bytes(), BytesOf("xyz"));
    EXPECT_EQ(stream.Position(), 0);
}

} // namespace
} // namespace host
