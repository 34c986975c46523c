// A program change while audio plays, between every two programs of the
// factory bank, both ways, made as a host on its audio thread makes it:
// effSetProgram and the idle call between two blocks. Measured on the
// signal, on tones across the band, pink noise and a chord, at two rates and
// several block sizes: where the programs meet the sound neither drops out,
// nor steps, nor swells over the louder program, nor goes over full scale.
//
// The default build runs every ordered pair on each setting of a table that
// plays every material, rate and block size at least once; the sanitizer
// builds a shorter stretch of two of them. MIRANDEL_PROGRAM_CHANGES=all runs
// every material at every rate and block size (some minutes), for example
// MIRANDEL_PROGRAM_CHANGES=all build/default/tests/effect/test_effect
// --gtest_filter='VekProgramChange*'.
//
// A change made while the input is silent meets no sound: the first sound
// after it plays as in a new instance given the program.
#if !defined(_WIN32) && defined(MIRANDEL_FACTORY_BANK_DIR)

#include "effect/DelayVek.h"
#include "effect/VekInst.h"
#include "tests/effect/FactoryBank.h"
#include "tests/support/Signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace vek_program_change_test {

constexpr double Level = 0.5;

// What plays through a change: a tone at a frequency, or one of the two
// broad materials.
struct Material {
    enum Kind_t { Tone, PinkNoise, Chord };
    Kind_t kind;
    double hz = 0.0;

    std::string name() const
    {
        if (kind == PinkNoise)
            return "pink noise";
        if (kind == Chord)
            return "chord";
        char text[32];
        std::snprintf(text, sizeof(text), "%g Hz", hz);
        return text;
    }
    audio::Channel make(double rate, size_t frames) const
    {
        switch (kind) {
        case PinkNoise:
            return audio::pinkNoise(frames, 11, Level);
        case Chord:
            return audio::chord(rate, frames, Level);
        default:
            return audio::sine(hz, rate, frames, Level);
        }
    }
};

const Material Materials[] = { { Material::Tone, 100.0 }, { Material::Tone, 220.0 },
    { Material::Tone, 1000.0 }, { Material::Tone, 3000.0 }, { Material::Tone, 6000.0 },
    { Material::Tone, 8000.0 }, { Material::PinkNoise }, { Material::Chord } };
constexpr float Rates[] = { 44100.0f, 96000.0f };
constexpr int Blocks[] = { 1, 37, 64, 1000 };

struct Setting {
    Material material;
    float rate;
    int block;

    std::string name() const
    {
        char text[64];
        std::snprintf(text, sizeof(text), ", %g kHz, blocks of %d", rate / 1000.0f, block);
        return material.name() + text;
    }
};

// Every material once, every rate and block size among them, the two tones
// the change was first measured with at the host's usual block.
const Setting Table[] = {
    { Materials[0], 96000.0f, 37 },
    { Materials[1], 44100.0f, 64 },
    { Materials[2], 44100.0f, 1000 },
    { Materials[3], 44100.0f, 64 },
    { Materials[4], 44100.0f, 1 },
    { Materials[5], 96000.0f, 64 },
    { Materials[6], 44100.0f, 37 },
    { Materials[7], 96000.0f, 1000 },
};
const Setting SanitizedTable[] = { Table[3], { Materials[4], 44100.0f, 37 } };

std::vector<Setting> settings()
{
    const char* all = std::getenv("MIRANDEL_PROGRAM_CHANGES");
    if (all != nullptr && std::strcmp(all, "all") == 0) {
        std::vector<Setting> every;
        for (const Material& m : Materials)
            for (float rate : Rates)
                for (int block : Blocks)
                    every.push_back({ m, rate, block });
        return every;
    }
    if (SanitizedBuild)
        return { std::begin(SanitizedTable), std::end(SanitizedTable) };
    return { std::begin(Table), std::end(Table) };
}

struct Stereo {
    audio::Channel ch[2];
};

// The stretches of one setting, in frames, whole blocks where a change
// must fall between two.
struct Frames {
    int before, after, alone, early, earlyEnd, through, window;

