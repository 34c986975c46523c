// The tempo-synchronised modulators under hosts whose clock is not exact:
// a song position that jitters, counts in ticks, is corrected, repeats a
// buffer's time for each of its slices or stands still, tempo ramps however
// the host counts them, and loops, jumps and loads while the song plays,
// with and without the transport-changed bit. The modulators follow the
// host's song position and never amplify its clock's error: each gate
// opening and each dip stands within the clock's own error (plus 1 ms) of
// the song's grid, and a loop or jump the host does not report plays as
// the one it does.
#if !defined(_WIN32) && defined(MIRANDEL_FACTORY_BANK_DIR)

#include "tests/effect/SongHost.h"
#include "tests/support/Sanitized.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vek_host_clock_test {

using namespace song_host;

constexpr double Seconds = 4.0;

// How the host keeps its clock.
enum class Clock {
    Exact,
    Jitter05, // the position off by up to 0.5 ms either way, at random
    Jitter15,
    Jitter25,
    Ticks960, // the position counted in whole ticks of 1/960 beat
    Ticks96,
    Ticks24,
    Correction, // the song moved 3 ms on, for good, unannounced
    SlicesTold, // each buffer of four blocks cut into blocks, all told its start
    RandomSlicesTold, // cut at random, all handed its time, the transport-changed bit included
    Frozen, // a position that stays at 0 while the song plays
    SteepRamp, // 120 to 60 bpm in 1 s, each block counted at its own tempo
    SampleRamp, // 120 to 90 bpm in 1 s, the position counted from the time at the current tempo
    LoopHalf, // a loop of half a beat
    LoopBeat, // a loop of a beat
    Jumps, // a jump every 300 ms
    JumpForward, // one jump forward
    Load, // the program loaded again while the song plays
};

const char* name(Clock c)
{
    switch (c) {
    case Clock::Exact:
        return "exact";
    case Clock::Jitter05:
        return "jitter 0.5 ms";
    case Clock::Jitter15:
        return "jitter 1.5 ms";
    case Clock::Jitter25:
        return "jitter 2.5 ms";
    case Clock::Ticks960:
        return "ticks of 1/960 beat";
    case Clock::Ticks96:
        return "ticks of 1/96 beat";
    case Clock::Ticks24:
        return "ticks of 1/24 beat";
    case Clock::Correction:
        return "a lasting 3 ms correction";
    case Clock::SlicesTold:
        return "slices given their buffer's start";
    case Clock::RandomSlicesTold:
        return "random slices given their buffer's time";
    case Clock::Frozen:
        return "a position standing still";
    case Clock::SteepRamp:
        return "a steep ramp counted per block";
    case Clock::SampleRamp:
        return "a ramp counted from the time";
    case Clock::LoopHalf:
        return "a loop of half a beat";
    case Clock::LoopBeat:
        return "a loop of a beat";
    case Clock::Jumps:
        return "a jump every 300 ms";
    case Clock::JumpForward:
        return "a jump forward";
    case Clock::Load:
        return "a load while playing";
    }
    return "";
}

// The clock's own error at 120 bpm: how far its position may stand from the
// song's, in milliseconds.
double errorMs(Clock c)
{
    constexpr double Beat = 500.0;
    switch (c) {
    case Clock::Jitter05:
        return 0.5;
    case Clock::Jitter15:
        return 1.5;
    case Clock::Jitter25:
        return 2.5;
    case Clock::Ticks960:
        return Beat / 960.0;
    case Clock::Ticks96:
        return Beat / 96.0;
    case Clock::Ticks24:
        return Beat / 24.0;
    case Clock::Correction:
        return 3.0;
    default:
        return 0.0;
    }
}

// Moves that the host may or may not report with the transport-changed bit.
bool mayGoUnsaid(Clock c)
{
    return c == Clock::LoopHalf || c == Clock::LoopBeat || c == Clock::Jumps || c == Clock::JumpForward;
}

constexpr double CorrectionAt = 1.5; // seconds
constexpr double RampFrom = 1.0; // seconds
constexpr double LoopFrom = 1.65; // quarter notes: off the grids, more than half a sixteenth into one
constexpr double JumpEvery = 0.3; // seconds
constexpr double JumpForwardAt = 1.3; // seconds
constexpr double LoadAt = 1.3; // seconds

// The jumps, in turn: off the grids, forward and back.
constexpr double JumpBy[] = { 0.37, -0.8, 1.3, 0.55, -0.45, 2.1, -1.15, 0.7, -0.3, 1.85, -0.6, 0.95, -1.4 };

// Where the song moved, in input frames: where it was placed anew (a loop,
// a jump, a load), and where it stepped back under the running modulators
// (a position counted from the time while the tempo falls).
struct Moves {
    std::vector<size_t> starts;
    std::vector<size_t> back;
};

