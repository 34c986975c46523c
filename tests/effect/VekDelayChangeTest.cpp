// The tempo delay of the whole effect while what it plays with changes
// under a sound: the host's tempo ramping or jumping, the echo times, the
// wet share, the feedback and the stereo spread set by the host between
// blocks. Played as a host plays the effect (a factory program, host
// blocks, the tempo in the host's time information) and measured on the
// signal: no step beyond three times the largest the program makes of the
// same sound when nothing changes.
#if !defined(_WIN32) && defined(MIRANDEL_FACTORY_BANK_DIR)

#include "effect/VekEntries.h"
#include "framework/Tempo.h"
#include "tests/effect/FactoryBank.h"
#include "tests/support/HostAnswers.h"
#include "tests/support/Sanitized.h"
#include "tests/support/Signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace vek_delay_change_test {

// The host's transport: a tempo, which the tests move between blocks.
VstTimeInfo hostTime {};

VstIntPtr VSTCALLBACK tempoHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    return answerHostQuery(opcode, ptr, &hostTime);
}

// A material of a length at a rate: one channel, the same on both inputs.
using Material = audio::Channel (*)(double rate, std::size_t frames);

audio::Channel tone220(double rate, std::size_t frames)
{
    return audio::sine(220.0, rate, frames);
}
audio::Channel tone110(double rate, std::size_t frames)
{
    return audio::sine(110.0, rate, frames);
}
audio::Channel chord(double rate, std::size_t frames)
{
    return audio::chord(rate, frames);
}

struct Sound {
    audio::Channel ch[2];
};

// The effect opened at a rate with host blocks of `block` frames, a
// factory program loaded from its file, the host's tempo at `bpm`.
struct DelayHost : VekEffect {
    float rate;
    int block;
    bool loaded = false;

    DelayHost(const std::string& program, double bpm, int block_ = 256, float rate_ = 48000.0f)
        : VekEffect(tempoHost, rate_, block_)
        , rate(rate_)
        , block(block_)
    {
        setTempo(bpm);
        call(effMainsChanged, 0, 1);
        loaded = loadFactoryProgram(*this, program);
    }
    ~DelayHost()
    {
        hostTime = {};
    }
    DelayHost(const DelayHost&) = delete;
    DelayHost& operator=(const DelayHost&) = delete;

    void setTempo(double bpm)
    {
        hostTime = {};
        hostTime.sampleRate = rate;
        hostTime.tempo = bpm;
        hostTime.flags = kVstTempoValid;
    }
    // A new rate between two blocks, the effect left switched on.
    void setRate(float r)
    {
        rate = r;
        hostTime.sampleRate = r;
        call(effSetSampleRate, 0, 0, nullptr, r);
    }
    void set(int entry, float value) { e->setParameter(e, entry, value); }
    std::size_t frames(double seconds) const { return static_cast<std::size_t>(seconds * rate); }

    // The material for `seconds` through the effect in host blocks;
    // `before` runs ahead of each block with the block's first frame.
    Sound play(Material material, double seconds, const std::function<void(std::size_t)>& before = nullptr)
    {
        return play(material(rate, frames(seconds)), before);
    }
    Sound play(const audio::Channel& in, const std::function<void(std::size_t)>& before = nullptr)
    {
        Sound out;
        std::vector<float> inL(block), inR(block), outL(block), outR(block);
        for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(block)) {
            const int n = static_cast<int>(std::min<std::size_t>(block, in.size() - at));
            if (before)
                before(at);
            std::copy_n(in.begin() + static_cast<long>(at), n, inL.begin());
            std::copy_n(in.begin() + static_cast<long>(at), n, inR.begin());
            float* ins[2] = { inL.data(), inR.data() };
            float* outs[2] = { outL.data(), outR.data() };
            e->processReplacing(e, ins, outs, n);
            out.ch[0].insert(out.ch[0].end(), outL.begin(), outL.begin() + n);
            out.ch[1].insert(out.ch[1].end(), outR.begin(), outR.begin() + n);
        }
        return out;
    }
};

// The largest step of either output from frame `from` on.
double largestStep(const Sound& s, std::size_t from)
{
    return std::max(audio::largestStep(s.ch[0], from), audio::largestStep(s.ch[1], from));
}

// Seconds the programs play before a change: their echoes piled up.
constexpr double Settle = 2.0;

