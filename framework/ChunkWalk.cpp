/*
 * Walks chunk blocks header by header, decoding scrambled headers and checking each size against
 * the bytes left before handing the block to the reader.
 */
#include "framework/ChunkWalk.h"

#include "framework/ParaSet.h"

#include <cstring>

ChunkWalkEnd_t walkChunkBlocks(
    const void* data, int size, const std::function<bool(const ChunkBlock_t&)>& visit)
{
    if (data == nullptr || size < ParaSet_c::HeaderBytes)
        return ChunkWalkEnd_t::Done;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    int64_t at = 0;
    for (;;) {
        const int64_t left = int64_t(size) - at;
        if (left < ParaSet_c::HeaderBytes)
            return ChunkWalkEnd_t::Done;
        int32_t words[3];
        std::memcpy(words, bytes + at, sizeof words);
        ChunkBlock_t block;
        block.id = words[0];
        block.size = words[1];
        block.order = words[2];
        // Order and size are decoded before the size checks, so both limits apply to the decoded
        // size.
        if (block.order < 0) {
            block.scrambled = true;
            block.order = ~block.order;
            block.size = ParaSetMCFACT_c::decodeInt32(block.size);
        }
        if (block.size < ParaSet_c::HeaderBytes)
            return ChunkWalkEnd_t::SizeTooSmall;
        if (int64_t(block.size) > left)
            return ChunkWalkEnd_t::SizeTooLarge;
        block.bytes = bytes + at;
        if (!visit(block))
            return ChunkWalkEnd_t::Stopped;
        // Rounds up to a multiple of four, so a size of 13 advances 16 bytes; sizes are at least
        // 12, so the walk always moves forward.
        at += (int64_t(block.size) + 3) & ~int64_t(3);
    }
}
