#include "ModuleRig.h"

#include "effect/ChorusM.h"
#include "framework/Parameter.h"
#include "tests/support/ColumnTable.h"
#include "tests/support/Fft.h"
#include "tests/support/Signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace chorus_m_test {

using C = ChorusM_c;

struct Rig : ModuleRig<ChorusM_c> {
    explicit Rig(float rate = 44100.0f)
        : ModuleRig(rate, false)
    {
    }
    // Voice B's settings at blend 1: what the effect's coupling leaves audible.
    void voiceB(int wetPercent, int timeCentiMs, int feedbackMilli, int freqCentiHz)
    {
        m.setBlend(1.0);
        set(C::WetB, wetPercent);
        set(C::TimeB, timeCentiMs);
        set(C::FeedbackB, feedbackMilli);
        set(C::FreqB, freqCentiHz);
    }
    // One setting as the effect's coupling keeps the two voices: voice A
    // dry, its time, feedback and frequency voice B's.
    void coupled(int column, int raw)
    {
        set(column, raw);
        if (column != C::WetB)
            set(column - 1, raw);
    }
    // Voice B's settings at blend 1, coupled as the effect keeps them.
    void coupledB(int wetPercent, int timeCentiMs, int feedbackMilli, int freqCentiHz)
    {
        m.setBlend(1.0);
        coupled(C::WetB, wetPercent);
        coupled(C::TimeB, timeCentiMs);
        coupled(C::FeedbackB, feedbackMilli);
        coupled(C::FreqB, freqCentiHz);
    }
};

// A host's rate and block size.
struct Host {
    double rate;
    int block;
};

// Frames [from, from + frames) of a signal.
Stereo slice(const Stereo& s, size_t from, size_t frames)
{
    const auto at = [&](const std::vector<float>& x) {
        return std::vector<float>(
            x.begin() + static_cast<long>(from), x.begin() + static_cast<long>(from + frames));
    };
    return Stereo { at(s.l), at(s.r) };
}

void append(Stereo& to, const Stereo& s)
{
    to.l.insert(to.l.end(), s.l.begin(), s.l.end());
    to.r.insert(to.r.end(), s.r.begin(), s.r.end());
}

// Plays a signal as the chain does a host's blocks of `block` frames: cut
// into sub-blocks of at most 64, each told how much of the host's block is
// left. Before each host block `write` (given the block's first frame) sets
// what a host's automation sets there.
Stereo playInHostBlocks(Rig& rig, const Stereo& input, int block, const std::function<void(int)>& write)
{
    Stereo out;
    const int frames = static_cast<int>(input.l.size());
    for (int at = 0; at < frames; at += block) {
        write(at);
        const int end = std::min(at + block, frames);
        for (int sub = at; sub < end; sub += MaxBlockSize) {
            const int k = std::min(MaxBlockSize, end - sub);
            rig.m.setHostBlockLeft(end - sub);
            append(out, rig.run(slice(input, static_cast<size_t>(sub), static_cast<size_t>(k)), k));
        }
    }
    return out;
}

// The material the sound tests play, on both sides.
enum class Material { Tone, Chord, Noise };

const char* nameOf(Material m)
{
    return m == Material::Tone ? "a 220 Hz tone" : m == Material::Chord ? "a chord" : "noise";
}

Stereo materialOf(Material m, double rate, size_t frames)
{
    switch (m) {
    case Material::Tone: // a sine and its cosine: the two sides never cancel
        return Stereo { audio::sine(220.0, rate, frames, 0.5),
            audio::sine(220.0, rate, frames, 0.5, Pi / 2) };
    case Material::Chord:
        return Stereo { audio::chord(rate, frames), audio::chord(rate, frames) };
    case Material::Noise:
        break;
    }
    return Stereo { audio::noise(frames, 1), audio::noise(frames, 2) };
}