// A program's own largest step of a material, settled and held: at the
// host's tempo `bpm` with the host parameters `sets` (entry, normalised
// value) written before the sound starts; measured over a second after
// `settle` seconds.
double ownStep(const std::string& program, Material material, double bpm,
    std::initializer_list<std::pair<int, float>> sets, int block = 256, float rate = 48000.0f,
    double settle = Settle)
{
    DelayHost steady(program, bpm, block, rate);
    EXPECT_TRUE(steady.loaded) << program;
    for (const auto& [entry, value] : sets)
        steady.set(entry, value);
    return largestStep(steady.play(material, settle + 1.0), steady.frames(settle));
}

// The sanitizer builds, many times slower, leave these renders of the
// whole effect to the default build; the delay's own tests there change
// its tempo at several rates and sub-blocks.
class VekDelayChange : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (SanitizedBuild)
            GTEST_SKIP() << "measured in the default build";
    }
};

// ---- the host's tempo ----

struct TempoCase {
    const char* program;
    double from, to; // bpm
    bool ramp; // a new tempo every block over 2 s; or jumps to and fro every 0.25 s
};

class VekDelayTempo : public VekDelayChange, public ::testing::WithParamInterface<TempoCase> { };

// Echo times follow the host's tempo: the echoes move to the new note value
// without a click, under a ramp that brings a new tempo every block as
// under a jump.
TEST_P(VekDelayTempo, TheEchoesMoveToTheNewNoteValueWithoutAStep)
{
    const TempoCase c = GetParam();
    for (Material material : { tone220, chord }) {
        const double own
            = std::max(ownStep(c.program, material, c.from, {}), ownStep(c.program, material, c.to, {}));
        DelayHost fx(c.program, c.from);
        ASSERT_TRUE(fx.loaded);
        const std::size_t settle = fx.frames(Settle), change = fx.frames(2.0), jumps = fx.frames(0.25);
        const Sound out = fx.play(material, Settle + 3.0, [&](std::size_t at) {
            if (at < settle)
                return;
            if (c.ramp)
                fx.setTempo(
                    c.from + (c.to - c.from) * std::min(1.0, static_cast<double>(at - settle) / change));
            else
                fx.setTempo((at - settle) / jumps % 2 == 0 ? c.to : c.from);
        });
        const double step = largestStep(out, settle);
        EXPECT_LT(step, 3.0 * own) << c.program << (c.ramp ? ", ramp " : ", jumps ") << c.from << " to "
                                   << c.to << " bpm, " << (material == chord ? "chord" : "220 Hz") << ": "
                                   << step / own << " times its own";
    }
}

INSTANTIATE_TEST_SUITE_P(FactoryPrograms, VekDelayTempo,
    ::testing::Values(TempoCase { "Slapback", 120, 100, true },
        TempoCase { "Dark Quarter Echo", 120, 100, true }, TempoCase { "Dotted Echo", 120, 100, true },
        TempoCase { "Ping-Pong Eighths", 120, 100, true }, TempoCase { "Slapback", 120, 90, false },
        TempoCase { "Dark Quarter Echo", 120, 90, false }, TempoCase { "Dotted Echo", 120, 90, false },
        TempoCase { "Ping-Pong Eighths", 120, 90, false }));

// ---- the delay's settings, written by the host ----

// The normalised value of a note value of "Delay Left" and "Delay Right"
// (their list runs from index 4 to 22).
constexpr float noteValue(int index)
{
    return static_cast<float>(index - 4) / 18.0f;
}
constexpr float Quarter = noteValue(7), DottedEighth = noteValue(9), Eighth = noteValue(10);

struct SettingCase {
    const char* what;
    const char* program;
    int entry;
    float from, to; // normalised
    Material material;
    int block;
    float rate;
};

class VekDelaySetting : public VekDelayChange, public ::testing::WithParamInterface<SettingCase> { };

