#pragma once

#include <cstdint>
#include <functional>

// One block of a program memory or a bank chunk: three 32-bit native words
// (chunk id, size in bytes with the 12 header bytes, order), then the
// payload. A negative order word marks the scrambled header: the order is
// its complement and the size word passes through ParaSetMCFACT_c's decoder.
struct ChunkBlock_t {
    int32_t id = 0;
    int32_t order = 0;
    int32_t size = 0; // decoded; 12 <= size <= the bytes left in the chunk
    bool scrambled = false;
    const uint8_t* bytes = nullptr; // the whole block, header included: size bytes
};

// Why a walk ended.
enum class ChunkWalkEnd_t {
    Done, // fewer bytes than a header are left (none, in a well-formed chunk)
    SizeTooSmall, // a size word below 12
    SizeTooLarge, // a size word beyond the bytes left
    Stopped, // the reader asked to stop after a block
};

// Walks the blocks of size bytes of data from the start. Each block is
// handed to visit with its own bytes only; visit returns false to end the
// walk after it. The walk advances by the block's size rounded up to whole
// words, so it never loops and never reads past the data.
ChunkWalkEnd_t walkChunkBlocks(
    const void* data, int size, const std::function<bool(const ChunkBlock_t&)>& visit);