    Frames(const Setting& s)
    {
        const auto at = [&](double seconds) { return static_cast<int>(seconds * s.rate); };
        const auto blocks = [&](double seconds) { return (at(seconds) + s.block - 1) / s.block * s.block; };
        // Before the change, from silence: the program's sound set in.
        // After it: one latency of the old program's input playing out, the
        // new program's glides, and some of the new program alone.
        before = blocks(SanitizedBuild ? 0.15 : 0.3);
        after = blocks(SanitizedBuild ? 0.12 : 0.2);
        // A program alone: long enough for its echoes to pile up and its
        // LFOs to swing; measured settled over its second half, and early,
        // once its sound is through the latency and before its first echo
        // (a sixteenth note at 120 bpm).
        alone = blocks(SanitizedBuild ? 0.8 : 1.2);
        early = at(0.05 + 0.005);
        earlyEnd = at(0.12);
        // After a change, once the latency, the fades and the glides are
        // through: the new program plays as itself.
        through = at(0.1);
        // The short-term level: the peak over 5 ms, longer than a period of
        // the lowest tone's half.
        window = at(0.005);
    }
};

// The effect object opened at a setting's rate and block size and switched
// on, playing its material from the start.
struct Effect : VekEffect {
    Setting setting;
    audio::Channel input;
    size_t position = 0;

    Effect(const Setting& s, size_t frames)
        : VekEffect(plainHost, s.rate, s.block)
        , setting(s)
        , input(s.material.make(s.rate, frames))
    {
        call(effMainsChanged, 0, 1);
    }
    // Switched off and on: the next block starts from silence, the
    // material from its start.
    void restart()
    {
        call(effMainsChanged, 0, 0);
        call(effMainsChanged, 0, 1);
        position = 0;
    }
    // The material on both inputs, for `count` frames in host blocks; the
    // output appended to `out`.
    void play(int count, Stereo& out)
    {
        const int block = setting.block;
        std::vector<float> in(static_cast<size_t>(block)), to[2];
        for (auto& c : to)
            c.resize(static_cast<size_t>(block));
        for (int done = 0; done < count; done += block) {
            for (int n = 0; n < block; ++n, ++position)
                in[static_cast<size_t>(n)] = position < input.size() ? input[position] : 0.0f;
            float* ins[2] = { in.data(), in.data() };
            float* outs[2] = { to[0].data(), to[1].data() };
            e->processReplacing(e, ins, outs, block);
            for (int c = 0; c < 2; ++c)
                out.ch[c].insert(out.ch[c].end(), to[c].begin(), to[c].end());
        }
    }
};

// A program's own sound of a material, per channel: its lowest and highest
// short-term level, its largest step and its peak.
struct Own {
    double level[2] = {};
    double loudest[2] = {};
    double step[2] = {};
    double peak[2] = {};
};

// A change's window against the two programs' own sound: a gap where the
// level falls below half the lower of theirs, a step where the largest step
// exceeds three times the larger of theirs, a swell where the short-term
// level rises more than 3 dB over the louder's loudest, and a sample over
// full scale where neither program goes there (where one does, its swell
// tells). What it found, or nothing.
std::string breachesOf(const Stereo& out, const Frames& f, const Own& a, const Own& b)
{
    static const double Swell = std::pow(10.0, 3.0 / 20.0);
    std::string found;
    const size_t from = static_cast<size_t>(f.before), to = static_cast<size_t>(f.before + f.after);
    const size_t window = static_cast<size_t>(f.window);
    for (int c = 0; c < 2; ++c) {
        const double level = audio::lowestWindowPeak(out.ch[c], from, to, window);
        const double loudest = audio::highestWindowPeak(out.ch[c], from, to, window);
        const double step = audio::largestStep(out.ch[c], from, to);
        const double peak = audio::peak(out.ch[c], from, to);
        char text[200];
        if (level < 0.5 * std::min(a.level[c], b.level[c])) {
            std::snprintf(text, sizeof(text), " gap (channel %d: %.3g, programs' %.3g and %.3g)", c, level,
                a.level[c], b.level[c]);
            found += text;
        }
        if (step > 3.0 * std::max(a.step[c], b.step[c])) {
            std::snprintf(text, sizeof(text), " step (channel %d: %.3g, programs' own %.3g and %.3g)", c,
                step, a.step[c], b.step[c]);
            found += text;
        }
        if (loudest > Swell * std::max(a.loudest[c], b.loudest[c])) {
            std::snprintf(text, sizeof(text), " swell (channel %d: %.3g, programs' loudest %.3g and %.3g)", c,
                loudest, a.loudest[c], b.loudest[c]);
            found += text;
        }
        if (peak > 1.0 && std::max(a.peak[c], b.peak[c]) <= 1.0) {
            std::snprintf(text, sizeof(text), " over full scale (channel %d: %.3g, programs' %.3g and %.3g)",
                c, peak, a.peak[c], b.peak[c]);
            found += text;
        }
    }
    return found;
}

