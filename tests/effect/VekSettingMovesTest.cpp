// A host moves the effect's continuous settings while sound plays: it jumps
// them (a click of the mouse, automation that steps) and ramps them (a value
// written before every block). Measured on what comes out: a jump reaches
// its new value without a step larger than the sound's own, and a ramp
// written once a block moves the sound as a line at any block size.
#include "effect/Vek.h"
#include "effect/VekEntries.h"
#include "effect/VekGlo.h"

#include "platform/vst2/VstRecords.h"
#include "tests/effect/HostAutomation.h"
#include "tests/support/Fft.h"
#include "tests/support/HostAnswers.h"
#include "tests/support/Sanitized.h"
#include "tests/support/Signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace settingMoves {
namespace {

VstIntPtr VSTCALLBACK movesHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    return answerHostQuery(opcode, ptr);
}

// A host parameter write before the block that starts at `frame`.
struct Write {
    int frame;
    int entry;
    float value;
};

struct Stereo {
    audio::Channel ch[2];
};

// The effect object as a host holds it, opened at a rate and a block size;
// closed (and so deleted) at the end.
class Player {
public:
    Player(float rate, int block)
        : vek(new Vek_c(movesHost))
        , e(vek->getAeffect())
        , block(block)
    {
        e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, rate);
        e->dispatcher(e, effSetBlockSize, 0, block, nullptr, 0.0f);
        automation = std::make_unique<HostAutomation>(vek);
    }
    // The first row of the modulation matrix: a source onto a destination
    // (the lists' numbers), at the amount "Mod Amount 1" sets.
    void route(int source, int destination)
    {
        vek->getGlo().setParaVal(0, VekGlo_c::ModSource, source);
        vek->getGlo().setParaVal(0, VekGlo_c::ModDest, destination);
    }
    ~Player()
    {
        automation.reset();
        e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Switched on afresh, its settings written, then the material played
    // through it in host blocks, with the writes made before the blocks
    // they fall in, from the host's automation thread. The right input is the left one, inverted and at half
    // the level, so that the stereo width is heard. What a play before left
    // in the lines has played out long before the sound settles.
    Stereo play(const audio::Channel& material, const std::vector<std::pair<int, float>>& settings,
        const std::vector<Write>& writes)
    {
        e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
        for (const auto& [entry, value] : settings)
            automation->write(entry, value);
        const int frames = static_cast<int>(material.size());
        audio::Channel right(material.size());
        for (size_t i = 0; i < material.size(); ++i)
            right[i] = -0.5f * material[i];
        Stereo out;
        out.ch[0].assign(material.size(), 0.0f);
        out.ch[1].assign(material.size(), 0.0f);
        size_t next = 0;
        for (int pos = 0; pos < frames; pos += block) {
            const int n = std::min(block, frames - pos);
            for (; next < writes.size() && writes[next].frame < pos + n; ++next)
                automation->write(writes[next].entry, writes[next].value);
            float* ins[2] = { const_cast<float*>(material.data()) + pos, right.data() + pos };
            float* outs[2] = { out.ch[0].data() + pos, out.ch[1].data() + pos };
            e->processReplacing(e, ins, outs, n);
        }
        e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
        return out;
    }

private:
    Vek_c* vek;
    AEffect* e;
    int block;
    std::unique_ptr<HostAutomation> automation;
};

// ---- Jumps ----

constexpr float JumpRate = 44100.0f;
constexpr int JumpBlock = 64;
// Quiet enough that the chain stays clean at +12 dB.
constexpr double JumpLevel = 0.125;
// The sound settles first; then the jumps come about every 100 ms, on a
// block, each at another phase of the tone.
constexpr int Settled = 8832;
constexpr int JumpApart = 4480;
constexpr int RandomJumps = 6;
// What follows the last jump: a latency, through which some settings reach
// the output, and more than any glide.
constexpr int After = 2205 + 2048;
// Destinations of the modulation matrix.
constexpr int CompressDestination = 0;
constexpr int OutputWetDestination = 22;

