/*
 * Pins the edge behaviour of small helpers: flag words and a 128-bit set, bounded word reads and
 * copies on a sized memory block, and divisions that replace a zero divisor with a fixed large
 * quotient. Each test checks what out-of-range input is ignored, zeroed or left untouched, and
 * what is returned.
 */
#include "foundation/BlockSize.h"
#include "foundation/Flags.h"
#include "foundation/MemC.h"
#include "foundation/SafeDivision.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(Flags, ClearAlsoDropsTheHighHalf)
{
    Flags_c flags;
    EXPECT_FALSE(flags.isSet(0xFFFF));
    flags.setWord(0x00010003);
    // Clearing bit 1 alone would leave 0x00010002; the result 2 shows that the high half
    // 0x00010000 goes as well.
    flags.clear(1);
    EXPECT_EQ(flags.getWord(), 2u);
    flags.set(0x14);
    // isSet is true when any bit of the mask is set: 0x14 and 0x11 share 0x10, while 0x01 shares
    // none.
    EXPECT_TRUE(flags.isSet(0x10));
    EXPECT_TRUE(flags.isSet(0x11)); // any bit of the mask
    EXPECT_FALSE(flags.isSet(0x01));
}

TEST(Flags128, IgnoresNumbersOutsideTheSet)
{
    Flags128_c flags;
    // 128 and -1 lie outside 0..127; setting them must change nothing, as the loop below confirms.
    flags.set(128);
    flags.set(-1);
    for (int i = 0; i < 128; ++i)
        ASSERT_FALSE(flags.isSet(i)) << i;
    // The chosen numbers sit on both sides of each 32-bit boundary, so a wrong word index or shift
    // shows up.
    for (int i : {0, 31, 32, 63, 64, 127})
        flags.set(i);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(flags.isSet(i), i == 0 || i == 31 || i == 32 || i == 63 || i == 64 || i == 127) << i;
    EXPECT_FALSE(flags.isSet(-5));
    EXPECT_FALSE(flags.isSet(128));
    flags.clearAll();
    EXPECT_FALSE(flags.isSet(127));
}

// A block from outside carries its own size: reads must stay inside it.
TEST(MemC, WordReadsStayInsideTheBlock)
{
    const uint8_t bytes[10] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0};
    // Ten bytes hold only two whole 4-byte words; bytes 8 and 9 do not make a third.
    MemC_c block(10, const_cast<uint8_t*>(bytes));

    int32_t v = 77;
    EXPECT_TRUE(block.getLong(1, &v));
    EXPECT_EQ(v, 2);
    v = 77;
    EXPECT_FALSE(block.getLong(2, &v)); // only words 0 and 1 exist
    // A failed getLong writes 0 through the pointer, while a failed getChId below leaves the 77 in
    // place.
    EXPECT_EQ(v, 0);
    v = 77;
    EXPECT_FALSE(block.getLong(-1, &v));
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(block.getLong(0, nullptr));

    v = 77;
    EXPECT_FALSE(block.getChId(2, &v));
    EXPECT_EQ(v, 77);
    EXPECT_TRUE(block.getChId(0, &v));
    EXPECT_EQ(v, 1);

    void* p = nullptr;
    EXPECT_FALSE(block.getPtr(2, &p));
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(block.getPtr(1, &p));
    // getPtr yields the address of the word, the block start plus 4 times the index.
    EXPECT_EQ(p, bytes + 4);
    EXPECT_EQ(block.getChunkSize(), 10);
}

TEST(MemC, SetZeroesWhatItDoesNotCopy)
{
    // With a null pointer the block is given its own 12 bytes, reached through getChunkPtr.
    MemC_c block(12, nullptr);
    const uint8_t ones[20] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const uint8_t twos[4] = {2, 2, 2, 2};
    auto* bytes = static_cast<uint8_t*>(block.getChunkPtr());

    ASSERT_TRUE(block.set(ones, 20)); // clamped to 12 bytes
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(bytes[i], 1) << i;

    ASSERT_TRUE(block.set(twos, 4));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(bytes[i], i < 4 ? 2 : 0) << i;

    // A negative length copies nothing, zeroes all 12 bytes and still reports success.
    ASSERT_TRUE(block.set(ones, -3));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(bytes[i], 0) << i;

    EXPECT_FALSE(block.set(nullptr, 4));
}

TEST(MemC, NegativeSizeGivesAnEmptyBlock)
{
    // A negative size is clamped to 0, so no word can be read.
    MemC_c block(-8, nullptr);
    EXPECT_EQ(block.getChunkSize(), 0);
    int32_t v = 1;
    EXPECT_FALSE(block.getLong(0, &v));
}

struct DivisionCase {
    double a, b;
    float fexpected;
    double dexpected;
};

class SafeDivision : public testing::TestWithParam<DivisionCase> {};
TEST_P(SafeDivision, NeverDividesByZero)
{
    const DivisionCase& c = GetParam();
    // A zero divisor yields 1e9 as a float and 999999999.9 as a double, whatever the dividend,
    // -0.0 included.
    EXPECT_EQ(so_fdiv(float(c.a), float(c.b)), c.fexpected);
    EXPECT_EQ(so_ddiv(c.a, c.b), c.dexpected);
}
INSTANTIATE_TEST_SUITE_P(Table, SafeDivision, testing::Values(
    DivisionCase{1, 0, 1e9f, 999999999.9},
    DivisionCase{-1, 0, 1e9f, 999999999.9},   // the dividend's sign is not kept
    DivisionCase{5, -0.0, 1e9f, 999999999.9}, // a negative zero is zero
    DivisionCase{0, 0, 1e9f, 999999999.9},
    DivisionCase{6, 3, 2.0f, 2.0},
    DivisionCase{-6, 4, -1.5f, -1.5}));

TEST(SafeDivision, TinyDivisorsStillDivide)
{
    // Only an exact zero is replaced: 1e-30 still divides normally.
    EXPECT_EQ(so_fdiv(1e-30f, 1e-30f), 1.0f);
    EXPECT_EQ(so_fdiv(1.0f, 1e-30f), 1e30f);
    EXPECT_DOUBLE_EQ(so_ddiv(1.0, 1e-300), 1e300);
}

// Breaks the build if MaxBlockSize ever stops being 64.
static_assert(MaxBlockSize == 64);

} // namespace