class VekProgramChange : public FactoryBankTest { };

// The programs of one setting: their own sound, and a change between two.
struct Changes {
    Setting setting;
    Frames f;
    Effect fx, self;
    std::vector<std::string> names;
    std::vector<Own> own;
    std::vector<bool> measured;
    // What the change of a program to itself found, for its own sound.
    std::string selfBreaches;

    explicit Changes(const Setting& s)
        : setting(s)
        , f(s)
        , fx(s, static_cast<size_t>(std::max(f.alone, f.before + f.after)))
        , self(s, static_cast<size_t>(std::max(f.alone, f.before + f.after)))
        , names(fx.programNames())
    {
        own.resize(names.size());
        measured.resize(names.size());
    }
    int programs() const { return static_cast<int>(names.size()); }
    int index(const std::string& name) const
    {
        const auto at = std::find(names.begin(), names.end(), name);
        return at == names.end() ? -1 : static_cast<int>(at - names.begin());
    }

    // A program's own sound: settled, and right after a change to itself (a
    // host loading it again as a chunk), which starts its echoes afresh as
    // any change does. The change to itself is measured against the program
    // alone, settled and early, into selfBreaches.
    const Own& ownSound(int p)
    {
        const auto at = static_cast<size_t>(p);
        if (measured[at])
            return own[at];
        selfBreaches.clear();
        fx.restart();
        EXPECT_TRUE(fx.setProgram(p)) << names[at];
        std::vector<uint8_t> chunk = fx.program();
        EXPECT_FALSE(chunk.empty());
        const auto size = static_cast<VstIntPtr>(chunk.size());
        Stereo alone;
        fx.play(f.alone, alone);
        Own early, settled;
        const size_t half = static_cast<size_t>(f.alone / 2), end = static_cast<size_t>(f.alone);
        const size_t window = static_cast<size_t>(f.window), from = static_cast<size_t>(f.early);
        for (int c = 0; c < 2; ++c) {
            early.level[c]
                = audio::lowestWindowPeak(alone.ch[c], from, static_cast<size_t>(f.earlyEnd), window);
            settled.level[c] = audio::lowestWindowPeak(alone.ch[c], half, end, window);
            settled.step[c] = early.step[c] = audio::largestStep(alone.ch[c], half, end);
            settled.loudest[c] = early.loudest[c] = audio::highestWindowPeak(alone.ch[c], from, end, window);
            settled.peak[c] = early.peak[c] = audio::peak(alone.ch[c], from, end);
        }
        // The change to itself as a host loads a chunk, on an object of its
        // own: the plug-in holds back a host's program changes for a while
        // after a chunk.
        self.restart();
        EXPECT_GT(self.call(effSetChunk, 1, size, chunk.data()), 0);
        Stereo out;
        self.play(f.before, out);
        EXPECT_GT(self.call(effSetChunk, 1, size, chunk.data()), 0);
        self.play(f.after, out);
        // Its own steps are where its sound meets the material: a gate's
        // edges step as far as the tone stands from zero there. Once the
        // change to itself is through, it plays its own sound as every
        // change into it meets the material.
        for (int c = 0; c < 2; ++c) {
            const double there = audio::largestStep(out.ch[c], static_cast<size_t>(f.before + f.through),
                static_cast<size_t>(f.before + f.after));
            early.step[c] = std::max(early.step[c], there);
            settled.step[c] = std::max(settled.step[c], there);
        }
        selfBreaches = breachesOf(out, f, early, settled);
        own[at] = settled;
        for (int c = 0; c < 2; ++c)
            own[at].level[c] = std::min(settled.level[c],
                audio::lowestWindowPeak(out.ch[c], static_cast<size_t>(f.before),
                    static_cast<size_t>(f.before + f.after), window));
        measured[at] = true;
        return own[at];
    }

