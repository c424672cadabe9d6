#pragma once

#include "host/core/Api.hpp"
#include "host/core/Bytes.hpp"

#include <cstddef>
#include <cstdint>

namespace host {

enum class TSeekOrigin { Beginning, Current, End };

// The position a seek lands on from `position` in a stream of `size` bytes; raises host::Exception for a
// position before the start or beyond what 64 bits hold.
HOST_API std::int64_t SeekTarget(std::int64_t offset, TSeekOrigin origin, std::int64_t position,
                                 std::int64_t size);

// A positioned sequence of bytes, read and written from the current position.
class HOST_API TStream {
public:
    virtual ~TStream();

    // Reads up to `count` bytes; returns how many were read (0 at the end).
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    // Writes all `count` bytes or raises.
    virtual void Write(const void* buffer, std::size_t count) = 0;
    // Moves the position and returns the new one; a position before the start raises.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    virtual std::int64_t Size() const = 0;
    // Cuts the stream (or lengthens it with zero bytes) to `size`; the position stays within it. Raises
    // host::Exception for a stream that cannot change its size.
    virtual void SetSize(std::int64_t size);

    std::int64_t Position() { return Seek(0, TSeekOrigin::Current); }
    void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::Beginning); }

    // Reads exactly `count` bytes or raises host::Exception.
    void ReadBuffer(void* buffer, std::size_t count);
    void WriteBytes(const TBytes& bytes) { Write(bytes.data(), bytes.size()); }

    // Copies the rest of `source` (from its current position) to this stream, `bufferSize` bytes at a time.
    // Returns the number of bytes copied.
    std::int64_t CopyFrom(TStream& source, std::size_t bufferSize);
};

// A stream over bytes in memory.
class HOST_API TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(TBytes bytes) : FBytes(std::move(bytes)) {}
    ~TMemoryStream() override;

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() const override { return static_cast<std::int64_t>(FBytes.size()); }
    void SetSize(std::int64_t size) override;

    const TBytes& Bytes() const noexcept { return FBytes; }
    void Clear();

private:
    TBytes FBytes;
    std::size_t FPosition = 0;
};

// The whole content of a stream, from its start, as bytes.
HOST_API TBytes StreamToRawByteString(TStream& stream);
// Writes the bytes at the stream's current position.
HOST_API void BinaryToStream(const TBytes& bytes, TStream& stream);
// Replaces the stream's content with the bytes and rewinds it.
HOST_API void BinaryDataToStream(const TBytes& bytes, TMemoryStream& stream);

} // namespace host
