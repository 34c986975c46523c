// A program change while a tone plays, between every two programs of the
// factory bank, both ways, made as a host on its audio thread makes it:
// effSetProgram and the idle call between two blocks. Measured on the
// signal: the sound neither drops out nor steps where the programs meet.
#if !defined(_WIN32) && defined(MIRANDEL_FACTORY_BANK_DIR)

#include "tests/effect/FactoryBank.h"
#include "tests/support/Signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace vek_program_change_test {

constexpr float Rate = 44100.0f;
constexpr int Block = 64;
constexpr double Level = 0.5;
// The sanitizer builds render a shorter stretch around each change: the
// same changes, measured over less of what follows them.
constexpr bool Sanitized = SanitizedBuild;

constexpr int frames(double seconds)
{
    return static_cast<int>(seconds * Rate) / Block * Block;
}
// Before the change, from silence: the program's sound set in. After it:
// one latency of the old program's input playing out, the new program's
// glides, and some of the new program alone.
const int Before = frames(Sanitized ? 0.15 : 0.3);
const int After = frames(Sanitized ? 0.12 : 0.2);
// A program alone: long enough for its echoes to pile up and its LFOs to
// swing; measured settled over its second half, and early, once its sound
// is through the latency and before its first echo (a sixteenth note at
// 120 bpm).
const int Alone = frames(Sanitized ? 0.8 : 1.2);
const int Early = frames(0.05 + 0.005);
const int EarlyEnd = frames(0.12);
// The short-term level: the peak over 5 ms, longer than a period of the
// lower tone.
const int Window = frames(0.005) + Block / 2;

struct Stereo {
    std::vector<float> ch[2];
};

// The effect object opened at 44.1 kHz and switched on.
struct Effect : VekEffect {
    long position = 0; // of the tone, in frames

    Effect()
        : VekEffect(plainHost, Rate, Block)
    {
        call(effMainsChanged, 0, 1);
    }
    // Switched off and on: the next block starts from silence.
    void restart()
    {
        call(effMainsChanged, 0, 0);
        call(effMainsChanged, 0, 1);
        position = 0;
    }
    // The tone, on both inputs, for `count` frames in host blocks; the
    // output appended to `out`.
    void play(double hz, int count, Stereo& out)
    {
        float in[2][Block], to[2][Block];
        for (int done = 0; done < count; done += Block) {
            for (int n = 0; n < Block; ++n) {
                const double t = static_cast<double>(position + n) / Rate;
                in[0][n] = in[1][n] = static_cast<float>(Level * std::sin(2.0 * std::numbers::pi * hz * t));
            }
            float* ins[2] = { in[0], in[1] };
            float* outs[2] = { to[0], to[1] };
            e->processReplacing(e, ins, outs, Block);
            position += Block;
            for (int c = 0; c < 2; ++c)
                out.ch[c].insert(out.ch[c].end(), to[c], to[c] + Block);
        }
    }
};

// A program's own sound of a tone: its lowest short-term level and its
// largest step, per channel.
struct Own {
    double level[2] = {};
    double step[2] = {};
};

class VekProgramChange : public FactoryBankTest { };

// A change's window against the two programs' own sound: a gap where the
// level falls below half the lower of theirs, a step where the largest step
// exceeds three times the larger of theirs. What it found, or nothing.
std::string breachesOf(const Stereo& out, const Own& a, const Own& b)
{
    std::string found;
    for (int c = 0; c < 2; ++c) {
        const double level = audio::lowestWindowPeak(out.ch[c], Before, Before + After, Window);
        const double step = audio::largestStep(out.ch[c], Before, Before + After);
        char text[160];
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
    }
    return found;
}

// A program's own sound: settled, and right after a change to itself (a
// host loading it again as a chunk), which starts its echoes afresh as any
// change does. The change to itself is measured against the program alone,
// settled and early.
TEST_F(VekProgramChange, EveryPairOfFactoryProgramsMeetsWithoutAGapOrAStep)
{
    Effect fx, self;
    const std::vector<std::string> names = fx.programNames();
    ASSERT_GE(names.size(), 12u) << "the factory bank's programs";
    const int programs = static_cast<int>(names.size());

    std::ostringstream breaches;
    int breaching = 0, cases = 0;
    const auto note = [&](double hz, int from, int to, const std::string& found) {
        ++cases;
        if (!found.empty()) {
            ++breaching;
            breaches << "\n  " << hz << " Hz, \"" << names[from] << "\" to \"" << names[to] << "\":" << found;
        }
    };
    for (double hz : { 220.0, 3000.0 }) {
        std::vector<Own> own(static_cast<size_t>(programs));
        for (int p = 0; p < programs; ++p) {
            fx.restart();
            ASSERT_TRUE(fx.setProgram(p)) << names[p];
            std::vector<uint8_t> chunk = fx.program();
            ASSERT_FALSE(chunk.empty());
            const auto size = static_cast<VstIntPtr>(chunk.size());
            Stereo alone;
            fx.play(hz, Alone, alone);
            Own early, settled;
            for (int c = 0; c < 2; ++c) {
                early.level[c] = audio::lowestWindowPeak(alone.ch[c], Early, EarlyEnd, Window);
                settled.level[c] = audio::lowestWindowPeak(alone.ch[c], Alone / 2, Alone, Window);
                settled.step[c] = early.step[c] = audio::largestStep(alone.ch[c], Alone / 2, Alone);
            }
            // The change to itself as a host loads a chunk, on an object of
            // its own: the plug-in holds back a host's program changes for a
            // while after a chunk.
            self.restart();
            ASSERT_GT(self.call(effSetChunk, 1, size, chunk.data()), 0);
            Stereo out;
            self.play(hz, Before, out);
            ASSERT_GT(self.call(effSetChunk, 1, size, chunk.data()), 0);
            self.play(hz, After, out);
            note(hz, p, p, breachesOf(out, early, settled));
            own[p] = settled;
            for (int c = 0; c < 2; ++c)
                own[p].level[c] = std::min(settled.level[c], audio::lowestWindowPeak(out.ch[c], Before, Before + After, Window));
        }
        for (int from = 0; from < programs; ++from) {
            for (int to = 0; to < programs; ++to) {
                if (to == from)
                    continue;
                fx.restart();
                ASSERT_TRUE(fx.setProgram(from)) << names[from];
                Stereo out;
                fx.play(hz, Before, out);
                ASSERT_TRUE(fx.setProgram(to)) << names[to];
                fx.play(hz, After, out);
                note(hz, from, to, breachesOf(out, own[from], own[to]));
            }
        }
    }
    EXPECT_EQ(breaching, 0) << breaching << " of " << cases << " changes breach:" << breaches.str();
}

} // namespace vek_program_change_test

#endif
