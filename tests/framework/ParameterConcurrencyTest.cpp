// A parameter written on one thread (a host's automation) while another
// (the audio thread) reads it: under ThreadSanitizer no access is a data
// race, and every read is a value the parameter can hold.
#include "framework/Parameter.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A volume parameter with a description of its own; its lowest value is
// silence.
struct Level {
    ParaSpec_c spec;
    Parameter_c para;
    Level()
    {
        para.setParaSpecPtr(&spec);
        para.createVolume("Level", -60, 12, 0, true);
    }
    ~Level() { para.deleteParaSpecPtrDerived(); }
};

TEST(ParameterConcurrency, ReadsWhileAnotherThreadWritesSeeWholeValues)
{
    Level level;
    Parameter_c& para = level.para;
    const int low = para.getLowValue();
    const int high = para.getHighValue();
    std::atomic<bool> stop { false };
    std::atomic<bool> inRange { true };
    std::atomic<long> reads { 0 };
    std::thread audio([&] {
        while (!stop.load()) {
            const int v = para.getVal();
            const float x = para.getFl01();
            const float g = para.getVol();
            if (v < low || v > high || !(x >= 0.0f && x <= 1.0f) || !std::isfinite(g) || g < 0.0f)
                inRange.store(false);
            reads.fetch_add(1);
        }
    });
    for (int i = 0; i < 20000 || reads.load() < 1000; ++i)
        para.setFl01(static_cast<float>(i % 101) / 100.0f);
    stop.store(true);
    audio.join();
    EXPECT_TRUE(inRange.load());
}

// A copy (the table spreads set 0 over the others) takes the values.
TEST(ParameterConcurrency, ACopyKeepsTheValues)
{
    Level level;
    Parameter_c& para = level.para;
    const int low = para.getLowValue();
    para.setVal(low);
    Parameter_c copy = para;
    EXPECT_EQ(copy.getVal(), low);
    EXPECT_EQ(copy.getVol(), 0.0f);
    copy.setVal(0);
    EXPECT_EQ(para.getVal(), low);
    EXPECT_EQ(copy.getVol(), 1.0f);
}

} // namespace
