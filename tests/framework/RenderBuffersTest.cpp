// The guard a module's render takes its buffers through: whatever stops a
// render after a write was taken, the write is closed once the guard goes.
#include "framework/RenderBuffers.h"

#include <gtest/gtest.h>

namespace {

constexpr int N = 16;

struct Buf {
    InBuffer2_c b;
    explicit Buf(int channels = 2)
    {
        initAudioCopyBuffers();
        EXPECT_TRUE(b.create("test", MaxBlockSize, channels, NullBuffer, false, true));
        b.prepCycle(N);
    }
};

TEST(RenderBuffers, AWriteTakenBeforeAFailedReadIsClosedWhenTheGuardGoes)
{
    Buf out;
    InBuffer2_c missing; // never created: nothing can be read from it
    {
        RenderBuffers_c buffers;
        float *l = nullptr, *r = nullptr, *inL = nullptr, *inR = nullptr;
        ASSERT_TRUE(buffers.write(&out.b, &l, &r));
        EXPECT_EQ(out.b.getWriteState(), InBuffer2_c::StereoOpen);
        EXPECT_FALSE(buffers.read(&missing, &inL, &inR));
        EXPECT_FALSE(buffers.read(nullptr, &inL, &inR));
    }
    EXPECT_EQ(out.b.getWriteState(), InBuffer2_c::Closed);
}

TEST(RenderBuffers, EveryWriteIsClosedOnceAndAMissingBufferTakesNothing)
{
    Buf a, b, mono(1);
    float *l = nullptr, *r = nullptr;
    RenderBuffers_c buffers;
    EXPECT_FALSE(buffers.write(nullptr, &l, &r));
    EXPECT_FALSE(buffers.write(&mono.b, &l, &r)); // one channel holds no stereo write
    EXPECT_EQ(mono.b.getWriteState(), InBuffer2_c::NothingWritten);
    ASSERT_TRUE(buffers.write(&a.b, &l, &r));
    l[0] = 0.5f;
    ASSERT_TRUE(buffers.write(&b.b, &l, &r));
    buffers.release();
    EXPECT_EQ(a.b.getWriteState(), InBuffer2_c::Closed);
    EXPECT_EQ(b.b.getWriteState(), InBuffer2_c::Closed);
    // A second release, and the guard's end, close nothing again: the next
    // writer's write stays open.
    ASSERT_TRUE(a.b.wantWriteStereo(&l, &r));
    buffers.release();
    EXPECT_EQ(a.b.getWriteState(), InBuffer2_c::StereoOpen);
    a.b.doneWriteStereo();
    float *readL = nullptr, *readR = nullptr;
    ASSERT_TRUE(a.b.wantReadStereo(&readL, &readR));
    EXPECT_EQ(readL[0], 0.5f);
}

TEST(RenderBuffers, HoldsAtMostMaxWrites)
{
    Buf bufs[RenderBuffers_c::MaxWrites + 1];
    float *l = nullptr, *r = nullptr;
    RenderBuffers_c buffers;
    for (int i = 0; i < RenderBuffers_c::MaxWrites; ++i)
        EXPECT_TRUE(buffers.write(&bufs[i].b, &l, &r)) << i;
    EXPECT_FALSE(buffers.write(&bufs[RenderBuffers_c::MaxWrites].b, &l, &r));
    EXPECT_EQ(bufs[RenderBuffers_c::MaxWrites].b.getWriteState(), InBuffer2_c::NothingWritten);
}

} // namespace
