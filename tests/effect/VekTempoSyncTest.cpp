// The tempo-synchronised modulators of the whole effect against the host's
// song position, however the host's transport starts or moves and however
// large its blocks: "Eighth Gate" (a square LFO in eighth notes on the
// output volume) opens on the song's eighth notes, and so does the same
// gate made by a step modulator in sixteenths, and "Tempo Wobble" (a sine
// LFO in quarter notes on the low-pass) dips three quarters into every
// beat. Played as a host plays the effect (a factory program, host blocks,
// the song position and the tempo in the host's time information, a 1 kHz
// tone) and measured on the signal, the latency allowed for.
#if !defined(_WIN32) && defined(MIRANDEL_FACTORY_BANK_DIR)

#include "effect/StepSeq.h"
#include "effect/VekGlo.h"
#include "effect/VekInst.h"
#include "framework/Tempo.h"
#include "tests/effect/FactoryBank.h"
#include "tests/support/HostAnswers.h"
#include "tests/support/Sanitized.h"
#include "tests/support/Signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace vek_tempo_sync_test {

// The host's transport, which the song moves from block to block.
VstTimeInfo hostTime {};

VstIntPtr VSTCALLBACK songHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    return answerHostQuery(opcode, ptr, &hostTime);
}

constexpr float Rate = 48000.0f;
constexpr int Period = 48; // of the 1 kHz tone: a window of it reads a steady level
constexpr size_t Latency = 2400; // 50 ms

// Where a frame of the input lies in the song: its position in quarter
// notes and the tempo of its block; no position while the transport stood.
struct SongAt {
    double ppq = std::numeric_limits<double>::quiet_NaN();
    double tempo = 0.0;
    bool playing() const { return !std::isnan(ppq); }
};

// The effect with a factory program, played by a host whose song position
// moves with its tempo from block to block (the tempo constant through each
// block, as hosts report it). Every output frame is kept, and every input
// frame's place in the song. The host announces its block size, or a smaller
// one than it then sends.
struct SongHost : VekEffect {
    int block;
    bool loaded = false;
    const double savedBpm = Bpm.load();
    double ppq = 0.0;
    double tempo = 120.0;
    bool playing = true;
    bool changed = true; // the next block tells of a transport change
    audio::Channel out;
    std::vector<SongAt> song;

    SongHost(const std::string& program, int block_, int announced, double startPpq)
        : VekEffect(songHost, Rate, announced)
        , block(block_)
        , ppq(startPpq)
    {
        publish();
        call(effMainsChanged, 0, 1);
        loaded = loadFactoryProgram(*this, program);
    }
    ~SongHost()
    {
        hostTime = {};
        setBpm(savedBpm);
    }
    SongHost(const SongHost&) = delete;
    SongHost& operator=(const SongHost&) = delete;

    // What the next block's queries (and a switch-on's) are told.
    void publish()
    {
        hostTime = {};
        hostTime.sampleRate = Rate;
        hostTime.tempo = tempo;
        hostTime.ppqPos = ppq;
        hostTime.timeSigNumerator = 4;
        hostTime.timeSigDenominator = 4;
        hostTime.flags = kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid
            | (playing ? kVstTransportPlaying : 0) | (changed ? kVstTransportChanged : 0);
    }

    // `seconds` of the tone; `tempoAt` gives each block's tempo from the
    // seconds since this call began.
    void play(double seconds, const std::function<double(double)>& tempoAt = nullptr)
    {
        const auto frames = static_cast<size_t>(seconds * Rate);
        std::vector<float> in(block), outL(block), outR(block);
        for (size_t done = 0; done < frames;) {
            const int n = static_cast<int>(std::min<size_t>(block, frames - done));
            if (tempoAt)
                tempo = tempoAt(static_cast<double>(done) / Rate);
            publish();
            changed = false;
            for (int i = 0; i < n; ++i)
                in[i] = static_cast<float>(0.5
                    * std::sin(
                        2.0 * std::numbers::pi * static_cast<double>((out.size() + i) % Period) / Period));
            float* ins[2] = { in.data(), in.data() };
            float* outs[2] = { outL.data(), outR.data() };
            e->processReplacing(e, ins, outs, n);
            const double perFrame = tempo / 60.0 / Rate;
            for (int i = 0; i < n; ++i) {
                out.push_back(outL[i]);
                song.push_back(playing ? SongAt { ppq + perFrame * i, tempo } : SongAt {});
            }
            if (playing)
                ppq += perFrame * n;
            done += static_cast<size_t>(n);
        }
    }
    // The transport stops, or starts from a song position.
    void stop()
    {
        playing = false;
        changed = true;
    }
    void start(double at)
    {
        playing = true;
        changed = true;
        ppq = at;
    }
    void switchOffAndOn()
    {
        call(effMainsChanged, 0, 0);
        call(effMainsChanged, 0, 1);
    }

    // Where in the song the input of output frame n was.
    SongAt heard(size_t n) const
    {
        return n >= Latency && n - Latency < song.size() ? song[n - Latency] : SongAt {};
    }
};

