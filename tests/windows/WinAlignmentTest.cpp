// The C runtime's malloc on x86 Windows gives 8-byte alignment, while the
// effect's objects hold 16-byte sample pairs that the compiler moves with
// instructions that fault on less. Whatever new and the standard allocator
// hand out must keep each type's alignment, single objects and arrays alike.
#include "effect/StereoPair.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Sizes from a few bytes to an effect object's: the runtime's heap aligns
// some of them to 16 by chance.
template <std::size_t Before>
struct HoldsAPair {
    char before[Before] {};
    StereoPair pair {};
};

bool aligned(const void* p, std::size_t alignment)
{
    return reinterpret_cast<std::uintptr_t>(p) % alignment == 0;
}

template <std::size_t Before>
int misalignedOf64()
{
    static_assert(alignof(HoldsAPair<Before>) == 16);
    int misaligned = 0;
    // Blocks of other sizes between, as a heap in use has.
    std::vector<std::unique_ptr<char[]>> between;
    for (int i = 0; i < 64; ++i) {
        between.emplace_back(new char[static_cast<std::size_t>(8 + 8 * (i % 5))]);
        const auto one = std::make_unique<HoldsAPair<Before>>();
        const auto many = std::make_unique<HoldsAPair<Before>[]>(static_cast<std::size_t>(1 + i % 3));
        std::vector<StereoPair> pairs(static_cast<std::size_t>(1 + i));
        misaligned += !aligned(one.get(), 16) + !aligned(many.get(), 16) + !aligned(pairs.data(), 16);
    }
    return misaligned;
}

TEST(WinAlignment, NewAndTheAllocatorKeepSixteenByteAlignment)
{
    EXPECT_EQ(misalignedOf64<1>(), 0);
    EXPECT_EQ(misalignedOf64<1000>(), 0);
    EXPECT_EQ(misalignedOf64<70000>(), 0);
}

} // namespace
