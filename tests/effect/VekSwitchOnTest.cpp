// A switch-on (effMainsChanged 1) starts the effect as a new instance
// starts: whatever a host gave it before (sound while it was on, a block
// while it was off or not yet on), silence after the switch-on is silence
// out, and sound after it comes out as from an instance that never played.
// Measured on the whole effect as a host drives it, through every factory
// program.
#if !defined(_WIN32) && defined(MIRANDEL_FACTORY_BANK_DIR)

#include "effect/VekEntries.h"
#include "effect/VekGlo.h"
#include "effect/VekInst.h"
#include "tests/effect/FactoryBank.h"
#include "tests/support/Signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <span>
#include <sstream>
#include <string>
#include <thread>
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

// The chain's lines and rings by name: the bypass line's two channels and
// every line of the five modules.
std::vector<std::pair<std::string, std::span<float>>> chainLines(Effect& fx)
{
    VekInst_c& ins = *fx.vek->getVekInstrument(0);
    std::vector<std::pair<std::string, std::span<float>>> lines { { "bypass 0", ins.getBypassLine(0) },
        { "bypass 1", ins.getBypassLine(1) } };
    const std::pair<const char*, VariatorBase_c*> modules[] = { { "splitter", &ins.getSplitter() },
        { "delay", &ins.getDelay() }, { "cycle shaper", &ins.getCycleShaper() },
        { "chorus", &ins.getChorus() }, { "output filter", &ins.getOutputFilter() } };
    for (const auto& [name, module] : modules)
        for (int i = 0; !module->getLine(i).empty(); ++i)
            lines.emplace_back(std::string(name) + " " + std::to_string(i), module->getLine(i));
    return lines;
}

// A switch-on forgets on its own call, which the plug-in keeps the audio
// thread out of, and leaves the first block after it nothing to clear: at
// 192 kHz clearing the chain's 6 MB took that block longer than its
// period. Through "Dark Quarter Echo" after a second of the loop (a quarter
// in the sanitizer builds), switched off and on: right after the switch-on
// every line of the chain holds only zeros, and the first block after it
// leaves the last frame of each line, which a block of 512 frames neither
// writes nor clears, as it finds it (marked for the test). Also where the
// host played a block while the plug-in was off (whose switch-off asks for
// the lines' clearing), and where it gives the program again after the
// switch-on, as hosts restore a session: the delay's lines, empty, need
// no clearing for that program.
TEST_F(VekSwitchOn, TheSwitchOnClearsTheChainItselfAndTheFirstBlockClearsNothing)
{
    constexpr const char* Program = "Dark Quarter Echo";
    audio::Channel left = audio::loop(Rate);
    left.resize(static_cast<size_t>((SanitizedBuild ? 0.25f : 1.0f) * Rate));
    const Stereo second = both(left);
    const Stereo block = both(audio::Channel(left.begin(), left.begin() + Block));
    const struct {
        const char* order;
        bool blockWhileOff;
        bool programAgain;
    } orders[] = {
        { "played, off, on", false, false },
        { "played, off, a block while off, on", true, false },
        { "played, off, on, the program given again", false, true },
    };
    constexpr float Mark = 0.25f;
    std::ostringstream kept, cleared;
    for (const auto& o : orders) {
        Effect fx;
        ASSERT_TRUE(loadFactoryProgram(fx, Program));
        fx.on();
        fx.play(second);
        fx.off();
        if (o.blockWhileOff)
            fx.play(block);
        fx.on();
        const auto lines = chainLines(fx);
        ASSERT_GE(lines.size(), 10u) << "the chain's lines";
        for (const auto& [name, line] : lines) {
            const auto sounding = std::count_if(line.begin(), line.end(), [](float v) { return v != 0.0f; });
            if (sounding > 0)
                kept << "\n  " << o.order << ": " << name << ", " << sounding << " of " << line.size()
                     << " frames";
        }
        if (o.programAgain) {
            ASSERT_TRUE(loadFactoryProgram(fx, Program));
        }
        for (const auto& [name, line] : lines) {
            ASSERT_GT(line.size(), static_cast<size_t>(Block)) << name;
            line.back() = Mark;
        }
        fx.play(block);
        for (const auto& [name, line] : lines)
            if (line.back() != Mark)
                cleared << "\n  " << o.order << ": " << name;
    }
    EXPECT_TRUE(kept.str().empty()) << "lines that still sound right after the switch-on:" << kept.str();
    EXPECT_TRUE(cleared.str().empty())
        << "lines the first block after the switch-on cleared:" << cleared.str();
}

// The switch-on clears the chain while a host may go on calling
// processReplacing on its audio thread, the plug-in off: the switch-on
// keeps that thread out of the chain for as long as it clears it. A host's
// audio thread plays the loop through "Dark Quarter Echo" in blocks of 64
// without a pause while another thread switches the plug-in off and on 30
// times (ThreadSanitizer checks the pair); every block comes out finite,
// and silence after the last switch-on comes out as exact zeros.
TEST_F(VekSwitchOn, SwitchOnsWhileTheHostGoesOnPlaying)
{
    constexpr int Frames = 64;
    Effect fx;
    ASSERT_TRUE(loadFactoryProgram(fx, "Dark Quarter Echo"));
    fx.on();
    const audio::Channel loop = audio::loop(Rate);
    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread audio([&] {
        float out[2][Frames];
        for (size_t at = 0; !stop.load(); at = (at + Frames) % (loop.size() - Frames)) {
            float* ins[2] = { const_cast<float*>(loop.data()) + at, const_cast<float*>(loop.data()) + at };
            float* outs[2] = { out[0], out[1] };
            fx.e->processReplacing(fx.e, ins, outs, Frames);
            for (const auto& channel : out)
                if (!std::all_of(channel, channel + Frames, [](float v) { return std::isfinite(v); }))
                    finite.store(false);
            blocks.fetch_add(1);
        }
    });
    for (int i = 0; i < 30; ++i) {
        fx.off();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        fx.on();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop.store(true);
    audio.join();
    EXPECT_GT(blocks.load(), 30);
    EXPECT_TRUE(finite.load());
    fx.off();
    fx.on();
    EXPECT_EQ(peakOf(fx.play(both(silence(20)))), 0.0) << "sound after the last switch-on over silent input";
}

} // namespace vek_switch_on_test

#endif