TEST(ChorusM, ParameterTable)
{
    Rig rig;
    Parameter_c* p = rig.m.getRenderParaPtr(0);
    ASSERT_NE(p, nullptr);
    expectColumns(p,
        {
            // column, name, low, high, default
            { C::Version, "Version", 200, 9900, 200 },
            { C::WetA, "Chorus Wet A", 0, 100, 0 },
            { C::WetB, "Chorus Wet B", 0, 100, 0 },
            { C::TimeA, "Chorus Time A", 100, 2100, 200 },
            { C::TimeB, "Chorus Time B", 100, 2100, 200 },
            { C::SpeedA, "Chorus Speed A", 1, 17, 7 },
            { C::SpeedB, "Chorus Speed B", 1, 17, 7 },
            { C::FeedbackA, "Chorus Feedback A", 0, 999, 0 },
            { C::FeedbackB, "Chorus Feedback B", 0, 999, 0 },
            { C::FreqA, "Chorus Freq A", 20, 1000, 200 },
            { C::FreqB, "Chorus Freq A", 20, 1000, 200 },
        });
    EXPECT_FLOAT_EQ(p[C::TimeA].getFl(), 2.0f); // milliseconds
    EXPECT_FLOAT_EQ(p[C::FeedbackB].getLogFactor(), -2.0f);
    EXPECT_EQ(rig.m.getChunkId(), 0x56434D31); // 'VCM1'
}

TEST(ChorusM, LineLengthIsAPowerOfTwoAbove21ms)
{
    EXPECT_EQ(C::lineLengthFor(44100.0f), 1024);
    EXPECT_EQ(C::lineLengthFor(48000.0f), 1024);
    EXPECT_EQ(C::lineLengthFor(96000.0f), 2048);
    EXPECT_EQ(C::lineLengthFor(8000.0f), 256);
    Rig low(900.0f); // no lines at 1000 Hz or below: nothing renders
    EXPECT_EQ(low.m.getLineLength(), 0);
    EXPECT_FALSE(low.m.getFlagReady());
    const Stereo out = low.run(impulse(128, 1.0f, 1.0f));
    EXPECT_EQ(peakFrom(out.l, 0), 0.0f);
}

TEST(ChorusM, SoftSaturationOfTheDryPath)
{
    EXPECT_NEAR(C::saturate(1e-4) / 1e-4, 0.99, 1e-4);
    EXPECT_NEAR(C::saturate(1.0), 1.047, 1e-3);
    EXPECT_NEAR(C::saturate(3.0), 1.61, 5e-3);
    EXPECT_NEAR(C::saturate(-3.0), -1.61, 5e-3);
}

TEST(ChorusM, DryPathIsDcFreeWithGain099WhenDry)
{
    Rig rig;
    // A small 1 kHz tone plus DC: the tone passes at 0.99, the DC goes.
    // The DC blocker's time constant is 1/6 s: measure after 1.5 s.
    Stereo in = quadratureTone(88200, 1000.0, 0.01f);
    for (int i = 0; i < 88200; ++i)
        in.l[i] += 0.005f;
    const Stereo out = rig.run(in);
    EXPECT_NEAR(peakFrom(out.l, 66150), 0.0099f, 0.00002f);
    EXPECT_NEAR(peakFrom(out.r, 66150), 0.0099f, 0.00002f);
    double mean = 0.0;
    for (size_t i = 66150; i < out.l.size(); ++i)
        mean += out.l[i];
    EXPECT_NEAR(mean / 22050, 0.0, 1e-5);
}

TEST(ChorusM, BlendFadesFromVoiceAToVoiceB)
{
    const Stereo in = quadratureTone(8192, 440.0, 0.5f);
    Rig dry;
    const Stereo ref = dry.run(in);

    Rig a; // voice B wet, blend 0: voice A's dry setting is heard
    a.voiceB(100, 500, 0, 300);
    a.m.setBlend(0.0);
    a.m.cachePara(CacheReason_t::ParaChanged, 0, -1);
    EXPECT_EQ(a.run(in).l, ref.l);

    Rig b;
    b.voiceB(100, 500, 0, 300);
    const Stereo wet = b.run(in);
    double diff = 0.0;
    for (size_t i = 0; i < wet.l.size(); ++i)
        diff += std::fabs(wet.l[i] - ref.l[i]);
    EXPECT_GT(diff / wet.l.size(), 0.01);
    EXPECT_DOUBLE_EQ(b.m.getWet(), 0.5);
}

