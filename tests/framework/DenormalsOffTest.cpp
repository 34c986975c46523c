/*
 * Checks DenormalsOff_c as a scoped guard. While it lives, every bit of Bits is set in the control
 * register, so a product that would underflow to a denormal and a product with a denormal operand
 * both come out as zero. Once it is gone, the register reads exactly as before, and the same
 * product is nonzero again.
 */
#include "framework/DenormalsOff.h"

#include <gtest/gtest.h>

namespace {

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE_MATH__))
// Float arithmetic here runs through the SSE unit that the register governs.
TEST(DenormalsOff, FlushesInsideAndRestoresTheHostsBitsAfter)
{
    const uint32_t before = DenormalsOff_c::readControl();
    // The operands are volatile so the compiler cannot fold these products at build time; they
    // have to run under whatever register setting is live.
    volatile float tiny = 1e-38f;
    volatile float scale = 1e-3f;
    volatile float inside = 1.0f;
    volatile float denormalIn = 1.0f;
    {
        DenormalsOff_c guard;
        EXPECT_EQ(DenormalsOff_c::readControl() & DenormalsOff_c::Bits, DenormalsOff_c::Bits);
        inside = tiny * scale;
        volatile float denormal = 1e-41f;
        denormalIn = denormal * 1e30f;
    }
    EXPECT_EQ(inside, 0.0f);
    EXPECT_EQ(denormalIn, 0.0f);
    EXPECT_EQ(DenormalsOff_c::readControl(), before);
    volatile float outside = tiny * scale;
    EXPECT_NE(outside, 0.0f);
}
#endif

} // namespace
