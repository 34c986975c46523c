#include "ModuleRig.h"

#include "effect/DelayVek.h"
#include "effect/FractToQuarterMultiple.h"
#include "framework/Parameter.h"
#include "framework/Tempo.h"
#include "tests/support/ColumnTable.h"
#include "tests/support/Signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <span>
#include <thread>

namespace {

using D = DelayVek_c;

struct Rig : ModuleRig<DelayVek_c> {
    explicit Rig(float rate = 44100.0f, double bpm = SongTempo_c::Initial)
        : ModuleRig(rate, true, bpm)
    {
        m.setFxAmount(1.0f);
    }
    // Wet 100 %, left line to the left output only.
    void hardLeftRight(int feedbackPercent = 0)
    {
        set(D::Wet, 100);
        set(D::Stereo, 100);
        set(D::Feedback, feedbackPercent);
    }
};

// Index and value of the first sample whose magnitude is above 1e-9.
std::pair<int, float> firstEcho(const std::vector<float>& s, int from = 0)
{
    for (int i = from; i < static_cast<int>(s.size()); ++i)
        if (std::fabs(s[i]) > 1e-9f)
            return { i, s[i] };
    return { -1, 0.0f };
}

TEST(FractToQuarterMultiple, NoteValuesAndOutside)
{
    EXPECT_FLOAT_EQ(FractToQuarterMultiple(-12), 96.0f);
    EXPECT_FLOAT_EQ(FractToQuarterMultiple(-10), 42.6666f);
    EXPECT_FLOAT_EQ(FractToQuarterMultiple(7), 1.0f); // a quarter
    EXPECT_FLOAT_EQ(FractToQuarterMultiple(10), 0.5f);
    EXPECT_FLOAT_EQ(FractToQuarterMultiple(18), 0.0625f);
    EXPECT_FLOAT_EQ(FractToQuarterMultiple(22), 2.5f);
    EXPECT_FLOAT_EQ(FractToQuarterMultiple(26), 3.75f);
    EXPECT_FLOAT_EQ(FractToQuarterMultiple(-13), 1.0f);
    EXPECT_FLOAT_EQ(FractToQuarterMultiple(27), 1.0f);
    // Dotted, plain, triplet in threes: dotted = 1.5 plain, triplet = 2/3.
    for (int i = -11; i <= 17; i += 3) {
        EXPECT_NEAR(FractToQuarterMultiple(i - 1), 1.5f * FractToQuarterMultiple(i), 1e-4) << i;
        EXPECT_NEAR(FractToQuarterMultiple(i + 1), FractToQuarterMultiple(i) * 2 / 3, 1e-3) << i;
    }
}

TEST(DelayVek, ParameterTable)
{
    Rig rig;
    Parameter_c* p = rig.m.getRenderParaPtr(0);
    ASSERT_NE(p, nullptr);
    expectColumns(p,
        {
            // column, name, low, high, default
            { D::Version, "Version", 200, 9900, 200 },
            { D::SyncLeft, "Sync Left", 4, 22, 7 },
            { D::SyncRight, "Sync Right", 4, 22, 10 },
            { D::Stereo, "Stereo", -100, 100, 0 },
            { D::Feedback, "Feedback", 0, 99, 0 },
            { D::Wet, "Wet", 0, 100, 0 },
        });
    // Each sync value is the note-value index of its item.
    char item[8];
    p[D::SyncLeft].getEnuVal(item, sizeof item);
    EXPECT_STREQ(item, " 1/4 ");
    p[D::SyncRight].getEnuVal(item, sizeof item);
    EXPECT_STREQ(item, " 1/8 ");
    EXPECT_EQ(rig.m.getChunkId(), 0x56445631); // 'VDV1'
}

struct LengthCase {
    double bpm;
    float rate;
    int sync;
    int length;
};

class DelayLength : public ::testing::TestWithParam<LengthCase> { };

TEST_P(DelayLength, EchoComesAfterLengthPlusOneFrames)
{
    const LengthCase c = GetParam();
    Rig rig(c.rate, c.bpm);
    rig.hardLeftRight();
    rig.set(D::SyncLeft, c.sync);
    rig.set(D::SyncRight, 16); // 1/32
    EXPECT_EQ(rig.m.getLeftLength(), c.length);
    EXPECT_EQ(rig.m.getLineSize(), static_cast<int>(c.rate * 1.3));

    const Stereo out = rig.run(impulse(c.length + 200, 1.0f, 0.0f));
    // The dry impulse stays where it was; the echo is the mono sum's half.
    EXPECT_FLOAT_EQ(out.l[0], 1.0f);
    const auto echo = firstEcho(out.l, 1);
    EXPECT_EQ(echo.first, c.length + 1);
    EXPECT_FLOAT_EQ(echo.second, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Tempos, DelayLength,
    ::testing::Values(LengthCase { 120.0, 44100.0f, 7, 22050 }, // a quarter at 120
        LengthCase { 60.0, 44100.0f, 4, 44100 }, // a half note (2 s) halved to fit 1.3 s
        LengthCase { 120.0, 48000.0f, 10, 12000 }, // an eighth
        LengthCase { 140.0, 44100.0f, 13, 4725 }, // a sixteenth: 0.10714 s
        LengthCase { 90.0, 96000.0f, 22, 80000 }, // 5/8: 1.6667 s halved to 0.8333 s
        LengthCase { 90.0, 48000.0f, 4, 32000 }, // a half note (1.3333 s) halved to 0.6667 s
        LengthCase { 120.0, 44100.0f, 18, 1378 }, // a sixty-fourth: 31.25 ms
        LengthCase { 120.0, 8000.0f, 7, 4000 })); // the lowest rate a host runs

// A program change while echoes sound fades them out (5 ms) rather than
// cutting them, and the echoes of what comes after fade in: wherever in the
// tone's period the change comes, no step beyond what the tone and its
// echoes make themselves.
TEST(DelayVek, AProgramChangeFadesTheEchoesRatherThanCuttingThem)
{
    for (int k = 0; k < 8; ++k) {
        Rig rig;
        rig.hardLeftRight(50);
        rig.set(D::SyncLeft, 16); // 1/32: 2756 frames
        rig.set(D::SyncRight, 13); // 1/16: 5513 frames
        const int before = 12000 + 7 * k;
        // The same sine both sides, from phase 0: its echoes start smoothly.
        const std::vector<float> wave = sine(220.0, 44100.0, before + 12000, 0.5f, 0.0);
        const Stereo tone { wave, wave };
        Stereo first = silence(before), second = silence(12000);
        std::copy_n(tone.l.begin(), before, first.l.begin());
        std::copy_n(tone.r.begin(), before, first.r.begin());
        std::copy_n(tone.l.begin() + before, 12000, second.l.begin());
        std::copy_n(tone.r.begin() + before, 12000, second.r.begin());
        std::vector<float> out = rig.run(first).l;
        rig.m.handlePrgChanged();
        const std::vector<float> after = rig.run(second).l;
        out.insert(out.end(), after.begin(), after.end());
        const double own = audio::largestStep(out, 9000, static_cast<size_t>(before));
        EXPECT_LT(audio::largestStep(out, static_cast<size_t>(before)), 3.0 * own) << k;
    }
}

// A program change fades the old echoes out, and from there on the lines
// hold nothing the new program hears. The block where the fade ended made a
// pass over both lines to clear them (1.3 s each, 2 MB at 192 kHz), which
// took it past its period at high rates: the lines are forgotten instead,
// and what they held reads as silence until it is written over.
TEST(DelayVek, AProgramChangeForgetsTheOldEchoesWithoutAPassOverTheLines)
{
    Rig rig;
    rig.hardLeftRight(60);
    rig.set(D::SyncLeft, 13); // 1/16
    rig.set(D::SyncRight, 7); // 1/2
    const int line = rig.m.getLineSize();
    const std::vector<float> wave = sine(220.0, 44100.0, static_cast<size_t>(line) + 4410, 0.5f, 0.0);
    rig.run(Stereo { wave, wave });
    rig.m.handlePrgChanged();
    // Past the fade-out (5 ms) into silence.
    rig.run(silence(4 * MaxBlockSize));
    for (int i = 0; i < 2; ++i) {
        const std::span<float> held = rig.m.getLine(i);
        const auto sounding = std::count_if(held.begin(), held.end(), [](float v) { return v != 0.0f; });
        EXPECT_GT(sounding, line / 2) << "line " << i << ": cleared in one block";
    }
    const Stereo after = rig.run(silence(line + 4410));
    for (const std::vector<float>* side : { &after.l, &after.r })
        EXPECT_EQ(audio::peak(*side), 0.0) << "an old echo came back";
}

// A new length right after a program change's fade, from a new note value
// or the host's tempo, crossfades from the tap at the old length: the lines
// were forgotten where the fade ended, so both taps read silence there, and
// with the input silent the outputs stay silent, at both lengths' sides.
TEST(DelayVek, ACrossfadeRightAfterAProgramChangeReadsNoneOfTheForgottenEchoes)
{
    const struct {
        const char* what;
        std::function<void(Rig&)> change;
    } cases[] = {
        { "a new note value", [](Rig& rig) { rig.set(D::SyncLeft, 10); } }, // 1/4 to 1/8
        { "a new tempo",
            [](Rig& rig) {
                rig.host.tempo.set(90.0);
                rig.m.notifyBPMChange();
            } },
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.hardLeftRight(60);
        rig.set(D::SyncLeft, 7); // 1/4: 22050 frames
        rig.set(D::SyncRight, 10); // 1/8
        const int line = rig.m.getLineSize();
        const std::vector<float> wave = sine(220.0, 44100.0, line, 0.5f, 0.0);
        rig.run(Stereo { wave, wave });
        rig.m.handlePrgChanged();
        // The fade-out (220 frames) and one sub-block past it.
        rig.run(silence(5 * MaxBlockSize));
        const int before = rig.m.getLeftLength();
        c.change(rig);
        ASSERT_NE(rig.m.getLeftLength(), before) << c.what;
        const Stereo out = rig.run(silence(4410));
        EXPECT_EQ(audio::peak(out.l), 0.0) << c.what << ": a forgotten echo through the old tap";
        EXPECT_EQ(audio::peak(out.r), 0.0) << c.what << ": a forgotten echo through the old tap";
    }
}

// A program change made while the input is silent, the delay switched off
// for good after a sound: while it runs on, after its run-on ran out, or
// where the run-on runs out during the change's fade. The next sound (a
// click) echoes as in a new module given the new program: its echoes, once
// the old ones are out of earshot, have nothing of them to fade out.
TEST(DelayVek, TheSoundAfterAProgramChangeMadeWhileQuietEchoesAsInANewModule)
{
    constexpr int N = 32; // frames a sub-block
    const auto newProgram = [](Rig& rig) {
        rig.hardLeftRight(30);
        rig.set(D::SyncLeft, 16); // 1/32
        rig.set(D::SyncRight, 13); // 1/16
    };
    Rig fresh;
    newProgram(fresh);
    const Stereo click = impulse(20000, 1.0f, 0.0f);
    const Stereo expected = fresh.run(click, N);
    const struct {
        const char* when;
        int fromEnd; // sub-blocks from the change to the run-on's end
    } cases[] = {
        { "while it runs on", 40 },
        { "as its run-on runs out, mid-fade", 3 },
        { "after its run-on ran out", -10 },
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.hardLeftRight(0);
        rig.set(D::SyncLeft, 18); // 1/64
        rig.set(D::SyncRight, 18);
        // A sound in sub-block 0, then the run-on's sub-blocks.
        const int runOn = (static_cast<int>(rig.m.getFadeTime() * 44100.0f) + N - 1) / N;
        const int change = 1 + runOn - c.fromEnd;
        const Stereo before = rig.run(impulse(change * N, 1.0f, 1.0f), N, [](int b) { return b == 0; });
        ASSERT_GT(peakFrom(before.l, 1), 0.1f) << c.when << ": the echoes before the change";
        rig.m.handlePrgChanged();
        newProgram(rig);
        rig.run(silence(std::max(c.fromEnd, 0) * N + 10 * N), N, [](int) { return false; });
        ASSERT_FALSE(rig.rendered.back()) << c.when;
        const Stereo out = rig.run(click, N);
        EXPECT_LT(audio::differenceDb(expected.l, out.l), -120.0) << c.when;
        EXPECT_LT(audio::differenceDb(expected.r, out.r), -120.0) << c.when;
    }
}

// The same material on both inputs.
Stereo both(const audio::Channel& x)
{
    return Stereo { x, x };
}

double largestStepOf(const Stereo& s, size_t from)
{
    return std::max(audio::largestStep(s.l, from), audio::largestStep(s.r, from));
}

// A host's new rate, without a switch-off, while a program change fades the
// old echoes out or the input into the cleared lines: a 220 Hz tone at
// -10 dBFS, from echoes of a dotted 1/8 and a 1/8 at 40 % feedback into a
// ping-pong of eighths at 50 %. Whatever rate the fade was counted at,
// nothing after the change comes out louder than after the same change once
// the fades are over.
struct RateChangeCase {
    float from, to;
};

class DelayRateChange : public ::testing::TestWithParam<RateChangeCase> { };

TEST_P(DelayRateChange, AFadeUnderWayComesOutNoLouderThanOneOver)
{
    const RateChangeCase c = GetParam();
    const double level = std::pow(10.0, -10.0 / 20.0);
    // The peak of both outputs over a second at the new rate, the rate
    // changed `at` frames after the program change.
    const auto peakAfterChange = [&](int at) {
        Rig rig(c.from);
        rig.set(D::Wet, 50);
        rig.set(D::Feedback, 40);
        rig.set(D::SyncLeft, 9); // dotted 1/8
        rig.set(D::SyncRight, 10); // 1/8
        const int settle = static_cast<int>(c.from * 0.5f);
        const audio::Channel first = audio::sine(220.0, c.from, static_cast<size_t>(settle + at), level);
        rig.run(both({ first.begin(), first.begin() + settle }));
        rig.m.handlePrgChanged();
        rig.set(D::Stereo, 100);
        rig.set(D::Feedback, 50);
        rig.set(D::SyncLeft, 10);
        rig.run(both({ first.begin() + settle, first.end() }));
        rig.m.setSampleRate(c.to);
        const double phase = 2.0 * Pi * 220.0 * (settle + at) / c.from;
        const Stereo out = rig.run(both(audio::sine(220.0, c.to, static_cast<size_t>(c.to), level, phase)));
        return std::max(peakFrom(out.l, 0), peakFrom(out.r, 0));
    };
    // The old echoes fade out over 5 ms, then the input fades in over 5 ms.
    const int fade = static_cast<int>(c.from * 0.005f);
    const float over = peakAfterChange(3 * fade);
    const struct {
        const char* phase;
        int at;
    } phases[] = { { "fading out", fade / 2 }, { "fading in", fade + fade / 2 } };
    for (const auto& p : phases) {
        const float peak = peakAfterChange(p.at);
        EXPECT_LE(peak, 1.01f * over) << c.from << " to " << c.to << " Hz, " << p.phase << ": " << peak
                                      << " where the fades over give " << over;
    }
}

INSTANTIATE_TEST_SUITE_P(RatePairs, DelayRateChange,
    ::testing::Values(RateChangeCase { 384000.0f, 8000.0f }, RateChangeCase { 8000.0f, 384000.0f },
        RateChangeCase { 192000.0f, 44100.0f }, RateChangeCase { 44100.0f, 96000.0f }));

struct TempoChangeCase {
    float rate;
    int n; // frames a sub-block
    int every; // frames between two tempos of the ramp
    bool chord; // or a 220 Hz tone
};

class DelayTempoChange : public ::testing::TestWithParam<TempoChangeCase> { };

// The host's tempo ramped from 120 to 100 bpm over 2 s, with the feedback
// running through both lines: whatever the sub-blocks and however often a
// new tempo comes (a crossfade may still be under way), the echoes move
// without a step beyond three times those the delay makes at either tempo.
TEST_P(DelayTempoChange, ARampMovesTheEchoesWithoutAStep)
{
    const TempoChangeCase c = GetParam();
    const int settle = static_cast<int>(c.rate * 1.5), ramp = static_cast<int>(c.rate * 2.0);
    const int frames = settle + ramp + static_cast<int>(c.rate * 0.5);
    const Stereo in = both(c.chord ? audio::chord(c.rate, frames) : audio::sine(220.0, c.rate, frames));
    const auto made = [&](Rig& rig) {
        rig.hardLeftRight(40);
        rig.set(D::Stereo, 50);
        rig.set(D::SyncLeft, 10); // 1/8
        rig.set(D::SyncRight, 12); // dotted 1/16
    };
    double own = 0.0;
    for (double bpm : { 120.0, 100.0 }) {
        Rig steady(c.rate, bpm);
        made(steady);
        own = std::max(own, largestStepOf(steady.run(in, c.n), static_cast<size_t>(settle)));
    }
    Rig rig(c.rate);
    made(rig);
    Stereo out = rig.run(
        Stereo { { in.l.begin(), in.l.begin() + settle }, { in.r.begin(), in.r.begin() + settle } }, c.n);
    for (int at = settle; at < frames; at += c.every) {
        rig.host.tempo.set(120.0 - 20.0 * std::min(1.0, static_cast<double>(at - settle) / ramp));
        rig.m.notifyBPMChange();
        const int k = std::min(c.every, frames - at);
        const Stereo part = rig.run(Stereo { { in.l.begin() + at, in.l.begin() + at + k },
                                        { in.r.begin() + at, in.r.begin() + at + k } },
            c.n);
        out.l.insert(out.l.end(), part.l.begin(), part.l.end());
        out.r.insert(out.r.end(), part.r.begin(), part.r.end());
    }
    const double step = largestStepOf(out, static_cast<size_t>(settle));
    EXPECT_LT(step, 3.0 * own) << step / own << " times its own";
    // At the new tempo the echoes sit on its note values again: an eighth
    // at 100 bpm.
    EXPECT_EQ(rig.m.getLeftLength(), static_cast<int>(c.rate * 0.3 + 0.5));
}

INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, DelayTempoChange,
    ::testing::Values(TempoChangeCase { 44100.0f, 64, 64, false }, TempoChangeCase { 44100.0f, 64, 64, true },
        TempoChangeCase { 22050.0f, 1, 1, false }, // a new tempo every frame
        TempoChangeCase { 48000.0f, 17, 4096, true }, TempoChangeCase { 96000.0f, 64, 333, false },
        TempoChangeCase { 96000.0f, 33, 1000, true }));

// Once the echoes have moved to a new tempo they come exactly where its
// note values put them, as from the start.
TEST(DelayVek, AfterATempoChangeTheEchoComesOnTheNewNoteValue)
{
    Rig rig;
    rig.hardLeftRight();
    rig.set(D::SyncLeft, 10); // 1/8: 11025 frames at 120 bpm
    rig.set(D::SyncRight, 16);
    rig.run(both(audio::sine(220.0, 44100.0, 30000)));
    rig.host.tempo.set(90.0);
    rig.m.notifyBPMChange();
    ASSERT_EQ(rig.m.getLeftLength(), 14700);
    // The lines played out (silence for longer than both), then a click.
    rig.run(silence(20000));
    const Stereo out = rig.run(impulse(16000, 1.0f, 0.0f));
    EXPECT_EQ(firstEcho(out.l, 1), std::make_pair(14701, 0.5f));
}

// A wet share the host writes before each of its blocks, a new one each
// block, moves across each block from the last value to the new one: a
// line at every block size. A constant into the lines makes the echo a
// constant, so the left output is 1 + the left weight, which is the wet
// share at "Stereo" 100 %.
TEST(DelayVek, AWetRampWrittenOnceABlockPlaysAsALine)
{
    for (int block : { 64, 333, 4096 }) {
        Rig rig;
        rig.hardLeftRight();
        rig.set(D::SyncLeft, 18); // 1/64: 1378 frames
        rig.set(D::SyncRight, 18);
        rig.set(D::Wet, 0);
        const Stereo one { std::vector<float>(MaxBlockSize, 1.0f), std::vector<float>(MaxBlockSize, 1.0f) };
        const int settle = (1400 + block - 1) / block * block;
        std::vector<float> got;
        for (int step = 0; step <= 10; ++step) {
            if (step > 0)
                rig.set(D::Wet, 10 * step);
            for (int at = 0; at < (step == 0 ? settle : block); at += MaxBlockSize) {
                const int k = std::min(MaxBlockSize, (step == 0 ? settle : block) - at);
                rig.m.setHostBlockLeft((step == 0 ? settle : block) - at);
                const Stereo out = rig.run(
                    Stereo { { one.l.begin(), one.l.begin() + k }, { one.r.begin(), one.r.begin() + k } });
                if (step > 0)
                    got.insert(got.end(), out.l.begin(), out.l.end());
            }
        }
        double worst = 0.0;
        for (int i = 0; i < static_cast<int>(got.size()); ++i) {
            const int b = i / block, j = i % block;
            const double line = 0.1 * b + 0.1 * (j + 1) / block;
            worst = std::max(worst, std::fabs(got[i] - 1.0 - line));
        }
        EXPECT_LT(worst, 1e-5) << block << "-frame blocks";
    }
}

TEST(DelayVek, RightLineFollowsTheLeftAndFeedbackRunsThroughBoth)
{
    Rig rig;
    rig.hardLeftRight(50);
    rig.set(D::SyncLeft, 16); // 1/32: 2756 frames
    rig.set(D::SyncRight, 13); // 1/16: 5513 frames
    const int L = rig.m.getLeftLength();
    const int R = rig.m.getRightLength();
    ASSERT_EQ(L, 2756);
    ASSERT_EQ(R, 5513);
    const int loop = L + R + 2;
    const Stereo out = rig.run(impulse(3 * loop + 100, 1.0f, 1.0f));
    // Left output: left line, echo k at L + 1 + k loops, halved each loop.
    for (int k = 0; k < 3; ++k) {
        const auto e = firstEcho(out.l, 1 + k * loop);
        EXPECT_EQ(e.first, L + 1 + k * loop) << k;
        EXPECT_NEAR(e.second, std::pow(0.5f, k), 1e-6) << k;
        const auto r = firstEcho(out.r, 1 + k * loop);
        EXPECT_EQ(r.first, L + R + 2 + k * loop) << k;
        EXPECT_NEAR(r.second, std::pow(0.5f, k), 1e-6) << k;
    }
}

struct SpreadCase {
    int stereo; // percent
    int wet; // percent
    float leftHearsLeft, leftHearsRight, rightHearsLeft, rightHearsRight;
};

class DelaySpread : public ::testing::TestWithParam<SpreadCase> { };

TEST_P(DelaySpread, WeightsOfTheTwoLinesInTheTwoOutputs)
{
    const SpreadCase c = GetParam();
    Rig rig;
    rig.set(D::Wet, c.wet);
    rig.set(D::Stereo, c.stereo);
    rig.set(D::SyncLeft, 16);
    rig.set(D::SyncRight, 16);
    const int L = rig.m.getLeftLength();
    const Stereo out = rig.run(impulse(2 * L + 100, 2.0f, 0.0f)); // line input 1.0
    EXPECT_NEAR(out.l[L + 1], c.leftHearsLeft, 1e-6);
    EXPECT_NEAR(out.l[2 * L + 2], c.leftHearsRight, 1e-6);
    EXPECT_NEAR(out.r[L + 1], c.rightHearsLeft, 1e-6);
    EXPECT_NEAR(out.r[2 * L + 2], c.rightHearsRight, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Stereo, DelaySpread,
    ::testing::Values(SpreadCase { 0, 50, 0.5f, 0.5f, 0.5f, 0.5f }, // both hear 0.5 (l + r)
        SpreadCase { 100, 100, 1.0f, 0.0f, 0.0f, 1.0f }, SpreadCase { -100, 100, 0.0f, 1.0f, 1.0f, 0.0f },
        SpreadCase { 50, 100, 1.125f, 0.375f, 0.375f, 1.125f })); // w = 1.5

TEST(DelayVek, FxAmountZeroLeavesTheDrySignalAlone)
{
    Rig rig;
    rig.hardLeftRight(90);
    rig.set(D::SyncLeft, 18);
    rig.set(D::SyncRight, 18);
    rig.m.setFxAmount(0.0f);
    Stereo in = silence(20000);
    for (int i = 0; i < 20000; ++i) {
        in.l[i] = std::sin(i * 0.01f);
        in.r[i] = std::cos(i * 0.013f);
    }
    const Stereo out = rig.run(in);
    EXPECT_EQ(out.l, in.l);
    EXPECT_EQ(out.r, in.r);
}

TEST(DelayVek, FadeTimeFollowsFeedbackAndLineTimes)
{
    Rig rig;
    rig.set(D::SyncLeft, 7); // 0.5 s
    rig.set(D::SyncRight, 10); // 0.25 s
    // Without feedback: two passes of both lines (0.75 s), and 0.1 s more.
    EXPECT_NEAR(rig.m.getFadeTime(), 1.6, 1e-4);
    // At 99 % an echo needs 1851.45 passes to fall 160 dB.
    rig.set(D::Feedback, 99);
    EXPECT_NEAR(rig.m.getFadeTime(), 1388.69, 0.01);

    // A tempo change reaches the lengths and the fade time: at half the
    // tempo the lines take 1.5 s.
    rig.host.tempo.set(60.0);
    rig.m.notifyBPMChange();
    EXPECT_EQ(rig.m.getLeftLength(), 44100);
    EXPECT_NEAR(rig.m.getFadeTime(), 2777.27, 0.01);
}

// The echoes of a click, measured: on the left output (which hears the
// left line) echo k comes k loops after the first and falls by the feedback
// per loop, so it drops 160 dB below the click after 8 / log10(1 / feedback)
// loops (11.4 at 20 %, 26.6 at 50 %, 174.8 at 90 %); the fade time lasts
// until then.
TEST(DelayVek, EchoesFall160DbWithinTheFadeTime)
{
    const struct {
        int feedback;
        double loops;
    } cases[] = { { 20, 11.4 }, { 50, 26.6 }, { 90, 174.8 } };
    for (const auto& c : cases) {
        Rig rig;
        rig.hardLeftRight(c.feedback);
        rig.set(D::SyncLeft, 18); // 1/64: 1378 frames
        rig.set(D::SyncRight, 18);
        const int loop = rig.m.getLeftLength() + rig.m.getRightLength() + 2;
        const Stereo out = rig.run(impulse(static_cast<int>((c.loops + 3) * loop), 1.0f, 1.0f));
        int last = 0;
        for (int i = 1; i < static_cast<int>(out.l.size()); ++i)
            if (std::fabs(out.l[i]) >= 1e-8f)
                last = i;
        const double loops = static_cast<double>(last - rig.m.getLeftLength() - 1) / loop;
        EXPECT_EQ(loops, std::floor(loops)) << c.feedback; // on an echo
        EXPECT_NEAR(loops, c.loops, 1.0) << c.feedback;
        EXPECT_GE(rig.m.getFadeTime() * 44100.0f, static_cast<float>(last)) << c.feedback;
        EXPECT_LT(rig.m.getFadeTime() * 44100.0f, static_cast<float>(last + 2 * loop + 4410)) << c.feedback;
    }
}

TEST(DelayVek, RunsOnForItsFadeTimeAfterSwitchOff)
{
    Rig rig;
    rig.hardLeftRight(0);
    rig.set(D::SyncLeft, 16); // 1/32 = 0.0625 s
    rig.set(D::SyncRight, 16);
    const float fade = rig.m.getFadeTime(); // 2 x 0.0625 x 2 + 0.1 = 0.35 s
    EXPECT_NEAR(fade, 0.35f, 1e-4);
    const int runOnBlocks = static_cast<int>(std::ceil(static_cast<int>(fade * 44100.0f) / 64.0));
    // On for one block with an impulse, then off: the echoes still come out.
    const Stereo out = rig.run(impulse(64 * (runOnBlocks + 5), 1.0f, 0.0f), 64, [](int b) { return b == 0; });
    const int L = rig.m.getLeftLength();
    EXPECT_FLOAT_EQ(out.l[L + 1], 0.5f);
    // The switch-off block and those while the counter stays positive.
    int offBlocks = 0;
    for (size_t b = 1; b < rig.rendered.size(); ++b)
        offBlocks += rig.rendered[b] ? 1 : 0;
    EXPECT_EQ(offBlocks, runOnBlocks);
    EXPECT_TRUE(
        std::all_of(rig.rendered.begin(), rig.rendered.begin() + runOnBlocks + 1, [](bool r) { return r; }));
}

TEST(DelayVek, TinyFeedbackIsFlushedToSilence)
{
    Rig rig;
    rig.hardLeftRight(99);
    rig.set(D::SyncLeft, 18);
    rig.set(D::SyncRight, 18);
    const Stereo out = rig.run(impulse(10000, 1e-30f, 1e-30f));
    for (int i = 1; i < 10000; ++i) {
        ASSERT_EQ(out.l[i], 0.0f) << i;
        ASSERT_EQ(out.r[i], 0.0f) << i;
    }
}

TEST(DelayVek, FullScaleFeedbackStaysFinite)
{
    Rig rig(44100.0f, 240.0);
    rig.hardLeftRight(99);
    rig.set(D::SyncLeft, 18);
    rig.set(D::SyncRight, 18);
    Stereo in = silence(200000);
    for (int i = 0; i < 200000; ++i)
        in.l[i] = in.r[i] = (i / 50) % 2 ? 1.0f : -1.0f;
    const Stereo out = rig.run(in);
    for (int i = 0; i < 200000; ++i) {
        ASSERT_TRUE(std::isfinite(out.l[i]) && std::fabs(out.l[i]) < 200.0f) << i;
        ASSERT_TRUE(std::isfinite(out.r[i]) && std::fabs(out.r[i]) < 200.0f) << i;
    }
}

TEST(DelayVek, LinesOnlyWhileActiveAboveTheLowestRate)
{
    Rig rig;
    EXPECT_TRUE(rig.m.hasLines());
    rig.m.setInactive();
    EXPECT_FALSE(rig.m.hasLines());
    EXPECT_FALSE(rig.m.getFlagReady());
    EXPECT_EQ(rig.m.getFadeTime(), 0.0f);
    // Rendering without lines writes nothing and does not crash.
    rig.set(D::Wet, 100);
    const Stereo in = impulse(256, 1.0f, 1.0f);
    EXPECT_EQ(rig.run(in).l, in.l);

    rig.m.setActive();
    EXPECT_TRUE(rig.m.hasLines());
    EXPECT_TRUE(rig.m.getFlagReady());

    Rig low(1000.0f);
    EXPECT_TRUE(low.m.hasLines()); // allocated on the rate change while active...
    EXPECT_FALSE(low.m.getFlagReady()); // ...but no host runs this low
    EXPECT_EQ(low.run(in).l, in.l);
}

TEST(DelayVekConcurrency, SwitchingOffWhileTheAudioThreadRenders)
{
    Rig rig;
    rig.hardLeftRight(50);
    rig.set(D::SyncLeft, 18);
    rig.set(D::SyncRight, 18);
    std::atomic<bool> stop { false };
    std::thread audio([&] {
        const Stereo in = impulse(64, 1.0f, 1.0f);
        while (!stop.load())
            rig.run(in);
    });
    for (int i = 0; i < 20; ++i) {
        rig.m.setInactive();
        rig.m.setActive();
        rig.set(D::SyncLeft, 10 + i % 8);
    }
    stop.store(true);
    audio.join();
    EXPECT_TRUE(rig.m.hasLines());
}

} // namespace