// How the host's transport starts or moves.
enum class Move {
    Fresh,
    OffAndOn,
    OffAndOnPlaying,
    StopAndStart,
    LoopBack,
    LoopBackUnsaid,
    MidBar,
    TempoJump,
    TempoRamp
};

const char* name(Move m)
{
    switch (m) {
    case Move::Fresh:
        return "fresh";
    case Move::OffAndOn:
        return "switched off and on";
    case Move::OffAndOnPlaying:
        return "switched off and on, playing on";
    case Move::StopAndStart:
        return "stopped and started";
    case Move::LoopBack:
        return "looped back";
    case Move::LoopBackUnsaid:
        return "looped back without the transport-changed bit";
    case Move::MidBar:
        return "started mid-bar";
    case Move::TempoJump:
        return "tempo jump";
    case Move::TempoRamp:
        return "tempo ramp";
    }
    return "";
}

// Plays the move, the tone running through it; the first output frame of
// what comes after the move. The song restarts off its grid, where the
// modulators had run to a phase of their own.
size_t playMove(SongHost& h, Move m)
{
    constexpr double Before = 0.63, After = 1.0;
    switch (m) {
    case Move::Fresh:
    case Move::MidBar:
        h.play(After + 0.3);
        return 0;
    case Move::TempoJump:
        h.play(Before + After, [](double t) { return t < Before ? 120.0 : 100.0; });
        return static_cast<size_t>(Before * Rate);
    case Move::TempoRamp:
        // 120 to 90 bpm over the second after the change, a new tempo every
        // block.
        h.play(Before + After, [](double t) { return 120.0 - 30.0 * std::clamp(t - Before, 0.0, 1.0); });
        return static_cast<size_t>(Before * Rate);
    case Move::OffAndOn:
        h.play(Before);
        h.switchOffAndOn();
        h.start(0.0);
        break;
    case Move::OffAndOnPlaying:
        h.play(Before);
        h.switchOffAndOn();
        break;
    case Move::StopAndStart:
        h.play(Before);
        h.stop();
        h.play(0.3);
        h.start(0.0);
        break;
    case Move::LoopBack:
    case Move::LoopBackUnsaid:
        // Back while playing, to a loop start off every grid, more than half
        // of a sixteenth into one. Some hosts say nothing of it.
        h.play(Before);
        h.start(0.4);
        h.changed = m == Move::LoopBack;
        break;
    }
    const size_t from = h.out.size();
    h.play(After);
    return from;
}

