// The level meters of the splitter and the output filter hold what the
// last blocks measured, not state of the program: a program chunk stores
// the meter column's default, so the same settings give the same chunk
// whether audio ran or not.
#include "effect/GloFil2.h"
#include "effect/SplitDelay.h"
#include "framework/ParaSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int32_t> chunkOf(ParaSet_c* set)
{
    std::vector<int32_t> words(static_cast<size_t>(set->getChunkSize(0)) / 4);
    set->getChunk(words.data(), static_cast<int>(words.size() * 4), 0);
    return words;
}

template <class Module> class MeterChunk : public ::testing::Test {
};

using Metered = ::testing::Types<SplitDelay_c, GloFil2_c>;
TYPED_TEST_SUITE(MeterChunk, Metered);

TYPED_TEST(MeterChunk, MeterValueStaysOutOfTheChunk)
{
    TypeParam fresh;
    ParaSet_c* freshSet = nullptr;
    fresh.getParaSetPtr(&freshSet, 1);
    ASSERT_NE(freshSet, nullptr);
    const std::vector<int32_t> clean = chunkOf(freshSet);

    TypeParam metered;
    ParaSet_c* set = nullptr;
    metered.getParaSetPtr(&set, 1);
    ASSERT_NE(set, nullptr);
    set->setParaVal(0, TypeParam::VUMeter, 80);
    EXPECT_EQ(chunkOf(set), clean);
    EXPECT_EQ(set->getParaVal(0, TypeParam::VUMeter), 80);
    // A setting still reaches the chunk.
    set->setParaVal(0, 1, set->getParaVal(0, 1) == 0 ? 500 : 0);
    EXPECT_NE(chunkOf(set), clean);
}

} // namespace