// A setting the host jumps from one value to another and back while a
// sound plays: the sound moves to each new setting without a step beyond the
// program's own at either value. The jumps come every 0.37 s, no multiple of
// an echo time, so that they meet the echoes at other points of their
// periods; a new feedback shows where the line comes round, a loop after.
TEST_P(VekDelaySetting, JumpsMoveWithoutAStep)
{
    const SettingCase c = GetParam();
    DelayHost fx(c.program, 120.0, c.block, c.rate);
    ASSERT_TRUE(fx.loaded);
    const double own
        = std::max(ownStep(c.program, c.material, 120.0, { { c.entry, c.from } }, c.block, c.rate),
            ownStep(c.program, c.material, 120.0, { { c.entry, c.to } }, c.block, c.rate));
    fx.set(c.entry, c.from);
    const std::size_t settle = fx.frames(Settle), every = fx.frames(0.37);
    std::size_t next = settle;
    bool there = false;
    const Sound out = fx.play(c.material, Settle + 3.0, [&](std::size_t at) {
        if (at < next)
            return;
        there = !there;
        fx.set(c.entry, there ? c.to : c.from);
        next += every;
    });
    const double step = largestStep(out, settle);
    EXPECT_LT(step, 3.0 * own) << c.what << ": " << step / own << " times its own";
}

INSTANTIATE_TEST_SUITE_P(Jumps, VekDelaySetting,
    ::testing::Values(
        SettingCase { "wet 100 to 0 %", "Slapback", VekEntry::DelayWet, 1.0f, 0.0f, tone220, 256, 48000 },
        SettingCase {
            "wet 100 to 0 %, chord", "Slapback", VekEntry::DelayWet, 1.0f, 0.0f, chord, 256, 48000 },
        SettingCase { "wet 100 to 0 %, one-frame blocks at 44.1 kHz", "Slapback", VekEntry::DelayWet, 1.0f,
            0.0f, tone220, 1, 44100 },
        SettingCase { "wet 100 to 0 %, 4096-frame blocks at 96 kHz", "Slapback", VekEntry::DelayWet, 1.0f,
            0.0f, tone220, 4096, 96000 },
        SettingCase {
            "left 1/4 to 1/8", "Slapback", VekEntry::DelayLeft, Quarter, Eighth, tone110, 256, 48000 },
        SettingCase { "left 1/4 to dotted 1/8, chord", "Slapback", VekEntry::DelayLeft, Quarter, DottedEighth,
            chord, 256, 48000 },
        SettingCase { "left 1/4 to 1/8, 333-frame blocks at 44.1 kHz", "Slapback", VekEntry::DelayLeft,
            Quarter, Eighth, tone110, 333, 44100 },
        SettingCase {
            "right 1/4 to 1/8", "Slapback", VekEntry::DelayRight, Quarter, Eighth, tone110, 256, 48000 },
        SettingCase { "right 1/4 to 1/8, chord", "Dotted Echo", VekEntry::DelayRight, Quarter, Eighth, chord,
            256, 48000 },
        SettingCase {
            "feedback 0 to 70 %", "Slapback", VekEntry::DelayFeedback, 0.0f, 0.8f, tone220, 256, 48000 },
        SettingCase {
            "feedback 0 to 70 %, chord", "Slapback", VekEntry::DelayFeedback, 0.0f, 0.8f, chord, 256, 48000 },
        SettingCase {
            "stereo 100 to -100 %", "Slapback", VekEntry::DelayStereo, 1.0f, 0.0f, tone220, 256, 48000 },
        SettingCase { "stereo 100 to -100 %, chord", "Ping-Pong Eighths", VekEntry::DelayStereo, 1.0f, 0.0f,
            chord, 256, 48000 }));

// "Delay Left" swept over its whole list in a second, a new value every
// block, under a low tone: every note value it passes is taken without a
// step beyond the program's own at any of them. "Slapback" has no feedback:
// its echoes have settled a second and a sixty-fourth after a change.
TEST_F(VekDelayChange, EveryEchoTimeOfASweepIsTakenWithoutAStep)
{
    double own = 0.0;
    for (int index = 4; index <= 22; ++index)
        own = std::max(own,
            ownStep("Slapback", tone110, 120.0, { { VekEntry::DelayLeft, noteValue(index) } }, 256, 48000.0f,
                1.1));
    DelayHost fx("Slapback", 120.0);
    ASSERT_TRUE(fx.loaded);
    const std::size_t settle = fx.frames(Settle), sweep = fx.frames(1.0);
    const Sound out = fx.play(tone110, Settle + 2.0, [&](std::size_t at) {
        if (at >= settle)
            fx.set(VekEntry::DelayLeft,
                std::min(1.0f, static_cast<float>(at - settle) / static_cast<float>(sweep)));
    });
    const double step = largestStep(out, settle);
    EXPECT_LT(step, 3.0 * own) << step / own << " times its own";
}

