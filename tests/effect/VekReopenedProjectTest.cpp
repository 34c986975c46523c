// What a host's project plays when it is opened again: a new instance given
// the chunk the host stored, against the instance that played. A value the
// host wrote between two of a parameter's steps is stored on the step, and
// most parameters play the step, so the two render alike; the gains and the
// chorus play the value as written and so render otherwise. The LFO shapes
// that draw random values draw them anew in every instance.
#if !defined(_WIN32) && defined(MIRANDEL_FACTORY_BANK_DIR) && defined(MIRANDEL_PROGRAMS_DIR)

#include "effect/LFOSimp.h"
#include "effect/VekEntries.h"
#include "effect/VekGlo.h"
#include "effect/VekInst.h"
#include "framework/Parameter.h"
#include "tests/effect/FactoryBank.h"
#include "tests/support/Sanitized.h"
#include "tests/support/Signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace vek_reopened_project_test {

constexpr float Rate = 48000.0f;
constexpr int Block = 512;

using Stereo = VekEffect::Channels;

// The effect object opened at 48 kHz in blocks of 512.
struct Effect : VekEffect {
    Effect()
        : VekEffect(plainHost, Rate, Block)
    {
    }
    // A bank chunk (the whole state) or a program chunk, as a host gives it;
    // whether the effect took it.
    bool open(const std::vector<uint8_t>& chunk, bool whole)
    {
        return call(effSetChunk, whole ? 0 : 1, static_cast<VstIntPtr>(chunk.size()),
                   const_cast<uint8_t*>(chunk.data()))
            > 0;
    }
    std::string shown(int entry)
    {
        char text[kVstMaxParamStrWritten + 1] = {};
        call(effGetParamDisplay, entry, 0, text);
        return text;
    }
    // Switched on, then the input in host blocks.
    Stereo playFromTheStart(const Stereo& in)
    {
        call(effMainsChanged, 0, 1);
        return play(in, Block);
    }
};

double largestDifference(const Stereo& a, const Stereo& b)
{
    double d = 0.0;
    for (int c = 0; c < 2; ++c)
        for (size_t n = 0; n < a.ch[c].size(); ++n)
            d = std::max(d, std::fabs(static_cast<double>(a.ch[c][n]) - b.ch[c][n]));
    return d;
}

double peakOf(const Stereo& s)
{
    return std::max(audio::peak(s.ch[0]), audio::peak(s.ch[1]));
}

double rmsOf(const Stereo& s)
{
    return std::hypot(audio::rms(s.ch[0]), audio::rms(s.ch[1]));
}

// A tone at -6 dBFS that steps from 110.5 to 410.5 to 1210.5 Hz and back
// down, a quarter of a second each, 1.25 s in all: its cycles hold still, so
// a threshold of the cycle shaper's that one step moves across one of their
// lengths (an EQ corner, a cut filter's edge) is heard, and its steps move
// the pitch tracking.
Stereo steppedTone()
{
    const double hz[] = { 110.5, 410.5, 1210.5, 410.5, 110.5 };
    const size_t each = static_cast<size_t>(Rate / 4);
    audio::Channel x(std::size(hz) * each);
    double phase = 0.0;
    for (size_t n = 0; n < x.size(); ++n) {
        x[n] = static_cast<float>(0.5 * std::sin(phase));
        phase = std::fmod(phase + 2.0 * std::numbers::pi * hz[n / each] / Rate, 2.0 * std::numbers::pi);
    }
    return { { x, x } };
}

// The reference program that does the most (the cycle shaper locked an
// octave down with compression, repeats and cut filters, echoes at full
// feedback, the chorus, resonant output filters, seven matrix slots on the
// followers and the LFOs), opened further so that one step of every host
// parameter is heard on the stepped tone: the frequency fix and its tracking
// half on (the note and the tracking speeds), a wave replacing some of the
// cycles (the waveform), echoes in eighths and dotted sixteenths (their
// feedback within the tone), the high shelf from 400 Hz, and slots 2 and 5
// steering the input filter's leak and the dry share (the cut filter and the
// repeat they steered move the sound in steps of their own). As a program
// chunk.
std::vector<uint8_t> everyStepHeard()
{
    Effect fx;
    EXPECT_TRUE(loadProgramFile(fx, std::string(MIRANDEL_PROGRAMS_DIR) + "/worst-case.fxp"));
    VekInst_c& ins = *fx.vek->getVekInstrument(0);
    CycleShaper_c& shaper = ins.getCycleShaper();
    shaper.setParaVal(0, CycleShaper_c::Fix, 64);
    shaper.setParaVal(0, CycleShaper_c::Track, 64);
    shaper.setParaVal(0, CycleShaper_c::WaveReplace, 32);
    shaper.setParaVal(0, CycleShaper_c::EqHighFreq, 400);
    ins.getDelay().setParaVal(0, DelayVek_c::SyncLeft, 10); // an eighth
    ins.getDelay().setParaVal(0, DelayVek_c::SyncRight, 12); // a dotted sixteenth
    fx.vek->getGlo().setParaVal(0, VekGlo_c::ModDest + 1, 2); // "In Filter Leak"
    fx.vek->getGlo().setParaVal(0, VekGlo_c::ModDest + 4, 22); // "Output Wet"
    return fx.program();
}