// A case's song, as a host plays it: the song starts at 0 with the
// transport-changed bit and plays `Seconds` of the tone; `said`: the moves
// come with the bit. `exact`: the same song from a host whose position is
// the song's own (the reference the clock is measured against).
Moves playSong(SongHost& h, Clock c, bool said, bool exact)
{
    std::mt19937 random(57);
    const auto total = static_cast<size_t>(Seconds * Rate);
    const int slices = c == Clock::SlicesTold || c == Clock::RandomSlicesTold ? 4 : 1;
    Moves moves;
    std::vector<size_t>& placed = moves.starts;
    double nextJump = JumpEvery;
    size_t jumps = 0;
    bool corrected = false, jumpedForward = false, reloaded = false;
    const std::vector<uint8_t> program = h.program();
    while (h.song.size() < total) {
        const double t = static_cast<double>(h.song.size()) / Rate;
        // The tempo and the song's own moves at the buffer's start.
        if (c == Clock::SteepRamp)
            h.tempo = 120.0 - 60.0 * std::clamp(t - RampFrom, 0.0, 1.0);
        if (c == Clock::SampleRamp) {
            h.tempo = 120.0 - 30.0 * std::clamp(t - RampFrom, 0.0, 1.0);
            if (t * h.tempo / 60.0 < h.ppq - 1e-9)
                moves.back.push_back(h.song.size());
            h.ppq = t * h.tempo / 60.0;
        }
        if (c == Clock::Correction && !corrected && t >= CorrectionAt) {
            h.ppq += 0.003 * h.tempo / 60.0;
            corrected = true;
        }
        if ((c == Clock::LoopHalf || c == Clock::LoopBeat)
            && h.ppq >= LoopFrom + (c == Clock::LoopHalf ? 0.5 : 1.0) - 1e-9) {
            h.ppq = LoopFrom;
            h.changed = said;
            placed.push_back(h.song.size());
        }
        if (c == Clock::Jumps && t >= nextJump - 1e-9) {
            h.ppq += JumpBy[jumps++ % std::size(JumpBy)];
            h.changed = said;
            placed.push_back(h.song.size());
            nextJump += JumpEvery;
        }
        if (c == Clock::JumpForward && !jumpedForward && t >= JumpForwardAt) {
            h.ppq += 5.3;
            h.changed = said;
            jumpedForward = true;
            placed.push_back(h.song.size());
        }
        if (c == Clock::Load && !reloaded && t >= LoadAt) {
            h.call(
                effSetChunk, 1, static_cast<VstIntPtr>(program.size()), const_cast<uint8_t*>(program.data()));
            reloaded = true;
            placed.push_back(h.song.size());
        }
        // The buffer, cut where the song moves next.
        size_t frames = static_cast<size_t>(h.block) * slices;
        frames = std::min(frames, total - h.song.size());
        const auto until = [&](double seconds) {
            const double left = seconds * Rate - static_cast<double>(h.song.size());
            if (left > 0.0)
                frames = std::min(frames, static_cast<size_t>(std::ceil(left)));
        };
        if (c == Clock::Correction && !corrected)
            until(CorrectionAt);
        if (c == Clock::Jumps)
            until(nextJump);
        if (c == Clock::JumpForward && !jumpedForward)
            until(JumpForwardAt);
        if (c == Clock::Load && !reloaded)
            until(LoadAt);
        if (c == Clock::LoopHalf || c == Clock::LoopBeat) {
            const double end = LoopFrom + (c == Clock::LoopHalf ? 0.5 : 1.0);
            if (h.ppq < end)
                until(t + (end - h.ppq) * 60.0 / h.tempo);
        }
        // What the host tells of the song's position.
        const double ms = h.tempo / 60000.0;
        double told = h.ppq;
        if (!exact) {
            switch (c) {
            case Clock::Jitter05:
            case Clock::Jitter15:
            case Clock::Jitter25:
                told += std::uniform_real_distribution<double>(-1.0, 1.0)(random) * errorMs(c) * ms;
                break;
            case Clock::Ticks960:
                told = std::floor(told * 960.0) / 960.0;
                break;
            case Clock::Ticks96:
                told = std::floor(told * 96.0) / 96.0;
                break;
            case Clock::Ticks24:
                told = std::floor(told * 24.0) / 24.0;
                break;
            case Clock::Frozen:
                told = 0.0;
                break;
            default:
                break;
            }
        }
        // The buffer in its slices. Unless the host is exact, every slice is
        // told the buffer's start; cut at random, it is handed the buffer's
        // whole time, the transport-changed bit included.
        h.publish(told);
        h.changed = false;
        for (size_t done = 0; done < frames;) {
            size_t n = std::min<size_t>(h.block, frames - done);
            if (c == Clock::RandomSlicesTold)
                n = std::min<size_t>(
                    std::uniform_int_distribution<size_t>(1, h.block)(random), frames - done);
            if (exact && done > 0)
                h.publish();
            else if (c == Clock::SlicesTold && done > 0)
                h.publish(told);
            h.render(static_cast<int>(n));
            done += n;
        }
    }
    return moves;
}