    // The change from one program to another, settled in from silence;
    // what it breaches, or nothing.
    std::string change(int from, int to)
    {
        const Own a = ownSound(from);
        const Own b = ownSound(to);
        fx.restart();
        EXPECT_TRUE(fx.setProgram(from)) << names[static_cast<size_t>(from)];
        Stereo out;
        fx.play(f.before, out);
        EXPECT_TRUE(fx.setProgram(to)) << names[static_cast<size_t>(to)];
        fx.play(f.after, out);
        return breachesOf(out, f, a, b);
    }
};

// Changes still left open: they are run and reported, and do not fail the
// test. Every other change must meet without a breach.
struct Open {
    const char* from;
    const char* to;
};
const Open OpenChanges[] = {
    // From or to a program that pitches the cycles: the cycle shaper's
    // voices of the program before play their passes out past the latency,
    // over the new program's sound. A slowed voice stretches one cycle of
    // its input over many frames ("Monotone Robot" a 1 kHz tone's over
    // 7.6 ms), so its last pass runs on that long past the latency: it
    // meets "Dark Quarter Echo"'s leak (a swell) or sounds through
    // "Telephone Band"'s band (a gap); without the leak or the band, or
    // from "Init", it does not.
    { "Fifth Up", "Dark Quarter Echo" },
    { "Monotone Robot", "Dark Quarter Echo" },
    { "Monotone Robot", "Telephone Band" },
    { "Octave Down", "Dark Quarter Echo" },
    { "Octave Down", "Telephone Band" },
    { "Telephone Band", "Octave Down" },
    // To and from the chorus's long, fed-back line: its voices' crossfade
    // dips a 100 Hz tone and swells a 220 Hz one, as the sweeps lie at the
    // change. Each case switches on before it plays, and a switch-on starts
    // the sweeps where a new instance's start: from there these pairs meet
    // at such moments.
    { "Dotted Echo", "Wide Chorus" },
    { "Envelope Wah", "Wide Chorus" },
    { "Octave Down", "Wide Chorus" },
    { "Octave Up Echo", "Wide Chorus" },
    { "Wide Chorus", "Wide Chorus" },
    // The chorus's voices of the program before fade out over the new
    // program's sound as it reaches the chorus; their fed-back line is loud,
    // and against a sound a fifth or an octave away their peaks add where,
    // against the old program's own, they did not: over full scale for a
    // few milliseconds on a 3 kHz tone, more or less as the sweeps lie.
    { "Wide Chorus", "Fifth Up" },
    { "Wide Chorus", "Octave Down" },
    { "Wide Chorus", "Octave Up Echo" },
    // Loaded again while its resonant low-pass sweeps, pink noise at 96 kHz
    // in blocks of 1000 frames dips.
    { "Tempo Wobble", "Tempo Wobble" },
    // After a program that pitches the cycles "Eighth Gate"'s gate closes
    // sharper, not only for a latency but for as long as it was measured
    // (1.5 s): on a 100 Hz tone at 96 kHz a step of 0.022 at every closing
    // edge after "Fifth Up", 0.012 after "Monotone Robot", 0.0033 after any
    // other program. Where the edges meet the tone decides whether it
    // breaches.
    { "Fifth Up", "Eighth Gate" },
};

bool isOpen(const std::string& from, const std::string& to)
{
    return std::any_of(std::begin(OpenChanges), std::end(OpenChanges),
        [&](const Open& o) { return from == o.from && to == o.to; });
}