// The host's value of a parameter's step: what it reads back there.
float hostValueOf(Effect& fx, int entry, int step)
{
    Parameter_c* p = fx.vek->getParaPtr(entry);
    const int kept = p->getVal();
    p->setVal(step);
    const float x = p->getFl01();
    p->setVal(kept);
    return x;
}

// The step a written value lies above: the middle of the parameter's range,
// but where one step there moves no threshold of the stepped tone's.
int lowerStepOf(Effect& fx, int entry)
{
    switch (entry) {
    case VekEntry::CutFilterHigh:
    case VekEntry::CutFilterLow:
        return 250;
    case VekEntry::WaveRepeat:
        return 400;
    case VekEntry::EqLowFrequency:
    case VekEntry::EqHighFrequency:
        return 410; // Hz: the tone's 410.5 Hz lies between
    case VekEntry::EqHighGain:
        return -50;
    default: {
        const Parameter_c* p = fx.vek->getParaPtr(entry);
        return (p->getLowValue() + p->getHighValue()) / 2;
    }
    }
}

// The host parameters that play a value between two steps as written: the
// four gains, so that a host's ramp moves the level on a line, and the
// chorus's four settings, so that it moves the chorus on one.
const std::set<int> PlayedAsWritten
    = { VekEntry::InGain, VekEntry::EqLowGain, VekEntry::EqHighGain, VekEntry::OutputVolume,
          VekEntry::ChorusWet, VekEntry::ChorusTime, VekEntry::ChorusSpeed, VekEntry::ChorusFeedback };

using VekReopenedProject = FactoryBankTest;

// Every host parameter, written halfway between two of its steps in a
// program where one step of it is heard: the value is read back, shown and
// stored on one of the two steps, and a new instance given the stored state
// renders the stepped tone exactly as the automated instance did, but for
// the eight parameters that play the value as written: those play neither
// step, and the gains a level between the two steps'. (The sanitizer builds
// take two.)
TEST_F(VekReopenedProject, AValueBetweenStepsPlaysAsStoredButForTheGainsAndTheChorus)
{
    const Stereo tone = steppedTone();
    const std::vector<uint8_t> program = everyStepHeard();
    ASSERT_FALSE(program.empty());
    Effect keeper;
    std::vector<int> entries;
    for (int entry = 0; entry < keeper.e->numParams; ++entry)
        entries.push_back(entry);
    ASSERT_EQ(entries.size(), 49u);
    if (SanitizedBuild)
        entries = { VekEntry::CutFilterHigh, VekEntry::ChorusTime };
    for (const int entry : entries) {
        char name[kVstMaxParamStrWritten + 1] = {};
        keeper.call(effGetParamName, entry, 0, name);
        const int step = lowerStepOf(keeper, entry);
        const float steps[2] = { hostValueOf(keeper, entry, step), hostValueOf(keeper, entry, step + 1) };
        const float written = (steps[0] + steps[1]) / 2.0f;

        Effect automated;
        ASSERT_TRUE(automated.open(program, false));
        const float before = automated.vek->getParameter(entry);
        automated.vek->setParameter(entry, written);
        const float readBack = automated.vek->getParameter(entry);
        const std::string shown = automated.shown(entry);
        const std::vector<uint8_t> stored = automated.bank();
        const Stereo played = automated.playFromTheStart(tone);

        Effect reopened;
        ASSERT_TRUE(reopened.open(stored, true)) << name;
        EXPECT_EQ(reopened.vek->getParameter(entry), readBack) << name;
        EXPECT_EQ(reopened.shown(entry), shown) << name;
        const Stereo replayed = reopened.playFromTheStart(tone);
        const double apart = largestDifference(played, replayed);

        if (entry == VekEntry::LoadActivity) {
            // It shows loads and saves: a host's write changes nothing.
            EXPECT_EQ(readBack, before);
            EXPECT_EQ(apart, 0.0);
            continue;
        }
        ASSERT_TRUE(readBack == steps[0] || readBack == steps[1])
            << name << ": " << written << " reads back as " << readBack << ", between the steps " << steps[0]
            << " and " << steps[1];
        // The other step, to show that one step is heard here.
        Effect other;
        ASSERT_TRUE(other.open(program, false));
        other.vek->setParameter(entry, readBack == steps[0] ? steps[1] : steps[0]);
        const Stereo nextStep = other.playFromTheStart(tone);
        const double oneStep = largestDifference(replayed, nextStep);
        ASSERT_GT(oneStep, 0.0) << name << ": one step is not heard in this program";

        std::printf("%-18s one step %.3g, the stored state %.3g apart (the render peaks at %.3g)\n", name,
            oneStep, apart, peakOf(played));
        if (PlayedAsWritten.count(entry) == 0) {
            EXPECT_EQ(apart, 0.0) << name << ": the stored state renders otherwise";
            continue;
        }
        EXPECT_GT(apart, 1e-5) << name << ": plays the step, not the value written";
        EXPECT_GT(largestDifference(played, nextStep), 1e-5) << name << ": plays the other step";
        if (entry == VekEntry::InGain || entry == VekEntry::OutputVolume) {
            const double level = rmsOf(played);
            EXPECT_GT(level, std::min(rmsOf(replayed), rmsOf(nextStep))) << name;
            EXPECT_LT(level, std::max(rmsOf(replayed), rmsOf(nextStep))) << name;
        }
    }
}