TEST(ChorusM, SweepsStayInsideTheLineAndRunOpposite)
{
    Rig rig;
    rig.voiceB(100, 2100, 500, 1000); // longest time, fastest sweep
    const double half = 44100 * 0.5 * 0.001 * 21.0;
    double maxOffset = 0.0;
    int opposite = 0;
    int checks = 0;
    const Stereo block = quadratureTone(64, 300.0, 0.9f);
    for (int b = 0; b < 20000; ++b) {
        rig.run(block);
        ASSERT_DOUBLE_EQ(rig.m.getHalfTime(), half);
        maxOffset
            = std::max({ maxOffset, std::fabs(rig.m.getSweepOffset(0)), std::fabs(rig.m.getSweepOffset(1)) });
        // Taps stay between write - 2 half + 1 and write - 1.
        const double base = rig.m.getReadBase() - rig.m.getWriteIndex();
        ASSERT_GE(base + rig.m.getSweepOffset(0), -2 * half) << b;
        ASSERT_LE(base + rig.m.getSweepOffset(0), 0.0) << b;
        ++checks;
        opposite += (rig.m.getSweepStep(0) < 0) != (rig.m.getSweepStep(1) < 0) ? 1 : 0;
    }
    EXPECT_LE(maxOffset, half - 1.0);
    EXPECT_GT(maxOffset, half * 0.9); // the sweep uses its range
    EXPECT_GT(opposite, checks * 9 / 10);
}

TEST(ChorusM, LoudInputWithFullFeedbackStaysFiniteAndBounded)
{
    Rig rig;
    rig.voiceB(100, 100, 999, 1000);
    Stereo in = silence(44100 * 4);
    for (size_t i = 0; i < in.l.size(); ++i)
        in.l[i] = in.r[i] = (i / 37) % 2 ? 4.0f : -4.0f;
    const Stereo out = rig.run(in);
    for (size_t i = 0; i < out.l.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out.l[i]) && std::fabs(out.l[i]) < 10.0f) << i;
        ASSERT_TRUE(std::isfinite(out.r[i]) && std::fabs(out.r[i]) < 10.0f) << i;
    }
    // Silence afterwards dies away to exact zeros: no denormals left behind.
    const Stereo tail = rig.run(silence(44100 * 20));
    EXPECT_EQ(peakFrom(tail.l, tail.l.size() - 4410), 0.0f);
    EXPECT_EQ(peakFrom(tail.r, tail.r.size() - 4410), 0.0f);
}

TEST(ChorusM, WriteIndexFoldShowsNoDiscontinuity)
{
    // Two choruses on the same input; one runs with its write index moved
    // by a whole number of lines to just below 2^21, so it folds back
    // during the test. Both must give the same output.
    Rig plain;
    Rig folded;
    for (Rig* r : { &plain, &folded })
        r->voiceB(80, 700, 600, 500);
    const Stereo warm = quadratureTone(4096, 220.0, 0.7f);
    plain.run(warm);
    folded.run(warm);
    const int line = folded.m.getLineLength();
    const int w = folded.m.getWriteIndex();
    const int target = C::FoldIndex - line + w % line;
    folded.m.setWriteIndexForTest(target);
    ASSERT_LT(folded.m.getWriteIndex(), C::FoldIndex);
    ASSERT_EQ(folded.m.getWriteIndex() % line, w % line);

    const Stereo in = quadratureTone(64 * 20, 330.0, 0.7f);
    const Stereo a = plain.run(in);
    const Stereo b = folded.run(in);
    EXPECT_LT(folded.m.getWriteIndex(), 2 * line + 64 * 20); // it folded
    for (size_t i = 0; i < a.l.size(); ++i) {
        ASSERT_NEAR(a.l[i], b.l[i], 1e-4) << i;
        ASSERT_NEAR(a.r[i], b.r[i], 1e-4) << i;
    }
}

