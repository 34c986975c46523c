// The block walk of program memories and bank chunks, fed hostile chunks.
// Every chunk sits in an exactly sized heap block and the reader touches
// every byte it is handed, so a read past the chunk shows under AddressSanitizer.
#include "framework/ChunkWalk.h"
#include "framework/ChunkId.h"
#include "framework/ParaSet.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace chunk_walk_test {

using Words = std::vector<int32_t>;

// Copy of one block header as the reader was handed it, kept after the walk so tests can check id,
// order, size and the scrambled flag.
struct Seen {
    int32_t id;
    int32_t order;
    int32_t size;
    bool scrambled;
};

struct Walked {
    std::vector<Seen> blocks;
    ChunkWalkEnd_t end;
};

// Copies sizeBytes bytes (by default all words, four bytes each) into a heap block of exactly that
// size. The reader checks that each block lies inside the block, sums every byte of it, records
// its header and returns false once stopAfter blocks are recorded. With stopAfter 2, the second
// block brings the count to 2, 2 < 2 is false, and the walk stops.
Walked walk(const Words& words, int sizeBytes = -1, int stopAfter = -1)
{
    const int size = sizeBytes >= 0 ? sizeBytes : int(words.size() * 4);
    // A size of zero still allocates one byte; memcpy then copies nothing.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size_t(size > 0 ? size : 1)]);
    std::memcpy(exact.get(), words.data(), size_t(size));
    Walked out;
    unsigned sum = 0;
    out.end = walkChunkBlocks(exact.get(), size, [&](const ChunkBlock_t& b) {
        EXPECT_GE(b.bytes, exact.get());
        EXPECT_LE(b.bytes + b.size, exact.get() + size);
        for (int i = 0; i < b.size; ++i)
            sum += b.bytes[i];
        out.blocks.push_back({ b.id, b.order, b.size, b.scrambled });
        return stopAfter < 0 || int(out.blocks.size()) < stopAfter;
    });
    // Always true for an unsigned value; it keeps the byte sum in use.
    EXPECT_GE(sum, 0u);
    return out;
}

const int32_t A = chunkIdOf("SYG0");
const int32_t B = chunkIdOf("PROG");

TEST(ChunkWalk, WellFormedBlocksAreHandedInOrder)
{
    // Each header is id, size in bytes, order, and the size counts the header. So A spans 16 bytes
    // (four words), B spans 12 and the last A spans 20, which together make the 48 bytes given.
    const Walked w = walk({ A, 16, 0, 7, B, 12, 3, A, 20, 1, 1, 2 });
    ASSERT_EQ(w.blocks.size(), 3u);
    EXPECT_EQ(w.blocks[0].size, 16);
    EXPECT_EQ(w.blocks[1].id, B);
    EXPECT_EQ(w.blocks[1].order, 3);
    EXPECT_EQ(w.blocks[2].size, 20);
    EXPECT_EQ(w.end, ChunkWalkEnd_t::Done);
}

TEST(ChunkWalk, ScrambledHeaderIsReadLikeAPlainOne)
{
    // The size is encoded and the order is stored complemented, so ~5 reads back as 5. 16 + 12
    // bytes fill the seven words.
    const Walked w = walk({ A, ParaSetMCFACT_c::encodeInt32(16), ~5, 7, B, 12, 0 });
    ASSERT_EQ(w.blocks.size(), 2u);
    EXPECT_TRUE(w.blocks[0].scrambled);
    EXPECT_EQ(w.blocks[0].order, 5);
    EXPECT_EQ(w.blocks[0].size, 16);
    EXPECT_FALSE(w.blocks[1].scrambled);
}

TEST(ChunkWalk, ReaderEndsTheWalkAfterABlock)
{
    // A third block is present, but the reader's false after the second ends the walk.
    const Walked w = walk({ A, 12, 0, B, 12, 0, A, 12, 0 }, -1, 2);
    EXPECT_EQ(w.blocks.size(), 2u);
    EXPECT_EQ(w.end, ChunkWalkEnd_t::Stopped);
}

