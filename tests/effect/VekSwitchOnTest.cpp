// A switch-on (effMainsChanged 1) starts the effect from silence: whatever a
// host gave it before (sound while it was on, a block while it was off or
// not yet on), silence after the switch-on is silence out. Measured on the
// whole effect as a host drives it, through every factory program.
#if !defined(_WIN32) && defined(MIRANDEL_FACTORY_BANK_DIR)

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

} // namespace vek_switch_on_test

#endif