struct Case {
    const Measure* measure;
    int block;
    Clock clock;
    bool said; // the moves come with the transport-changed bit
};

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    const Case& c = info.param;
    std::string s = std::string(c.measure->name) + "_" + std::to_string(c.block) + "_";
    for (const char* ch = name(c.clock); *ch != 0; ++ch)
        s += std::isalnum(static_cast<unsigned char>(*ch)) ? *ch : '_';
    if (mayGoUnsaid(c.clock) && !c.said)
        s += "_unsaid";
    return s;
}

// The song played through a measure: the host, its marks and where the
// song moved.
struct Played {
    std::unique_ptr<SongHost> host;
    std::vector<Mark> marks;
    Moves moves;

    // Whether a mark was read where the song was placed anew or soon
    // after: a start more than half into a step starts the next step early
    // (the start rule, not the clock).
    bool nearStart(const Mark& mark) const
    {
        return std::any_of(moves.starts.begin(), moves.starts.end(), [&](size_t at) {
            return mark.to >= at + Latency && mark.from <= at + Latency + static_cast<size_t>(Rate / 8);
        });
    }
    // Whether a mark tells nothing of the grid: near a start, or read across
    // a place where the song stepped back.
    bool unmeasured(const Mark& mark) const
    {
        return !mark.at.playing() || nearStart(mark)
            || std::any_of(moves.back.begin(), moves.back.end(),
                [&](size_t at) { return mark.to >= at + Latency && mark.from <= at + Latency; });
    }
};

Played play(const Measure& m, const Case& c, bool said, bool exact)
{
    Played p;
    p.host = std::make_unique<SongHost>(m.program, c.block, c.block, 0.0);
    if (!p.host->loaded)
        return p;
    if (m.change != nullptr)
        m.change(*p.host->vek);
    p.moves = playSong(*p.host, c.clock, said, exact);
    p.marks = m.marks(*p.host, 0);
    return p;
}

// The farthest that `marks` stand from the nearest of `others`, in
// milliseconds.
double farthestFrom(const Played& p, const std::vector<Mark>& others)
{
    double farthest = 0.0;
    for (const Mark& mark : p.marks) {
        if (!mark.at.playing() || p.nearStart(mark))
            continue;
        double nearest = HUGE_VAL;
        for (const Mark& other : others)
            nearest = std::min(
                nearest, std::fabs(static_cast<double>(mark.frame) - static_cast<double>(other.frame)));
        farthest = std::max(farthest, nearest * 1000.0 / Rate);
    }
    return farthest;
}

class VekHostClock : public ::testing::TestWithParam<Case> { };

