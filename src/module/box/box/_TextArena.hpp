#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace medidata {

// Texts kept side by side in large blocks for as long as the arena lives: tens of thousands of short texts
// without an allocation and its bookkeeping each. What is stored is never moved or freed before the arena.
class TTextArena {
public:
    // Room for `size` bytes, to be written at once.
    char* Allocate(std::size_t size);

private:
    static constexpr std::size_t BlockSize = 64 * 1024;

    std::vector<std::unique_ptr<char[]>> FBlocks;
    char* FFree = nullptr;
    std::size_t FFreeSize = 0;
};

} // namespace medidata