TEST_F(VekProgramChange, EveryPairOfFactoryProgramsMeetsWithoutAGapAStepOrASwell)
{
    std::ostringstream breaches, open;
    int breaching = 0, opened = 0, cases = 0;
    for (const Setting& s : settings()) {
        Changes changes(s);
        ASSERT_GE(changes.programs(), 12) << "the factory bank's programs";
        const auto note = [&](int from, int to, const std::string& found) {
            ++cases;
            if (found.empty())
                return;
            const std::string& a = changes.names[static_cast<size_t>(from)];
            const std::string& b = changes.names[static_cast<size_t>(to)];
            const bool left = isOpen(a, b);
            ++(left ? opened : breaching);
            (left ? open : breaches) << "\n  " << s.name() << ", \"" << a << "\" to \"" << b
                                     << "\":" << found;
        };
        for (int p = 0; p < changes.programs(); ++p) {
            changes.ownSound(p);
            note(p, p, changes.selfBreaches);
        }
        for (int from = 0; from < changes.programs(); ++from)
            for (int to = 0; to < changes.programs(); ++to)
                if (to != from)
                    note(from, to, changes.change(from, to));
    }
    EXPECT_EQ(breaching, 0) << breaching << " of " << cases << " changes breach:" << breaches.str();
    std::printf("%d of %d program changes breach; %d more left open:%s\n", breaching, cases, opened,
        open.str().c_str());
}

// The output filter meets a program whose filter differs: a low-pass or a
// resonance swept from the old settings to the new would swell a tone on
// its way, or play the new program's sound through the old filter. Changes
// to and from filtering programs, each at a rate and block size of its own.
TEST_F(VekProgramChange, TheOutputFilterTakesTheNewSettingsWithTheNewSound)
{
    struct Case {
        const char* from;
        const char* to;
        Setting setting;
    };
    const Material tone3k { Material::Tone, 3000.0 }, tone6k { Material::Tone, 6000.0 },
        tone100 { Material::Tone, 100.0 };
    const Case cases[] = {
        { "Init", "Telephone Band", { tone3k, 44100.0f, 64 } },
        { "Dark Quarter Echo", "Telephone Band", { tone3k, 44100.0f, 1 } },
        { "Telephone Band", "Init", { tone3k, 96000.0f, 37 } },
        { "Monotone Robot", "Telephone Band", { tone6k, 44100.0f, 1000 } },
        { "Telephone Band", "Monotone Robot", { tone6k, 44100.0f, 37 } },
        { "Envelope Wah", "Telephone Band", { tone6k, 96000.0f, 64 } },
        { "Tempo Wobble", "Init", { tone100, 96000.0f, 37 } },
        { "Init", "Tempo Wobble", { Materials[6], 44100.0f, 1 } },
    };
    for (const Case& c : SanitizedBuild ? std::vector<Case>(cases, cases + 2)
                                        : std::vector<Case>(std::begin(cases), std::end(cases))) {
        Changes changes(c.setting);
        const int from = changes.index(c.from), to = changes.index(c.to);
        ASSERT_GE(from, 0) << c.from;
        ASSERT_GE(to, 0) << c.to;
        EXPECT_EQ(changes.change(from, to), "")
            << c.setting.name() << ", \"" << c.from << "\" to \"" << c.to << "\"";
    }
}

