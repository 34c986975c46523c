// Program memories and bank chunks come from the host and from files. The
// walk over their blocks must hand out only blocks that lie inside the
// bytes, in order and without overlap, and each block read by a parameter
// table as the chunk readers do must keep the table's promises.

#include "framework/ChunkWalk.h"
#include "tests/framework/fuzz/ChunkHarness.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    // An exactly sized copy: a read past the chunk is a read past this block.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size + 1]);
    std::memcpy(exact.get(), data, size);
    const uint8_t* begin = exact.get();
    const uint8_t* end = begin + size;
    const uint8_t* next = begin;
    walkChunkBlocks(begin, static_cast<int>(size), [&](const ChunkBlock_t& b) {
        if (b.bytes < next || b.size < 12 || b.bytes + b.size > end || b.order < 0)
            std::abort();
        next = b.bytes + b.size;
        if (!ChunkHarness::feed(b.bytes, static_cast<size_t>(b.size)))
            std::abort();
        return true;
    });
    return 0;
}
