// A switch-on (effMainsChanged 1) starts the effect as a new instance
// starts: whatever a host gave it before (sound while it was on, a block
// while it was off or not yet on), silence after the switch-on is silence
// out, and sound after it comes out as from an instance that never played.
// Measured on the whole effect as a host drives it, through every factory
// program.
#if !defined(_WIN32) && defined(MIRANDEL_FACTORY_BANK_DIR)

#include "effect/VekEntries.h"
#include "effect/VekGlo.h"
#include "tests/effect/FactoryBank.h"
#include "tests/support/Signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace vek_switch_on_test {

constexpr float Rate = 48000.0f;
constexpr int Block = 512;

using Stereo = VekEffect::Channels;

// The effect object opened at 48 kHz in blocks of 512, not switched on.
struct Effect : VekEffect {
    Effect()
        : VekEffect(plainHost, Rate, Block)
    {
    }
    void on() { call(effMainsChanged, 0, 1); }
    void off() { call(effMainsChanged, 0, 0); }
    // Program p loaded as a host loads it, also where it is the current
    // program already.
    bool load(int p, int programs)
    {
        return setProgram((p + 1) % programs) && setProgram(p);
    }
    // The input through the effect in host blocks.
    Stereo play(const Stereo& in) { return VekEffect::play(in, Block); }
};

Stereo both(const audio::Channel& x)
{
    return { { x, x } };
}

audio::Channel silence(int blocks)
{
    return audio::Channel(static_cast<size_t>(blocks) * Block, 0.0f);
}

double peakOf(const Stereo& s)
{
    return std::max(audio::peak(s.ch[0]), audio::peak(s.ch[1]));
}

using VekSwitchOn = FactoryBankTest;

// One block of a 0.5 sine given as a host gives it, then the switch-on,
// then 100 blocks of silence, which must come out as exact zeros: the sine
// given while the plug-in was off (or before it was ever on) is not kept in
// any of its lines, run-ons or followers. Every factory program (the
// sanitizer builds play the first).
TEST_F(VekSwitchOn, SoundGivenWhileOffIsNotHeardAfterTheSwitchOn)
{
    const Stereo sine = both(audio::sine(440.0, Rate, Block));
    const Stereo quiet = both(silence(100));
    const struct {
        const char* order;
        void (*before)(Effect& fx, const Stereo& sine);
    } orders[] = {
        { "on, 50 silent blocks, off, the block while off, on",
            [](Effect& fx, const Stereo& s) {
                fx.on();
                fx.play(both(silence(50)));
                fx.off();
                fx.play(s);
            } },
        { "the block before the first switch-on, on", [](Effect& fx, const Stereo& s) { fx.play(s); } },
        { "the block played while on, off, on",
            [](Effect& fx, const Stereo& s) {
                fx.on();
                fx.play(s);
                fx.off();
            } },
    };
    VekEffect keeper(plainHost, Rate, Block);
    const std::vector<std::string> names = keeper.programNames();
    ASSERT_GE(names.size(), 12u) << "the factory bank's programs";
    const int programs = static_cast<int>(names.size());
    std::ostringstream heard;
    for (const auto& o : orders) {
        for (int p = 0; p < programs; p += SanitizedBuild ? programs : 1) {
            Effect fx;
            ASSERT_TRUE(fx.load(p, programs)) << names[p];
            o.before(fx, sine);
            fx.on();
            const Stereo out = fx.play(quiet);
            const double loudest = peakOf(out);
            if (loudest == 0.0)
                continue;
            int first = -1, last = -1;
            for (int b = 0; b < 100; ++b) {
                const size_t from = static_cast<size_t>(b) * Block;
                if (std::max(audio::peak(out.ch[0], from, from + Block), audio::peak(out.ch[1], from, from + Block))
                    > 0.0) {
                    first = first < 0 ? b : first;
                    last = b;
                }
            }
            heard << "\n  " << o.order << ", \"" << names[p] << "\": loudest " << loudest << ", blocks " << first
                  << " to " << last;
        }
    }
    EXPECT_TRUE(heard.str().empty()) << "sound after the switch-on over silent input:" << heard.str();
}

// Whether a program's modulation matrix reads an LFO or a step modulator.
// Where those stand at a switch-on is the modulators' own timing, not
// compared here: such slots get no depth, in both instances alike.
void stillModulators(Effect& fx)
{
    for (int s = 0; s < VekGlo_c::UsedSlots; ++s) {
        const int source = fx.vek->getGlo().getParaVal(0, VekGlo_c::ModSource + s);
        if (source == VekGlo_c::Lfo1 || source == VekGlo_c::Lfo2 || source == VekGlo_c::StepMod1
            || source == VekGlo_c::StepMod2)
            fx.e->setParameter(fx.e, VekEntry::ModAmount1 + s, 0.5f); // a depth of 0
    }
}

// The first 2 s of the loop, after the instance played its first second
// and was switched off and on, come out as they come out of an instance
// that never played, in every factory program, under a host whose
// transport does not play (the sanitizer builds play the first program,
// 1 s of the loop after half a second). What a switch-on keeps (the output filter's
// coefficients, which settle in the silence of the first latency before any
// sound reaches the filter) leaves at most rounding: a millionth of the
// peak (-120 dB).
TEST_F(VekSwitchOn, AfterASwitchOnTheLoopPlaysAsInANewInstance)
{
    const float seconds = SanitizedBuild ? 1.0f : 2.0f;
    audio::Channel left = audio::loop(Rate);
    left.resize(static_cast<size_t>(seconds * Rate));
    // The right side 23 frames later and 3 dB quieter.
    audio::Channel right(left.size(), 0.0f);
    for (size_t n = 23; n < left.size(); ++n)
        right[n] = 0.7f * left[n - 23];
    const Stereo loop { { left, right } };
    const long played = static_cast<long>(seconds * 0.5f * Rate);
    const Stereo before { { audio::Channel(left.begin(), left.begin() + played),
        audio::Channel(right.begin(), right.begin() + played) } };

    VekEffect keeper(plainHost, Rate, Block);
    const std::vector<std::string> names = keeper.programNames();
    ASSERT_GE(names.size(), 12u) << "the factory bank's programs";
    const int programs = static_cast<int>(names.size());
    std::ostringstream differing;
    for (int p = 0; p < programs; p += SanitizedBuild ? programs : 1) {
        Effect fresh;
        ASSERT_TRUE(fresh.load(p, programs)) << names[p];
        stillModulators(fresh);
        fresh.on();
        const Stereo a = fresh.play(loop);

        Effect used;
        ASSERT_TRUE(used.load(p, programs)) << names[p];
        stillModulators(used);
        used.on();
        used.play(before);
        used.off();
        used.on();
        const Stereo b = used.play(loop);

        ASSERT_GT(peakOf(a), 0.1) << names[p];
        for (int c = 0; c < 2; ++c) {
            const double db = audio::differenceDb(a.ch[c], b.ch[c]);
            if (db <= -120.0)
                continue;
            size_t from = 0;
            while (from < a.ch[c].size() && a.ch[c][from] == b.ch[c][from])
                ++from;
            differing << "\n  \"" << names[p] << "\", channel " << c << ": " << db << " dB of the peak, from "
                      << static_cast<double>(from) / Rate << " s";
        }
    }
    EXPECT_TRUE(differing.str().empty()) << "after a switch-on against a new instance:" << differing.str();
}

} // namespace vek_switch_on_test

#endif