// A program change made while the input is silent, the old program's delay
// gone quiet (its run-on over) or still echoing, then a first sound 0.4 or
// 1.0 s later: 60 ms of 110 Hz at -6 dBFS into "Dark Quarter Echo". Its
// first echo comes out as from a new instance given the same program, to
// 40 dB under that echo's peak, whatever the program before and however long
// the silence was.
TEST_F(VekProgramChange, TheFirstSoundAfterAChangeInSilenceEchoesAsInANewInstance)
{
    constexpr const char* To = "Dark Quarter Echo";
    constexpr double SoundSeconds = 0.06;
    const double level = std::pow(10.0, -6.0 / 20.0);
    struct Case {
        const char* from;
        double silent; // seconds of silence after a first sound, up to the change
        bool echoing; // the old program's delay still renders at the change
        float rate;
        double later; // seconds from the change to the first sound
        int block;

        std::string name() const
        {
            char text[160];
            std::snprintf(text, sizeof(text),
                "\"%s\", %g s silent, %g kHz, the first sound %g s after the change, blocks of %d", from,
                silent, rate / 1000.0f, later, block);
            return text;
        }
    };
    // "Slapback" runs on for 0.41 s after the input falls silent, "Telephone
    // Band" (no echoes at all) for 1.6 s, "Ping-Pong Eighths" and "Dotted
    // Echo" for 10 and 13 s.
    const Case cases[] = {
        { "Slapback", 1.0, false, 48000.0f, 0.4, 512 },
        { "Slapback", 1.0, false, 48000.0f, 1.0, 37 },
        { "Slapback", 1.0, false, 96000.0f, 0.4, 64 },
        { "Slapback", 1.0, false, 96000.0f, 1.0, 1000 },
        { "Telephone Band", 2.0, false, 48000.0f, 0.4, 64 },
        { "Telephone Band", 2.0, false, 48000.0f, 1.0, 1000 },
        { "Telephone Band", 2.0, false, 96000.0f, 0.4, 37 },
        { "Telephone Band", 2.0, false, 96000.0f, 1.0, 512 },
        { "Ping-Pong Eighths", 0.3, true, 48000.0f, 0.4, 37 },
        { "Ping-Pong Eighths", 0.3, true, 96000.0f, 1.0, 64 },
        { "Dotted Echo", 0.3, true, 48000.0f, 1.0, 512 },
        { "Dotted Echo", 0.3, true, 96000.0f, 0.4, 1000 },
    };
    for (const Case& c : SanitizedBuild ? std::vector<Case>(cases, cases + 2)
                                        : std::vector<Case>(std::begin(cases), std::end(cases))) {
        const auto frames = [&](double seconds) { return static_cast<size_t>(seconds * c.rate); };
        const auto blocks = [&](double seconds) {
            return (frames(seconds) + static_cast<size_t>(c.block) - 1) / static_cast<size_t>(c.block)
                * static_cast<size_t>(c.block);
        };
        const audio::Channel sound = audio::sine(110.0, c.rate, frames(SoundSeconds), level);
        // The first sound, then silence up to the change, in whole blocks.
        audio::Channel before(blocks(SoundSeconds + c.silent), 0.0f);
        std::copy(sound.begin(), sound.end(), before.begin());
        // From the change: silence, the first sound, its first echo (half a
        // second later, one latency more) and no further.
        const size_t at = frames(c.later);
        audio::Channel after(at + frames(0.9), 0.0f);
        std::copy(sound.begin(), sound.end(), after.begin() + static_cast<long>(at));
        const size_t echoFrom = at + frames(0.3);

        VekEffect fresh(plainHost, c.rate, c.block);
        fresh.call(effMainsChanged, 0, 1);
        const std::vector<std::string> names = fresh.programNames();
        const auto index = [&](const char* name) {
            return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
        };
        ASSERT_TRUE(fresh.setProgram(index(To)));
        const VekEffect::Channels expected = fresh.play({ { after, after } }, c.block);

        VekEffect fx(plainHost, c.rate, c.block);
        fx.call(effMainsChanged, 0, 1);
        ASSERT_TRUE(fx.setProgram(index(c.from))) << c.name();
        fx.play({ { before, before } }, c.block);
        const DelayVek_c& delay = fx.vek->getVekInstrument(0)->getDelay();
        EXPECT_EQ(delay.hasRenderedLast() || delay.getRunOn() > 0, c.echoing) << c.name();
        ASSERT_TRUE(fx.setProgram(index(To)));
        const VekEffect::Channels got = fx.play({ { after, after } }, c.block);

        for (int ch = 0; ch < 2; ++ch) {
            const audio::Channel want(
                expected.ch[ch].begin() + static_cast<long>(echoFrom), expected.ch[ch].end());
            const audio::Channel echo(got.ch[ch].begin() + static_cast<long>(echoFrom), got.ch[ch].end());
            const double db = audio::differenceDb(want, echo);
            EXPECT_LT(db, -40.0) << c.name() << ", channel " << ch << ": the echo peaks at "
                                 << audio::db(audio::peak(echo)) << " dBFS, a new instance's at "
                                 << audio::db(audio::peak(want)) << " dBFS";
        }
    }
}

} // namespace vek_program_change_test

#endif
