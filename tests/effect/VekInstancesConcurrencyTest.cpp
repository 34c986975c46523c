// Two instances of the effect in one process, as hosts hold them: instance
// A plays along its song while the host makes instance B (a plug-in scan, a
// new track, a preview), keeps it, closes it at once or first plays it a
// while later, on A's thread or on one of its own, at A's tempo or at one
// of its own. Whatever B does, A's tempo-synchronised modulators stay on
// A's grid and A's echoes keep A's note values, through a program load of
// A's as well. Where the tempo was the process's, every new instance set it
// to 120 and each instance's blocks wrote theirs: A's gates ran off its
// grid, and A's load took B's tempo.
#if !defined(_WIN32) && defined(MIRANDEL_FACTORY_BANK_DIR)

#include "tests/effect/SongHost.h"
#include "tests/support/Sanitized.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vek_instances_test {

using namespace song_host;

constexpr int Block = 512;
constexpr double BMadeAt = 1.0; // seconds into A's song
constexpr double ReloadAt = 1.7; // A loads its program again
constexpr double ClickAt = 2.0; // the click whose echo is measured
constexpr double Seconds = 3.5;
constexpr double OwnTempo = 90.0; // B's, where its host gives it one of its own

// What becomes of instance B once the host has made it.
enum class Life {
    Kept, // made, and kept unplayed
    Scanned, // made and closed at once
    First0, // first played at once, then with every block of A's
    First50, // first played 50 ms later
    First500, // 500 ms later
    OwnTempo, // played at a tempo of its own from the start
};

const char* name(Life life)
{
    switch (life) {
    case Life::Kept:
        return "Kept";
    case Life::Scanned:
        return "Scanned";
    case Life::First0:
        return "FirstPlayedAtOnce";
    case Life::First50:
        return "FirstPlayed50msLater";
    case Life::First500:
        return "FirstPlayed500msLater";
    case Life::OwnTempo:
        return "AtATempoOfItsOwn";
    }
    return "";
}

// Seconds after it was made that B first plays; none where it never does.
std::optional<double> firstPlayed(Life life)
{
    switch (life) {
    case Life::First0:
    case Life::OwnTempo:
        return 0.0;
    case Life::First50:
        return 0.05;
    case Life::First500:
        return 0.5;
    default:
        return std::nullopt;
    }
}

// What is measured of A: where its gates open, or when the first echo of a
// click comes (after a load of its program).
enum class Measure { EighthGate, StepGate, Echo };

const char* name(Measure m)
{
    switch (m) {
    case Measure::EighthGate:
        return "EighthGate";
    case Measure::StepGate:
        return "StepGate";
    case Measure::Echo:
        return "Echo";
    }
    return "";
}

struct Case {
    Measure measure;
    double bpm; // A's
    Life life;
    bool ownThread; // B lives on a thread of its own, A on the test's
};

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    const Case& c = info.param;
    return std::string(name(c.measure)) + "_" + std::to_string(static_cast<int>(c.bpm)) + "bpm_B"
        + name(c.life) + (c.ownThread ? "_OnItsOwnThread" : "_OnAsThread");
}

// A short burst of 110 Hz (one cycle), the input of the echo measure: most
// of it passes the program's low band into the delay.
float click(size_t n)
{
    const auto at = static_cast<size_t>(ClickAt * Rate);
    const auto length = static_cast<size_t>(Rate / 110.0);
    if (n < at || n >= at + length)
        return 0.0f;
    return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * static_cast<double>(n - at) / length));
}

size_t frames(double seconds)
{
    return static_cast<size_t>(seconds * Rate);
}

// Instance A as its host plays it: one block of its song, its program
// loaded again where the song reaches ReloadAt.
struct InstanceA {
    SongHost host;
    std::vector<uint8_t> program;
    bool reloaded = false;

    InstanceA(const Case& c)
        : host(c.measure == Measure::Echo ? "Dark Quarter Echo" : "Eighth Gate", Block, Block, 0.0)
    {
        host.tempo = c.bpm;
        if (c.measure == Measure::StepGate && host.loaded)
            gateFromTheStepModulator(*host.vek);
        if (c.measure == Measure::Echo)
            host.input = click;
        program = host.program();
    }
    size_t played() const { return host.out.size(); }
    void block()
    {
        if (!reloaded && played() >= frames(ReloadAt)) {
            host.call(effSetChunk, 1, static_cast<VstIntPtr>(program.size()), program.data());
            reloaded = true;
        }
        host.publish();
        host.changed = false;
        host.render(static_cast<int>(std::min<size_t>(Block, frames(Seconds) - played())));
    }
    bool done() const { return played() >= frames(Seconds); }
    void playUntil(double seconds)
    {
        while (!done() && played() < frames(seconds))
            block();
    }
};

// Instance B, made by its host where A's song stands, at `bpm`: it plays
// from the song's place then.
std::unique_ptr<SongHost> makeB(double bpm, double ppq)
{
    auto b = std::make_unique<SongHost>("Eighth Gate", Block, Block, ppq);
    b->tempo = bpm;
    return b;
}

void playBlock(SongHost& b)
{
    b.publish();
    b.changed = false;
    b.render(Block);
}