TEST_P(VekHostClock, TheModulatorsFollowTheSongAndNeverAmplifyItsClocksError)
{
    const Case c = GetParam();
    const Measure& m = *c.measure;
    const Played p = play(m, c, c.said, false);
    ASSERT_TRUE(p.host->loaded);
    // The same song from an exact host; a move the host does not report
    // against the same move reported.
    const bool unsaid = mayGoUnsaid(c.clock) && !c.said;
    const Played exact = play(m, c, true, !unsaid);

    const double tolerance = errorMs(c.clock) + 1.0;
    int marks = 0;
    double worst = 0.0;
    for (const Mark& mark : p.marks) {
        if (p.unmeasured(mark))
            continue;
        ++marks;
        const double off = msOffGrid(mark.at, m.every, m.offset);
        if (std::fabs(off) > std::fabs(worst))
            worst = off;
    }
    const int wrong = wrongMs(p.host->out, exact.host->out, firstHeard(0));
    const double sharp = sharpest(p.host->out, firstHeard(0));
    const double sharpExact = sharpest(exact.host->out, firstHeard(0));
    std::ostringstream what;
    what << m.name << ", " << name(c.clock) << (unsaid ? " (unsaid)" : "") << ", blocks of " << c.block
         << ": " << marks << " marks measured, the farthest " << worst << " ms off the grid (allowed "
         << tolerance << "); " << p.marks.size() << " marks against the exact host's " << exact.marks.size()
         << "; " << wrong << " ms wrong against it; sharpest turn " << sharp << " against " << sharpExact;
    // Jumps every 300 ms leave no beat whole for the sweep to dip in.
    if (!(c.clock == Clock::Jumps && m.marks == dips)) {
        EXPECT_GE(marks, m.least * 2) << what.str();
    }
    EXPECT_LE(std::fabs(worst), tolerance) << what.str();
    // A correction is followed: the song's grid holds from half a second
    // after it.
    if (c.clock == Clock::Correction) {
        double after = 0.0;
        for (const Mark& mark : p.marks)
            if (mark.at.playing() && mark.from >= static_cast<size_t>((CorrectionAt + 0.5) * Rate) + Latency)
                after = std::max(after, std::fabs(msOffGrid(mark.at, m.every, m.offset)));
        EXPECT_LE(after, 1.0) << what.str() << "; " << after << " ms off once followed";
    }
    // No gate that opens once more, no click: a gate's edge is the sharper
    // the nearer the tone's peak it falls, by up to 1.41 times.
    EXPECT_EQ(p.marks.size(), exact.marks.size()) << what.str();
    EXPECT_LE(sharp, sharpExact * 1.5) << what.str();
    // What the host does not report plays as what it does.
    if (unsaid)
        EXPECT_EQ(wrong, 0) << what.str();
    else
        EXPECT_LE(wrong, 40 * static_cast<int>(std::ceil(errorMs(c.clock)))) << what.str();
    // The step modulator's gate opens with the LFO's under the same host:
    // placed again, a running step keeps the step the song is in.
    if (m.change == gateFromTheStepModulator) {
        const Played lfo = play(Measures[0], c, c.said, false);
        const double apart = farthestFrom(p, lfo.marks);
        EXPECT_LE(apart, 1.0) << what.str() << "; the LFO's gate opens " << lfo.marks.size()
                              << " times, the farthest opening " << apart << " ms from one of them";
    }
}

// Every host clock at three block sizes, through the three measures. The
// sanitizer builds, many times slower, play a few clocks through the step
// gate, which the LFO's gate is measured against.
INSTANTIATE_TEST_SUITE_P(Clocks, VekHostClock, ::testing::ValuesIn([] {
    std::vector<Case> cases;
    if (SanitizedBuild) {
        for (Clock clock : { Clock::Jitter25, Clock::RandomSlicesTold, Clock::Frozen, Clock::SampleRamp,
                 Clock::Jumps, Clock::Load })
            cases.push_back({ &Measures[1], 512, clock, !mayGoUnsaid(clock) });
        return cases;
    }
    for (const Measure& m : Measures)
        for (int block : { 64, 512, 4096 })
            for (Clock clock : { Clock::Exact, Clock::Jitter05, Clock::Jitter15, Clock::Jitter25,
                     Clock::Ticks960, Clock::Ticks96, Clock::Ticks24, Clock::Correction, Clock::SlicesTold,
                     Clock::RandomSlicesTold, Clock::Frozen, Clock::SteepRamp, Clock::SampleRamp,
                     Clock::LoopHalf, Clock::LoopBeat, Clock::Jumps, Clock::JumpForward, Clock::Load })
                for (bool said : { true, false })
                    if (said || mayGoUnsaid(clock))
                        cases.push_back({ &m, block, clock, said });
    return cases;
}()),
    caseName);

// Two instances along one song, each block played by one and then the
// other, as a host plays two tracks: the tempo moves, and both hear of it.
// Where the tempo was the process's, only the first instance to play the
// new one found it new: the second ran on at the old tempo.
TEST(VekHostClockInstances, EveryInstanceFollowsTheTempoTheOtherSawFirst)
{
    constexpr int Block = 512;
    std::vector<std::unique_ptr<SongHost>> hosts;
    for (int i = 0; i < 2; ++i) {
        hosts.push_back(std::make_unique<SongHost>("Eighth Gate", Block, Block, 0.0));
        ASSERT_TRUE(hosts.back()->loaded);
    }
    const auto frames = static_cast<size_t>(Seconds * Rate);
    for (size_t done = 0; done < frames; done += Block)
        for (auto& h : hosts) {
            h->tempo = done < frames / 4 ? 120.0 : 100.0;
            h->publish();
            h->changed = false;
            h->render(Block);
        }
    for (size_t i = 0; i < hosts.size(); ++i) {
        const OffGrid g = offGrid(openings(*hosts[i], 0), 0.5, 0.0);
        EXPECT_GE(g.marks, 12) << "instance " << i + 1;
        EXPECT_LT(std::fabs(g.worstMs), 1.0)
            << "instance " << i + 1 << ": the farthest opening " << g.worstMs << " ms off the grid";
    }
}

} // namespace vek_host_clock_test

#endif