// "Tempo Wobble" (a resonant low-pass swept by LFO 1 in quarter notes) with
// LFO 1's shape set to one that draws random values: two instances in one
// process draw their own and sound apart throughout, where with the
// program's own sine they render alike; and the C library's random numbers,
// which are the host's, run on as they would have without the plug-in. (The
// sanitizer builds take the first two, on a shorter stretch.)
TEST_F(VekReopenedProject, RandomLfoShapesDrawAnewInEveryInstance)
{
    audio::Channel loop = audio::loop(Rate);
    loop.resize(static_cast<size_t>(Rate * (SanitizedBuild ? 0.5 : 2.0)));
    const double scale = 0.5 / audio::peak(loop); // -6 dBFS
    for (float& x : loop)
        x = static_cast<float>(x * scale);
    const Stereo in { { loop, loop } };
    struct Shape {
        const char* name;
        int shape;
    };
    std::vector<Shape> shapes
        = { { "Sine", LFOSimp_c::Sine }, { "Noise", LFOSimp_c::Noise }, { "Sam&Ho", LFOSimp_c::SampleHold } };
    if (SanitizedBuild)
        shapes.pop_back();
    for (const Shape& s : shapes) {
        std::srand(1234);
        const int first = std::rand();
        Stereo out[2];
        for (Stereo& o : out) {
            Effect fx;
            ASSERT_TRUE(loadFactoryProgram(fx, "Tempo Wobble"));
            fx.vek->setParameter(VekEntry::Lfo1Wave, hostValueOf(fx, VekEntry::Lfo1Wave, s.shape));
            o = fx.playFromTheStart(in);
        }
        const int second = std::rand();
        std::srand(1234);
        EXPECT_EQ(std::rand(), first) << s.name;
        EXPECT_EQ(std::rand(), second) << s.name << ": the plug-in drew from the host's random numbers";

        const double apart = largestDifference(out[0], out[1]);
        // In windows of 100 ms after the first latency.
        const size_t window = static_cast<size_t>(Rate / 10);
        int windows = 0, differing = 0;
        for (size_t at = window / 2; at + window <= loop.size(); at += window, ++windows) {
            Stereo a, b;
            for (int c = 0; c < 2; ++c) {
                a.ch[c].assign(out[0].ch[c].begin() + at, out[0].ch[c].begin() + at + window);
                b.ch[c].assign(out[1].ch[c].begin() + at, out[1].ch[c].begin() + at + window);
            }
            differing += largestDifference(a, b) > 0.01 * peakOf(a) ? 1 : 0;
        }
        std::printf(
            "LFO 1 %-6s: two instances %.1f dB of the render's peak apart, in %d of %d windows of 100 ms\n",
            s.name, audio::db(apart / peakOf(out[0])), differing, windows);
        if (s.shape == LFOSimp_c::Sine) {
            EXPECT_EQ(apart, 0.0);
            continue;
        }
        EXPECT_GT(audio::db(apart / peakOf(out[0])), -10.0) << s.name;
        EXPECT_EQ(differing, windows) << s.name;
    }
}

} // namespace vek_reopened_project_test

#endif
