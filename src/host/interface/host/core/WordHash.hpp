#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// A short hash over 64-bit words, one multiplication a word: for tables that compare their keys whole anyway
// (statement texts, statement shapes), where hashing a key must cost little beside the look-up it serves.
class TWordHash {
public:
    explicit TWordHash(std::uint64_t seed) : FHash(seed) {}

    void Add(std::uint64_t word) { FHash = (FHash ^ word) * 0x9E3779B97F4A7C15ULL; }
    std::size_t Value() const { return static_cast<std::size_t>(FHash ^ (FHash >> 29)); }

private:
    std::uint64_t FHash;
};

} // namespace host