// Hostile chunks: one good block, then the hostile one; the good block is
// read, the walk ends at the hostile one without handing it out.
struct Hostile {
    const char* what;
    Words tail;
    int cutBytes; // bytes taken off the end of the chunk
    ChunkWalkEnd_t end;
    size_t blocks;
};

class ChunkWalkHostile : public testing::TestWithParam<Hostile> { };

TEST_P(ChunkWalkHostile, EndsTheWalkInsideTheChunk)
{
    const Hostile& c = GetParam();
    // A sound 16-byte block comes first, so every case expects that one block to be handed out.
    Words words = { A, 16, 0, 42 };
    words.insert(words.end(), c.tail.begin(), c.tail.end());
    const Walked w = walk(words, int(words.size() * 4) - c.cutBytes);
    EXPECT_EQ(w.end, c.end) << c.what;
    EXPECT_EQ(w.blocks.size(), c.blocks) << c.what;
}

// Sizes below the 12-byte header, including negative ones, end with SizeTooSmall. Sizes past the
// bytes left end with SizeTooLarge, as does 16 with only 15 bytes left. Fewer than 12 bytes left
// for a header ends with Done. A 13-byte block leaves the next header at an offset that is not a
// multiple of four, and the walk still ends Done with three blocks.
INSTANTIATE_TEST_SUITE_P(Table, ChunkWalkHostile,
    testing::Values(Hostile { "size 0", { B, 0, 0, 1, 2 }, 0, ChunkWalkEnd_t::SizeTooSmall, 1 },
        Hostile { "size 1", { B, 1, 0, 1, 2 }, 0, ChunkWalkEnd_t::SizeTooSmall, 1 },
        Hostile { "size 11", { B, 11, 0, 1, 2 }, 0, ChunkWalkEnd_t::SizeTooSmall, 1 },
        Hostile { "negative size", { B, -12, 0, 1, 2 }, 0, ChunkWalkEnd_t::SizeTooSmall, 1 },
        Hostile { "size beyond the data", { B, 24, 0, 1, 2 }, 0, ChunkWalkEnd_t::SizeTooLarge, 1 },
        Hostile { "size INT_MAX", { B, INT_MAX, 0, 1, 2 }, 0, ChunkWalkEnd_t::SizeTooLarge, 1 },
        Hostile { "scrambled size beyond the data", { B, ParaSetMCFACT_c::encodeInt32(4096), -1, 1 }, 0,
            ChunkWalkEnd_t::SizeTooLarge, 1 },
        Hostile { "scrambled size below a header", { B, ParaSetMCFACT_c::encodeInt32(8), INT_MIN, 1 }, 0,
            ChunkWalkEnd_t::SizeTooSmall, 1 },
        Hostile { "negative order of INT_MIN", { B, 12, INT_MIN }, 0, ChunkWalkEnd_t::SizeTooLarge, 1 },
        Hostile { "truncated header", { B, 12, 0 }, 1, ChunkWalkEnd_t::Done, 1 },
        Hostile { "id only", { B }, 0, ChunkWalkEnd_t::Done, 1 },
        Hostile { "block cut by a byte", { B, 16, 0, 5 }, 1, ChunkWalkEnd_t::SizeTooLarge, 1 },
        Hostile { "size not a whole word", { B, 13, 0, 5, A, 12, 0 }, 0, ChunkWalkEnd_t::Done, 3 }));

// A null pointer, or a size of zero, a negative size or one below a single header, ends with Done
// before the reader is ever called.
TEST(ChunkWalk, NothingToWalk)
{
    int called = 0;
    const auto count = [&](const ChunkBlock_t&) { return ++called > 0; };
    EXPECT_EQ(walkChunkBlocks(nullptr, 100, count), ChunkWalkEnd_t::Done);
    const int32_t words[3] = { A, 12, 0 };
    EXPECT_EQ(walkChunkBlocks(words, 0, count), ChunkWalkEnd_t::Done);
    EXPECT_EQ(walkChunkBlocks(words, -12, count), ChunkWalkEnd_t::Done);
    EXPECT_EQ(walkChunkBlocks(words, 11, count), ChunkWalkEnd_t::Done);
    EXPECT_EQ(called, 0);
}

} // namespace chunk_walk_test
