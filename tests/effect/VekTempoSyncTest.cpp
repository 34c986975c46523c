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

#include "tests/effect/SongHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace vek_tempo_sync_test {

using namespace song_host;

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