TEST(ChorusM, RunsOnHalfASecondAfterSwitchOff)
{
    Rig rig;
    rig.voiceB(100, 2000, 0, 100);
    const Stereo out = rig.run(quadratureTone(64 * 400, 200.0, 0.5f), 64, [](int b) { return b < 2; });
    int offBlocks = 0;
    for (size_t b = 2; b < rig.rendered.size(); ++b)
        offBlocks += rig.rendered[b] ? 1 : 0;
    EXPECT_EQ(offBlocks, 345); // 22050 frames
    // While running on it still writes; after that the output stays empty.
    EXPECT_GT(peakFrom(std::vector<float>(out.l.begin() + 64 * 300, out.l.begin() + 64 * 346), 0), 0.0f);
    EXPECT_EQ(peakFrom(std::vector<float>(out.l.begin() + 64 * 348, out.l.end()), 0), 0.0f);
}

// Switched off and on, the chorus plays the same whatever it played
// before: its sweeps start as they did at the first switch-on, whichever way
// they ran (left running the other way, they put a program change's peak at
// other frames after each switch-on). After playing for as long as it takes
// the sweeps to turn none to several times.
TEST(ChorusM, AfterASwitchOnItPlaysTheSameWhateverItPlayedBefore)
{
    const Stereo tone = quadratureTone(8192, 3000.0, 0.5f);
    const auto afterPlaying = [&tone](int frames) {
        Rig rig;
        rig.voiceB(100, 2100, 730, 1000);
        rig.run(quadratureTone(frames, 440.0, 0.5f));
        rig.m.initBuffer();
        return rig.run(tone);
    };
    const Stereo first = afterPlaying(64);
    for (int played : { 40000, 90000, 150000, 230000 }) {
        const Stereo later = afterPlaying(played);
        EXPECT_EQ(first.l, later.l) << "after " << played << " frames";
        EXPECT_EQ(first.r, later.r) << "after " << played << " frames";
    }
}

// A program change while the voices sound: neither side steps beyond the
// tone's own, whether the wet share, the delay time (which moves the taps)
// or the feedback changes. The new settings wait a latency, then the voices
// cross.
TEST(ChorusM, AProgramChangeWhileTheVoicesSoundDoesNotStep)
{
    const struct {
        const char* what;
        int wet[2], time[2], feedback[2];
    } cases[] = {
        { "wet in", { 0, 100 }, { 800, 800 }, { 0, 0 } },
        { "wet out", { 100, 0 }, { 800, 800 }, { 0, 0 } },
        { "shorter time", { 100, 100 }, { 800, 200 }, { 0, 0 } },
        { "longer time", { 100, 100 }, { 200, 800 }, { 0, 0 } },
        { "feedback out", { 100, 100 }, { 800, 800 }, { 730, 0 } },
        { "another program", { 100, 0 }, { 800, 200 }, { 730, 0 } },
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.voiceB(c.wet[0], c.time[0], c.feedback[0], 60);
        const Stereo tone = quadratureTone(8192 + 4096, 220.0, 0.5f);
        const auto part = [&tone](int from, int frames) {
            return Stereo { std::vector<float>(tone.l.begin() + from, tone.l.begin() + from + frames),
                std::vector<float>(tone.r.begin() + from, tone.r.begin() + from + frames) };
        };
        Stereo out = rig.run(part(0, 8192));
        rig.voiceB(c.wet[1], c.time[1], c.feedback[1], 60);
        rig.m.handlePrgChanged();
        const Stereo after = rig.run(part(8192, 4096));
        for (bool left : { true, false }) {
            std::vector<float> x = left ? out.l : out.r;
            const std::vector<float>& y = left ? after.l : after.r;
            double own = audio::largestStep(x, 4096);
            x.insert(x.end(), y.begin(), y.end());
            own = std::max(own, audio::largestStep(x, x.size() - 2048));
            EXPECT_LT(audio::largestStep(x, 8192), 3.0 * own) << c.what << (left ? ", left" : ", right");
        }
    }
}