// The level of every frame: the RMS over the period of the tone around it
// (0 at the ends).
std::vector<double> levels(const audio::Channel& x)
{
    std::vector<double> sum(x.size() + 1, 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        sum[n + 1] = sum[n] + static_cast<double>(x[n]) * x[n];
    std::vector<double> level(x.size(), 0.0);
    for (size_t n = Period / 2; n + Period / 2 <= x.size(); ++n)
        level[n] = std::sqrt((sum[n + Period / 2] - sum[n - Period / 2]) / Period);
    return level;
}

// The first frame whose level tells of what came after the move: its input
// came after it, and so did the input of its whole window.
size_t firstHeard(size_t from)
{
    return from + Latency + Period;
}

// Where the gate opens after the move: the level rises through half of its
// open level.
std::vector<SongAt> openings(const SongHost& h, size_t from)
{
    const std::vector<double> level = levels(h.out);
    const size_t first = firstHeard(from);
    double open = 0.0;
    for (size_t n = first; n < level.size(); ++n)
        open = std::max(open, level[n]);
    std::vector<SongAt> at;
    for (size_t n = first + 1; n < level.size(); ++n)
        if (level[n - 1] < 0.5 * open && level[n] >= 0.5 * open)
            at.push_back(h.heard(n));
    return at;
}

// Where the level dips after the move: halfway in the song between where
// it falls through the middle of its range in dB and where it rises through
// it again.
std::vector<SongAt> dips(const SongHost& h, size_t from)
{
    const std::vector<double> level = levels(h.out);
    const size_t first = firstHeard(from), end = level.size() - Period / 2;
    std::vector<double> dB(level.size(), 0.0);
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (size_t n = first; n < end; ++n) {
        dB[n] = audio::db(level[n]);
        lo = std::min(lo, dB[n]);
        hi = std::max(hi, dB[n]);
    }
    const double middle = 0.5 * (lo + hi);
    std::vector<SongAt> at;
    size_t fell = 0;
    for (size_t n = first + 1; n < end; ++n) {
        if (dB[n - 1] >= middle && dB[n] < middle) {
            fell = n;
        } else if (fell != 0 && dB[n - 1] < middle && dB[n] >= middle) {
            const SongAt a = h.heard(fell), b = h.heard(n);
            at.push_back({ 0.5 * (a.ppq + b.ppq), 0.5 * (a.tempo + b.tempo) });
            fell = 0;
        }
    }
    return at;
}

// What the measures found: how many marks fell while the song played, and
// the one farthest off the grid of `every` quarter notes (from `offset`),
// in milliseconds, negative for early.
struct OffGrid {
    int marks = 0;
    double worstMs = 0.0;
};

OffGrid offGrid(const std::vector<SongAt>& marks, double every, double offset)
{
    OffGrid g;
    for (const SongAt& m : marks) {
        if (!m.playing())
            continue;
        ++g.marks;
        const double q = (m.ppq - offset) / every;
        const double ms = (q - std::round(q)) * every * 60000.0 / m.tempo;
        if (std::fabs(ms) > std::fabs(g.worstMs))
            g.worstMs = ms;
    }
    return g;
}

// "Eighth Gate" with its gate made by "Step Mod 1" in sixteenths, open on
// every other step: it opens on the song's eighth notes too, on the step
// the song is at.
void gateFromTheStepModulator(Vek_c& vek)
{
    StepSeq_c& steps = *vek.getVekInstrument(0)->getSeq(1);
    steps.setParaVal(0, StepSeq_c::Resolution, 13); // a sixteenth
    std::string text(StepSeq_c::TextLength, '\0');
    text[0] = 1;
    text[1] = 17;
    for (int i = 0; i < StepSeq_c::MaxSteps; ++i) {
        text[2 + 2 * i] = 61;
        text[3 + 2 * i] = static_cast<char>((i % 2 == 0 ? 127 : 1) + 1); // full swing up, down
    }
    steps.setParaCharPtr(0, StepSeq_c::StepData, text.c_str());
    vek.getGlo().setParaVal(0, VekGlo_c::ModSource, VekGlo_c::StepMod1);
}

// What a case measures: a factory program (changed or not), the marks found
// in its sound and the grid of the song they stand on.
struct Measure {
    const char* name;
    const char* program;
    void (*change)(Vek_c&); // none: as the factory made it
    std::vector<SongAt> (*marks)(const SongHost&, size_t from);
    double every, offset; // the grid, in quarter notes
    int least; // marks found at least
};

// "Eighth Gate" opens on the song's eighth notes, and so does its gate made
// by the step modulator; "Tempo Wobble"'s sine has its trough three
// quarters into its cycle, where the low-pass closes furthest, on every
// beat.
const Measure Measures[] = {
    { "EighthGate", "Eighth Gate", nullptr, openings, 0.5, 0.0, 3 },
    { "StepGate", "Eighth Gate", gateFromTheStepModulator, openings, 0.5, 0.0, 3 },
    { "TempoWobble", "Tempo Wobble", nullptr, dips, 1.0, 0.75, 1 },
};

struct Case {
    const Measure* measure;
    int block;
    int announced; // the block size the host announces
    Move move;
};

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    const Case& c = info.param;
    std::string s = std::string(c.measure->name) + "_" + std::to_string(c.block) + "_";
    if (c.announced != c.block)
        s += "announced_" + std::to_string(c.announced) + "_";
    for (const char* ch = name(c.move); *ch != 0; ++ch)
        s += std::isalnum(static_cast<unsigned char>(*ch)) ? *ch : '_';
    return s;
}

double startOf(Move m)
{
    // Off the grids of eighths and of quarters, and more than half of a
    // sixteenth into one.
    return m == Move::MidBar ? 2.15 : 0.0;
}

class VekTempoSync : public ::testing::TestWithParam<Case> { };

TEST_P(VekTempoSync, TheModulatorsStandWhereTheSongPositionSays)
{
    const Case c = GetParam();
    const Measure& m = *c.measure;
    SongHost h(m.program, c.block, c.announced, startOf(c.move));
    ASSERT_TRUE(h.loaded);
    if (m.change != nullptr)
        m.change(*h.vek);
    const OffGrid g = offGrid(m.marks(h, playMove(h, c.move)), m.every, m.offset);
    const std::string what = std::string(m.name) + ", " + name(c.move) + ", blocks of "
        + std::to_string(c.block) + " (announced " + std::to_string(c.announced) + "): "
        + std::to_string(g.marks) + " marks, the farthest " + std::to_string(g.worstMs) + " ms off the grid";
    EXPECT_GE(g.marks, m.least) << what;
    EXPECT_LT(std::fabs(g.worstMs), 1.0) << what;
}

// Every move at every block size, and blocks longer than the host announced
// (worked through in slices of the announced size). The sanitizer builds,
// many times slower, play every move at two block sizes.
INSTANTIATE_TEST_SUITE_P(Moves, VekTempoSync, ::testing::ValuesIn([] {
    const std::vector<std::pair<int, int>> blocks = SanitizedBuild
        ? std::vector<std::pair<int, int>> { { 64, 64 }, { 4096, 4096 } }
        : std::vector<std::pair<int, int>> { { 1, 1 }, { 64, 64 }, { 512, 512 }, { 1000, 1000 },
              { 4096, 4096 }, { 4096, 512 } };
    std::vector<Case> cases;
    for (const Measure& m : Measures)
        for (const auto& [block, announced] : blocks)
            for (Move move : { Move::Fresh, Move::OffAndOn, Move::OffAndOnPlaying, Move::StopAndStart,
                     Move::LoopBack, Move::LoopBackUnsaid, Move::MidBar, Move::TempoJump, Move::TempoRamp })
                cases.push_back({ &m, block, announced, move });
    return cases;
}()),
    caseName);

} // namespace vek_tempo_sync_test

#endif