// A's song with B made at BMadeAt, B's life on A's thread: made, closed or
// kept, played with every block of A's from its first.
void playOnOneThread(InstanceA& a, const Case& c)
{
    a.playUntil(BMadeAt);
    std::unique_ptr<SongHost> b = makeB(c.life == Life::OwnTempo ? OwnTempo : c.bpm, a.host.ppq);
    if (c.life == Life::Scanned)
        b.reset();
    const std::optional<double> first = firstPlayed(c.life);
    while (!a.done()) {
        if (b && first && a.played() >= frames(BMadeAt + *first))
            playBlock(*b);
        a.block();
    }
}

// The same with B on a thread of its own, which makes it (and closes it,
// or keeps it) while A waits, then plays it block after block while A plays
// on, from its first block, which A waits for.
void playOnTwoThreads(InstanceA& a, const Case& c)
{
    a.playUntil(BMadeAt);
    const std::optional<double> first = firstPlayed(c.life);
    std::atomic<bool> made { false }, firstDone { false }, aDone { false };
    std::atomic<size_t> aPlayed { a.played() };
    std::unique_ptr<SongHost> kept;
    const double ppq = a.host.ppq;
    std::thread thread([&] {
        std::unique_ptr<SongHost> b = makeB(c.life == Life::OwnTempo ? OwnTempo : c.bpm, ppq);
        if (c.life == Life::Scanned)
            b.reset();
        if (!first) {
            kept = std::move(b);
            made.store(true);
            return;
        }
        made.store(true);
        while (!aDone.load() && aPlayed.load() < frames(BMadeAt + *first))
            std::this_thread::yield();
        playBlock(*b);
        firstDone.store(true);
        while (!aDone.load())
            playBlock(*b);
    });
    while (!made.load())
        std::this_thread::yield();
    while (!a.done()) {
        if (first && a.played() >= frames(BMadeAt + *first))
            while (!firstDone.load())
                std::this_thread::yield();
        a.block();
        aPlayed.store(a.played());
    }
    aDone.store(true);
    thread.join();
}

class VekInstancesConcurrency : public ::testing::TestWithParam<Case> { };

TEST_P(VekInstancesConcurrency, NothingAnotherInstanceDoesMovesAsTempo)
{
    const Case c = GetParam();
    Watchdog watchdog(std::chrono::seconds(120), "two instances playing");
    InstanceA a(c);
    ASSERT_TRUE(a.host.loaded);
    if (c.ownThread)
        playOnTwoThreads(a, c);
    else
        playOnOneThread(a, c);

    std::ostringstream what;
    what << name(c.measure) << " of A at " << c.bpm << " bpm, B " << name(c.life) << " on "
         << (c.ownThread ? "its own thread" : "A's thread");
    if (c.measure == Measure::Echo) {
        // The first echo: where the output first rises again, well after
        // the click has passed; it comes a quarter note after the click.
        const size_t clicked = frames(ClickAt) + Latency;
        size_t echo = 0;
        for (size_t n = clicked + frames(0.2); n < a.host.out.size() && echo == 0; ++n)
            if (std::fabs(a.host.out[n]) > 1e-3f)
                echo = n;
        ASSERT_NE(echo, 0u) << what.str() << ": no echo";
        const double ms = static_cast<double>(echo - clicked) * 1000.0 / Rate;
        EXPECT_NEAR(ms, 60000.0 / c.bpm, 1.0) << what.str() << ": the first echo " << ms << " ms after the click";
        return;
    }
    // The load places the modulators anew, as a start does: the gate's
    // first opening after it tells of the load, not of B.
    std::vector<Mark> marks = openings(a.host, frames(BMadeAt));
    std::erase_if(marks, [](const Mark& m) {
        return m.to >= frames(ReloadAt) + Latency && m.from <= frames(ReloadAt + 0.125) + Latency;
    });
    const OffGrid g = offGrid(marks, 0.5, 0.0);
    EXPECT_GE(g.marks, 6) << what.str();
    EXPECT_LE(std::fabs(g.worstMs), 1.0) << what.str() << ": the farthest opening " << g.worstMs
                                         << " ms off the grid";
}

// Every life of B, on A's thread and on its own, at two tempos of A's,
// through the three measures. The sanitizer builds, many times slower, play
// B on a thread of its own at a tempo of its own, and first played 50 ms
// later, through the LFO's gate and the echo.
INSTANTIATE_TEST_SUITE_P(Lives, VekInstancesConcurrency, ::testing::ValuesIn([] {
    std::vector<Case> cases;
    if (SanitizedBuild) {
        for (Measure m : { Measure::EighthGate, Measure::Echo })
            for (Life life : { Life::First50, Life::OwnTempo })
                cases.push_back({ m, 100.0, life, true });
        return cases;
    }
    for (Measure m : { Measure::EighthGate, Measure::StepGate, Measure::Echo })
        for (double bpm : { 100.0, 140.0 })
            for (Life life :
                { Life::Kept, Life::Scanned, Life::First0, Life::First50, Life::First500, Life::OwnTempo })
                for (bool ownThread : { false, true })
                    cases.push_back({ m, bpm, life, ownThread });
    return cases;
}()),
    caseName);

} // namespace vek_instances_test

#endif
