// A parameter written on one thread (a host's automation) while another
// (the audio thread) reads it: under ThreadSanitizer no access is a data
// race, and every read is a value the parameter can hold.
#include "framework/Parameter.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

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

// An enumeration's display text asked on one thread (a host naming the
// value on a worker) while automation writes the value on another: reading
// the text leaves an in-range value alone, so no write is undone. The writer
// looks a while after each of its writes for its value to change; no other
// thread writes. Three threads read, as a host's workers and its window do.
TEST(ParameterConcurrency, DisplayTextReadsNeverUndoAWrite)
{
    ParaSpec_c spec;
    Parameter_c para;
    para.setParaSpecPtr(&spec);
    para.createEnu("Mode", "", 0, 3, 5, 0, "One  Two  ThreeFour ", nullptr);
    std::atomic<bool> stop { false };
    std::atomic<long> reads { 0 };
    std::vector<std::thread> hosts;
    for (int t = 0; t < 3; ++t)
        hosts.emplace_back([&] {
            Qua::String_c text;
            long n = 0;
            for (; !stop.load(std::memory_order_relaxed); ++n)
                para.getDisplay(text);
            reads.fetch_add(n);
        });
    long undone = 0;
    int writes = 0;
    for (; writes < 100000; ++writes) {
        const int v = writes % 4;
        para.setVal(v);
        for (int look = 0; look < 16; ++look)
            if (para.getVal() != v) {
                ++undone;
                break;
            }
    }
    stop.store(true);
    for (std::thread& t : hosts)
        t.join();
    std::printf("%ld of %d writes undone during %ld display reads\n", undone, writes, reads.load());
    EXPECT_EQ(undone, 0);
    para.deleteParaSpecPtrDerived();
}

} // namespace
