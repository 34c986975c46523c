// Host automation on the audio thread, through the real entry: the host
// writes parameters between and around its blocks, and nothing on that
// thread allocates.
#include "tests/effect/AllocationCount.h"
#include "tests/product/ProductHost.h"

#include <vector>

namespace {

using namespace product_test;

// The volume is linked with an inner entry, so every write of it also
// refreshes that entry's control; the balance has no link.
TEST_F(Product, HostAutomationOnTheAudioThreadAllocatesNothing)
{
    AEffect* e = started(48000.0f, 128);
    ASSERT_NE(e, nullptr);
    std::vector<float> in(128, 0.25f);
    std::vector<float> out[2] = { std::vector<float>(128), std::vector<float>(128) };
    float* ins[2] = { in.data(), in.data() };
    float* outs[2] = { out[0].data(), out[1].data() };
    e->processReplacing(e, ins, outs, 128); // the first block: from now on writes go to the ring too
    ask(e, QueryDirty);

    const long before = allocationCount();
    for (int i = 0; i < 50; ++i) {
        e->setParameter(e, 0, static_cast<float>(i % 10) / 10.0f);
        e->setParameter(e, 1, static_cast<float>(i % 7) / 7.0f);
        e->processReplacing(e, ins, outs, 128);
    }
    EXPECT_EQ(allocationCount() - before, 0);
    EXPECT_EQ(ask(e, QueryDirty), (1 << 0) | (1 << 1) | (1 << 2)); // the link was still followed
}

} // namespace