TEST(ChorusM, SwitchedOffItClearsTheLinesButAProgramChangeKeepsThem)
{
    // After the input stops, the line still sounds, after a program change
    // too (the voices sound on under the new settings); switched off
    // (initBuffer, as a suspend asks) nothing remains, not even what the dry
    // path's DC blocker held.
    Rig kept;
    Rig changed;
    Rig cleared;
    for (Rig* r : { &kept, &changed, &cleared }) {
        r->voiceB(100, 2000, 0, 100);
        r->run(quadratureTone(4096, 200.0, 0.9f));
    }
    changed.m.handlePrgChanged();
    cleared.m.initBuffer();
    EXPECT_GT(peakFrom(kept.run(silence(2048)).l, 0), 0.1f);
    EXPECT_GT(peakFrom(changed.run(silence(2048)).l, 0), 0.1f);
    EXPECT_EQ(peakFrom(cleared.run(silence(2048)).l, 0), 0.0f);
}

// The largest step in [from, to) of either side, against the signal's own:
// by how many times it exceeds it.
double stepOverOwn(const Stereo& out, size_t from, size_t to, const double own[2])
{
    return std::max(
        audio::largestStep(out.l, from, to) / own[0], audio::largestStep(out.r, from, to) / own[1]);
}

// A host jumps a setting every 100 ms while a sound plays: the sound takes
// each new value without a step larger than three times its own largest,
// settled before the jump or after it (over the second half of each
// stretch between two jumps). The wet share and the feedback glide as the
// gains they are; a new time moves the taps no faster than the line runs;
// a new speed only changes the sweeps' pace; the effect's amount moves
// them all. At the host's block sizes and rates.
TEST(ChorusM, ASettingAHostJumpsTakesItsNewValueWithoutAStep)
{
    struct Setting {
        const char* name;
        int column; // -1: the effect's amount, in thousandths
        int low, high;
    };
    const Setting wet { "Chorus Wet", C::WetB, 0, 100 }, time { "Chorus Time", C::TimeB, 100, 2100 },
        speed { "Chorus Speed", C::FreqB, 20, 1000 }, feedback { "Chorus Feedback", C::FeedbackB, 0, 999 },
        amount { "Fx Amount", -1, 0, 1000 };
    const std::vector<std::vector<Setting>> cases
        = { { wet }, { time }, { speed }, { feedback }, { amount }, { wet, time, speed, feedback, amount } };
    const Host hosts[] = { { 44100.0, 64 }, { 96000.0, 4096 }, { 48000.0, 7 } };
    for (const auto& jumped : cases) {
        std::string what;
        for (const Setting& s : jumped)
            what += std::string(what.empty() ? "" : ", ") + s.name;
        for (Material material : { Material::Tone, Material::Chord, Material::Noise }) {
            for (const auto& host : hosts) {
                Rig rig(static_cast<float>(host.rate));
                rig.coupledB(60, 800, 500, 300);
                const size_t period = static_cast<size_t>(host.rate * 0.1);
                const Stereo in = materialOf(material, host.rate, 14 * period);
                uint32_t seed = 12345;
                std::vector<size_t> jumps { 0 };
                const Stereo out = playInHostBlocks(rig, in, host.block, [&](int at) {
                    if (static_cast<size_t>(at) < jumps.back() + period)
                        return;
                    jumps.push_back(static_cast<size_t>(at));
                    for (const Setting& s : jumped) {
                        seed = seed * 1664525u + 1013904223u;
                        const int v = s.low
                            + static_cast<int>((seed >> 8) % static_cast<uint32_t>(s.high - s.low + 1));
                        if (s.column >= 0) {
                            rig.coupled(s.column, v);
                        } else {
                            rig.m.setBlend(v / 1000.0);
                            rig.m.cachePara(CacheReason_t::EffectAmount, 0, -1);
                        }
                    }
                });
                jumps.push_back(out.l.size());
                ASSERT_GE(jumps.size(), 12u);
                const auto settled = [&](size_t i, const std::vector<float>& x) {
                    return audio::largestStep(x, (jumps[i] + jumps[i + 1]) / 2, jumps[i + 1]);
                };
                double worst = 0.0;
                size_t at = 0;
                for (size_t i = 1; i + 1 < jumps.size(); ++i) {
                    const double own[2] = { std::max(settled(i - 1, out.l), settled(i, out.l)),
                        std::max(settled(i - 1, out.r), settled(i, out.r)) };
                    const double ratio = stepOverOwn(out, jumps[i], (jumps[i] + jumps[i + 1]) / 2, own);
                    if (ratio > worst) {
                        worst = ratio;
                        at = jumps[i];
                    }
                }
                EXPECT_LE(worst, 3.0) << what << " on " << nameOf(material) << " at " << host.rate
                                      << " Hz, blocks of " << host.block << ": the jump at frame " << at;
            }
        }
    }
}

