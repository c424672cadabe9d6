/*
 * Implements the stream base's generic helpers and the in-memory stream. ReadBuffer and CopyFrom
 * use only the virtual Read and Write, so they work for any stream. TMemoryStream keeps its bytes
 * and a position that may lie past the end, and each of its seeks goes through SeekTarget's range
 * check. The free functions at the end copy whole streams and byte buffers in and out.
 */
#include "host/core/Stream.hpp"

#include "host/core/Exception.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace host {

TStream::~TStream() = default;

void TStream::SetSize(std::int64_t) {
    throw Exception("This stream cannot change its size");
}

// Loops because Read may return fewer bytes than asked; only a zero return counts as the end, and
// bytes read before it stay in the buffer.
void TStream::ReadBuffer(void* buffer, std::size_t count) {
    auto* target = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const std::size_t got = Read(target + done, count - done);
        if (got == 0) {
            throw Exception("Stream read error: " + std::to_string(count) + " bytes expected, " +
                            std::to_string(done) + " available");
        }
        done += got;
    }
}

std::int64_t TStream::CopyFrom(TStream& source, std::size_t bufferSize) {
    // A buffer no larger than what is left: callers ask for large buffers, and filling one costs as much as
    // copying that many bytes, for every small stream. A source that grows meanwhile still goes over whole.
    const std::int64_t left = source.Size() - source.Position();
    const std::size_t needed = left > 0 ? static_cast<std::size_t>(left) : 1;
    // With 100 bytes left and a 64 KiB request the buffer is 100 bytes; with nothing left it is
    // still one byte, so Read has room to report the end.
    TBytes buffer(std::clamp<std::size_t>(needed, 1, std::max<std::size_t>(bufferSize, 1)));
    std::int64_t copied = 0;
    for (;;) {
        const std::size_t got = source.Read(buffer.data(), buffer.size());
        if (got == 0) {
            return copied;
        }
        Write(buffer.data(), got);
        copied += static_cast<std::int64_t>(got);
    }
}

std::int64_t SeekTarget(std::int64_t offset, TSeekOrigin origin, std::int64_t position, std::int64_t size) {
    std::int64_t base = 0;
    switch (origin) {
    case TSeekOrigin::Beginning:
        base = 0;
        break;
    case TSeekOrigin::Current:
        base = position;
        break;
    case TSeekOrigin::End:
        base = size;
        break;
    }
    // base is never negative, so base + offset cannot overflow for a negative offset, whereas -offset can.
    if ((offset < 0 && base + offset < 0) ||
        (offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset)) {
        // An offset of -5 from End in a 3-byte stream raises here, while an offset of 10 from
        // Beginning returns 10, past the end.
        throw Exception("Stream seek out of range");
    }
    return base + offset;
}

TMemoryStream::~TMemoryStream() = default;

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
    // A position past the end, which Seek allows, reads as the end.
    if (FPosition >= FBytes.size()) {
        return 0;
    }
    const std::size_t available = std::min(count, FBytes.size() - FPosition);
    std::memcpy(buffer, FBytes.data() + FPosition, available);
    FPosition += available;
    return available;
}

void TMemoryStream::Write(const void* buffer, std::size_t count) {
    if (count == 0) {
        return;
    }
    // Writing past the end grows the buffer and zero-fills any gap: writing 2 bytes at position 10
    // of a 4-byte stream gives 12 bytes, with bytes 4 to 9 zero.
    if (FPosition + count > FBytes.size()) {
        FBytes.resize(FPosition + count);
    }
    std::memcpy(FBytes.data() + FPosition, buffer, count);
    FPosition += count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    FPosition =
        static_cast<std::size_t>(SeekTarget(offset, origin, static_cast<std::int64_t>(FPosition), Size()));
    return static_cast<std::int64_t>(FPosition);
}

void TMemoryStream::SetSize(std::int64_t size) {
    if (size < 0) {
        throw Exception("Stream size cannot be negative");
    }
    FBytes.resize(static_cast<std::size_t>(size));
    // Pulls the position back to the new end when the stream is cut below it.
    FPosition = std::min(FPosition, FBytes.size());
}

void TMemoryStream::Clear() {
    FBytes.clear();
    FPosition = 0;
}

TBytes StreamToRawByteString(TStream& stream) {
    // Rewinds first, so the result holds the whole content and the source is left at its end.
    stream.SetPosition(0);
    TMemoryStream copy;
    copy.CopyFrom(stream, 64 * 1024);
    return copy.Bytes();
}

void BinaryToStream(const TBytes& bytes, TStream& stream) {
    stream.WriteBytes(bytes);
}

void BinaryDataToStream(const TBytes& bytes, TMemoryStream& stream) {
    // Clearing before writing means bytes from earlier content never survive past the new data.
    stream.Clear();
    stream.WriteBytes(bytes);
    stream.SetPosition(0);
}

} // namespace host