struct JumpCase {
    int entry;
    const char* name;
    float from; // host values
    float to;
    std::vector<std::pair<int, float>> context; // what lets the setting be heard
    bool random; // jumps to random values as well
    bool sanitized = false; // one of each kind of glide, which the sanitizer builds play
    int routed = -1; // a destination the first row of the matrix feeds the constant into
};

// The host values of the random jumps, the same on every run.
std::vector<float> randomValues(int count, uint32_t seed)
{
    std::vector<float> v;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        v.push_back(static_cast<float>(seed >> 8) / 16777216.0f);
    }
    return v;
}

// The values whose sound a render that visits `values` is held to: those,
// and the points a quarter of the range apart between them, which a glide
// passes (the sound of a setting half way may be louder or brighter than
// at either end).
std::vector<float> heldValues(std::vector<float> values)
{
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const float lo = *low, hi = *high;
    for (float q : { 0.25f, 0.5f, 0.75f })
        if (q > lo && q < hi)
            values.push_back(q);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

struct Material {
    const char* name;
    audio::Channel signal;
};

// The sanitizer builds play the tone only, and jump but once, one setting
// of each kind of glide.
std::vector<Material> jumpMaterials(int frames)
{
    std::vector<Material> m { { "a 220 Hz tone",
        audio::sine(220.0, JumpRate, static_cast<size_t>(frames), JumpLevel) } };
    if (!SanitizedBuild)
        m.push_back({ "a chord", audio::chord(JumpRate, static_cast<size_t>(frames), JumpLevel) });
    return m;
}

// The largest step of a jumping render from `from` on, against three times
// the largest step of the same stretch of the settings held still, on both
// channels: what it exceeds by, or nothing; and the largest ratio.
std::string stepBreach(const Stereo& jumping, const std::vector<Stereo>& still, int from, double* ratio)
{
    std::string found;
    *ratio = 0.0;
    for (int c = 0; c < 2; ++c) {
        double own = 0.0;
        for (const Stereo& s : still)
            own = std::max(own, audio::largestStep(s.ch[c], static_cast<size_t>(from)));
        const double step = audio::largestStep(jumping.ch[c], static_cast<size_t>(from));
        *ratio = std::max(*ratio, step / std::max(own, 1e-9));
        if (step > 3.0 * own) {
            char text[120];
            std::snprintf(text, sizeof text, " channel %d steps %.3g, %.1f times its own %.3g;", c, step,
                step / std::max(own, 1e-9), own);
            found += text;
        }
    }
    return found;
}

} // namespace