// "Delay Wet" jumped to a new random value every 100 ms: each one is taken
// without a step. The output is wet times the echoes plus the rest, so its
// step at any wet share is at most the larger of those at 0 and 100 %.
TEST_F(VekDelayChange, WetJumpedToARandomShareEvery100MsMovesWithoutAStep)
{
    for (Material material : { tone220, chord }) {
        const double own = std::max(ownStep("Slapback", material, 120.0, { { VekEntry::DelayWet, 0.0f } }),
            ownStep("Slapback", material, 120.0, { { VekEntry::DelayWet, 1.0f } }));
        DelayHost fx("Slapback", 120.0);
        ASSERT_TRUE(fx.loaded);
        const std::size_t settle = fx.frames(Settle), every = fx.frames(0.1);
        uint32_t seed = 12345;
        std::size_t next = settle;
        const Sound out = fx.play(material, Settle + 2.0, [&](std::size_t at) {
            if (at < next)
                return;
            seed = seed * 1664525u + 1013904223u;
            fx.set(VekEntry::DelayWet, static_cast<float>(seed >> 8) / 16777216.0f);
            next += every;
        });
        const double step = largestStep(out, settle);
        EXPECT_LT(step, 3.0 * own) << (material == chord ? "chord" : "220 Hz") << ": " << step / own
                                   << " times its own";
    }
}

// ---- the host's rate ----

struct RateCase {
    float from, to;
};

class VekDelayRate : public VekDelayChange, public ::testing::WithParamInterface<RateCase> { };

// "Dotted Echo" loaded into "Ping-Pong Eighths" under a 220 Hz tone at
// -10 dBFS, the host's rate changed between two blocks with the effect left
// switched on: while the delay fades the old echoes out, while it fades the
// input into its cleared lines, and a latency on, where the later modules
// take the new program. Nothing after the change comes out louder than after
// the same change once the program change is over. Blocks of 16 frames, so
// that the 5 ms fades hold a block between them at 8 kHz too.
TEST_P(VekDelayRate, AChangeDuringTheProgramChangesFadesIsNoLouderThanAfterThem)
{
    const RateCase c = GetParam();
    constexpr int Block = 16;
    const double level = std::pow(10.0, -10.0 / 20.0);
    // The peak of both outputs over a second at the new rate, the rate
    // changed the first block `seconds` or more after the program change.
    const auto peakAfterChange = [&](double seconds) {
        DelayHost fx("Dotted Echo", 120.0, Block, c.from);
        EXPECT_TRUE(fx.loaded);
        double played = 0.0; // seconds of the tone so far
        const auto tone = [&](std::size_t frames) {
            const audio::Channel x
                = audio::sine(220.0, fx.rate, frames, level, 2.0 * std::numbers::pi * 220.0 * played);
            played += static_cast<double>(frames) / fx.rate;
            return x;
        };
        fx.play(tone(fx.frames(0.5)));
        EXPECT_TRUE(loadFactoryProgram(fx, "Ping-Pong Eighths"));
        fx.play(tone((fx.frames(seconds) + Block - 1) / Block * Block));
        fx.setRate(c.to);
        const Sound out = fx.play(tone(fx.frames(1.0)));
        return std::max(audio::peak(out.ch[0]), audio::peak(out.ch[1]));
    };
    const double over = peakAfterChange(0.2);
    const struct {
        const char* phase;
        double seconds;
    } phases[] = { { "fading the echoes out", 0.0025 }, { "fading the input in", 0.0075 },
        { "a latency on", 0.0525 } };
    for (const auto& p : phases) {
        const double peak = peakAfterChange(p.seconds);
        EXPECT_LE(peak, 1.02 * over) << c.from << " to " << c.to << " Hz, " << p.phase << ": " << peak
                                     << " where the program change over gives " << over;
    }
}

INSTANTIATE_TEST_SUITE_P(RatePairs, VekDelayRate,
    ::testing::Values(RateCase { 384000.0f, 8000.0f }, RateCase { 8000.0f, 384000.0f },
        RateCase { 192000.0f, 44100.0f }, RateCase { 44100.0f, 96000.0f }));

} // namespace vek_delay_change_test

#endif
