#include "box/_TextArena.hpp"

namespace medidata {

char* TTextArena::Allocate(std::size_t size) {
    if (size > FFreeSize) {
        // A large text gets a block of its own, so that the rest of the current block is not wasted.
        if (size > BlockSize / 4) {
            return FBlocks.emplace_back(std::make_unique_for_overwrite<char[]>(size)).get();
        }
        FFree = FBlocks.emplace_back(std::make_unique_for_overwrite<char[]>(BlockSize)).get();
        FFreeSize = BlockSize;
    }
    char* room = FFree;
    FFree += size;
    FFreeSize -= size;
    return room;
}

} // namespace medidata