// Every continuous setting of the splitter, the cycle shaper, the output
// filter and the output, jumped by a host between far values and back while
// a tone or a chord plays (44.1 kHz, blocks of 64 frames), reaches its new
// value without a step larger than three times the sound's own largest
// step at either value or between. "HP Filter Cutoff" and "Compress Ratio",
// which clicked worst, also jump every 100 ms to random values. Before the
// glides, most stepped 3 to 30 times their sound's own; the In Gain,
// the cut filters and the pitch settings, which did not, stay here so that
// they go on not stepping.
TEST(VekSettingMoves, JumpsDoNotClick)
{
    using namespace VekEntry;
    const std::vector<std::pair<int, float>> chainLowPassed
        = { { InFilterFreq, 0.3f }, { InFilterLeak, 0.0f } };
    const std::vector<JumpCase> cases = {
        { InGain, "In Gain -12 to +12 dB", 0.25f, 0.75f, {}, false },
        { InGain, "In Gain -oo to 0 dB", 0.0f, 0.5f, {}, false },
        { InStereoWidth, "In Stereo Width", 1.0f, 0.0f, {}, false, true },
        { InFilterFreq, "In Filter Freq", 1.0f, 0.3f, { { InFilterLeak, 0.0f } }, false },
        { InFilterLeak, "In Filter Leak", 1.0f, 0.0f, { { InFilterFreq, 0.3f } }, false },
        { OutputWet, "Output Wet", 0.0f, 1.0f, chainLowPassed, false, true },
        { CompressRatio, "Compress Ratio", 0.0f, 1.0f, {}, true, true },
        { CutFilterHigh, "Cut Filter High", 1.0f, 0.3f, {}, false },
        { CutFilterLow, "Cut Filter Low", 0.0f, 0.6f, {}, false },
        { PitchPitch, "Pitch Pitch", 0.5f, 1.0f, {}, false },
        { PitchFix, "Pitch Fix", 0.0f, 1.0f, {}, false },
        { PitchTrack, "Pitch Track", 0.5f, 1.0f, { { PitchFix, 1.0f } }, false },
        { WaveRepeat, "Wave Repeat", 0.0f, 1.0f, {}, false },
        { WaveReplace, "Wave Replace", 0.0f, 1.0f, {}, false },
        { EqLowGain, "EQ Low Gain", 0.5f, 1.0f, {}, false },
        { EqHighGain, "EQ High Gain", 0.5f, 0.0f, { { EqHighFrequency, 0.0f } }, false },
        { EqLowFrequency, "EQ Low Frequency", 0.0f, 1.0f, { { EqLowGain, 1.0f } }, false },
        { HpFilterCutoff, "HP Filter Cutoff", 0.0f, 0.6f, {}, true },
        { HpFilterResonance, "HP Filter Reson.", 0.0f, 0.9f, { { HpFilterCutoff, 0.4f } }, false },
        { LpFilterCutoff, "LP Filter Cutoff", 1.0f, 0.3f, {}, false, true },
        { LpFilterResonance, "LP Filter Reson.", 0.0f, 0.9f, { { LpFilterCutoff, 0.5f } }, false },
        { OutputVolume, "Output Volume -12 to +12 dB", 0.25f, 0.75f, {}, false, true },
        { OutputVolume, "Output Volume -oo to 0 dB", 0.0f, 0.5f, {}, false },
        { OutputAmount, "Output Amount", 1.0f, 0.0f, { { LpFilterCutoff, 0.3f }, { CompressRatio, 1.0f } },
            false, true },
        // A slot's amount, which scales what its source adds.
        { ModAmount1, "Mod Amount onto Compress", 0.5f, 1.0f, {}, false, false, CompressDestination },
        { ModAmount1, "Mod Amount onto Output Wet", 0.5f, 1.0f, chainLowPassed, false, false,
            OutputWetDestination },
    };
    for (const JumpCase& jc : cases) {
        if (SanitizedBuild && !jc.sanitized)
            continue;
        for (bool random : { false, true }) {
            if (random && (!jc.random || SanitizedBuild))
                continue;
            // To and fro, or on from there at random; the sanitizer builds
            // jump once.
            std::vector<float> values = { jc.from, jc.to, jc.from, jc.to };
            if (SanitizedBuild)
                values = { jc.from, jc.to };
            if (random)
                values = randomValues(RandomJumps, static_cast<uint32_t>(jc.entry) + 7u);
            values.front() = jc.from;
            const int frames = Settled + static_cast<int>(values.size() - 2) * JumpApart + After;
            std::vector<Write> writes;
            for (size_t k = 1; k < values.size(); ++k)
                writes.push_back({ Settled + static_cast<int>(k - 1) * JumpApart, jc.entry, values[k] });
            for (const Material& m : jumpMaterials(frames)) {
                const auto with = [&jc](float v) {
                    std::vector<std::pair<int, float>> settings = jc.context;
                    settings.emplace_back(jc.entry, v);
                    return settings;
                };
                Player player(JumpRate, JumpBlock);
                if (jc.routed >= 0)
                    player.route(VekGlo_c::Constant, jc.routed);
                const Stereo jumping = player.play(m.signal, with(jc.from), writes);
                std::vector<Stereo> still;
                for (float v : heldValues(values))
                    still.push_back(player.play(m.signal, with(v), {}));
                double ratio = 0.0;
                const std::string breach = stepBreach(jumping, still, Settled, &ratio);
                std::printf(
                    "%-28s %-14s %-7s %5.2f times\n", jc.name, m.name, random ? "random" : "jumps", ratio);
                EXPECT_EQ(breach, "")
                    << jc.name << (random ? ", jumping at random" : "") << ", on " << m.name;
            }
        }
    }
}

} // namespace settingMoves