// A host's ramp of "Chorus Wet", written before every block, plays as a
// line at any block size: across each block from the value before to the
// new one, and between the parameter's steps as the host's value lies. A
// level held through each block, or moving in the parameter's steps, would
// ripple at their pace into lines beside a tone.
TEST(ChorusM, AWetRampWrittenOnceABlockPlaysAsALine)
{
    const Host cases[]
        = { { 44100.0, 64 }, { 44100.0, 1000 }, { 44100.0, 4096 }, { 96000.0, 4096 }, { 48000.0, 7 } };
    for (const Host& c : cases) {
        Rig rig(static_cast<float>(c.rate));
        // The shortest time and the slowest sweep: the taps hold still.
        rig.coupledB(10, 100, 0, 20);
        // About 3 s measured, from the first tenth of the ramp on.
        const size_t window = c.rate > 50000.0 ? size_t(1) << 18 : size_t(1) << 17;
        const size_t frames = window + window / 4;
        const Stereo in { audio::sine(1000.0, c.rate, frames, 0.5),
            audio::sine(1000.0, c.rate, frames, 0.5, Pi / 2) };
        const Stereo out = playInHostBlocks(rig, in, c.block, [&](int at) {
            rig.m.setPara01(0, C::WetB, static_cast<float>(0.1 + 0.8 * at / static_cast<double>(frames)));
        });
        for (const std::vector<float>* side : { &out.l, &out.r }) {
            const double db
                = sidebandsUnderToneDb(side->data() + window / 8, window, 1000.0, c.rate, 10.0, 900.0);
            EXPECT_LT(db, -85.0) << c.rate << " Hz, blocks of " << c.block
                                 << (side == &out.l ? ", left" : ", right");
        }
    }
}

// A program change from a long time and a fast sweep: while the voices of
// the program before fade out, they are steered as ever, and never read
// past the newest frame into the oldest the line holds. The moments of the
// change are those at which a sweep heads for the newest frame as the fade
// begins (found on a twin chorus: the sweeps run the same whatever plays),
// and others spread over a sweep's period.
TEST(ChorusM, TheVoicesOfAProgramBeforeAreSteeredWhileTheyFadeOut)
{
    const struct {
        double rate;
        Material material;
        bool earlierTone; // a 3 kHz tone that stops before the fade
    } cases[] = { { 44100.0, Material::Tone, true }, { 44100.0, Material::Tone, false },
        { 44100.0, Material::Chord, false }, { 96000.0, Material::Tone, false } };
    const auto before = [](Rig& r) { r.voiceB(100, 2100, 0, 1000); };
    const auto after = [](Rig& r) {
        r.voiceB(50, 200, 0, 300);
        r.m.handlePrgChanged();
    };
    for (const auto& c : cases) {
        const float rate = static_cast<float>(c.rate);
        const int warm = static_cast<int>(c.rate * 0.1);
        // How long after the change the fade begins, and where the sweeps
        // head while the program before plays.
        int fadeAfter = 0;
        {
            Rig probe(rate);
            before(probe);
            probe.run(silence(warm));
            after(probe);
            while (probe.m.getHalfTime() > 100.0 && fadeAfter < warm * 10) {
                probe.run(silence(MaxBlockSize));
                fadeAfter += MaxBlockSize;
            }
            fadeAfter -= MaxBlockSize; // the targets are taken as the sub-block begins
        }
        const int fade = static_cast<int>(rate * 0.005f);
        std::vector<int> starts; // of the fade
        {
            Rig probe(rate);
            before(probe);
            probe.run(silence(warm + fadeAfter));
            const int grain = 16;
            for (int at = warm + fadeAfter, n = 0; n < static_cast<int>(c.rate * 0.45) / grain;
                 ++n, at += grain) {
                const double lim = probe.m.getHalfTime() - 1.0;
                bool heading = false;
                for (int i = 0; i < 2; ++i)
                    heading = heading
                        || (probe.m.getSweepStep(i) > 0.0
                            && probe.m.getSweepOffset(i) + fade / 4 * probe.m.getSweepStep(i) >= lim);
                if (heading || n % 128 == 0)
                    starts.push_back(at);
                probe.run(silence(grain), grain);
            }
        }
        ASSERT_GE(starts.size(), 12u);
        for (int start : starts) {
            Rig rig(rate);
            before(rig);
            const int change = start - fadeAfter;
            const int end = start + 3 * fade + 4096;
            Stereo in = materialOf(c.material, c.rate, static_cast<size_t>(end));
            // Where the taps of the program before can reach back to from
            // the fade's first frame on.
            const int reach = start - static_cast<int>(c.rate * 0.021) - 4;
            if (c.earlierTone) {
                const Stereo tone { audio::sine(3000.0, c.rate, static_cast<size_t>(end), 0.5),
                    audio::sine(3000.0, c.rate, static_cast<size_t>(end), 0.5, Pi / 2) };
                for (int i = 0; i < end; ++i) {
                    in.l[static_cast<size_t>(i)] = i < reach ? tone.l[static_cast<size_t>(i)] : 0.0f;
                    in.r[static_cast<size_t>(i)] = i < reach ? tone.r[static_cast<size_t>(i)] : 0.0f;
                }
            }
            Stereo out = rig.run(slice(in, 0, static_cast<size_t>(change)));
            after(rig);
            append(out, rig.run(slice(in, static_cast<size_t>(change), static_cast<size_t>(end - change))));
            const size_t from = static_cast<size_t>(start), to = static_cast<size_t>(start + 2 * fade);
            if (c.earlierTone) {
                // Nothing the taps may read holds the tone any more.
                EXPECT_LT(std::max(audio::peak(out.l, from, to), audio::peak(out.r, from, to)), 1e-3)
                    << c.rate << " Hz, the fade at frame " << start;
                continue;
            }
            // The two programs' own: the one before settled ahead of the
            // change, the new one after the fade.
            const auto own = [&](const std::vector<float>& x) {
                return std::max(audio::largestStep(
                                    x, static_cast<size_t>(change - warm / 2), static_cast<size_t>(change)),
                    audio::largestStep(x, static_cast<size_t>(end - 4096), static_cast<size_t>(end)));
            };
            const double owns[2] = { own(out.l), own(out.r) };
            EXPECT_LE(stepOverOwn(out, from - MaxBlockSize, to, owns), 3.0)
                << nameOf(c.material) << " at " << c.rate << " Hz, the fade at frame " << start;
        }
    }
}

} // namespace chorus_m_test
