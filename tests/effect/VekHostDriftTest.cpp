// The tempo-synchronised modulators under hosts whose song position runs at
// another rate than the tempo they tell, or that set the transport-changed
// bit on every block. A host that follows an outside clock (MIDI clock, a
// network tempo session, a transport master) tells a tempo a little off
// the rate its position moves at; one that plays at another speed
// (varispeed) tells the song's tempo while the position moves 0.75 or 1.5
// times as fast; hosts that read a transport they do not own flag every
// block. The modulators follow the song as its position runs: each gate
// opening and each dip stands within 1 ms, and what the difference adds in
// one block, of the song's grid, with no more openings than a host whose
// tempo is the song's own gives and no click; a flag on a block where the
// song goes on as it went changes nothing at all.
#if !defined(_WIN32) && defined(MIRANDEL_FACTORY_BANK_DIR)

#include "tests/effect/SongHost.h"
#include "tests/support/Sanitized.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vek_host_drift_test {

using namespace song_host;

// How the host keeps its song.
enum class Kind {
    Flagged, // the transport-changed bit on every block; `amount`: the position's jitter in ms
    Drift, // the position runs `amount` per cent off the tempo told
    Varispeed, // the position runs `amount` times as fast as the tempo told
};

struct Case {
    const Measure* measure;
    int block;
    double bpm; // told
    Kind kind;
    double amount;
};

// How fast the song moves against the tempo told.
double speedOf(const Case& c)
{
    switch (c.kind) {
    case Kind::Drift:
        return 1.0 + c.amount / 100.0;
    case Kind::Varispeed:
        return c.amount;
    default:
        return 1.0;
    }
}

double secondsOf(const Case& c)
{
    return c.kind == Kind::Flagged ? 4.0 : 12.0;
}

// How far a mark may stand off the song's grid: 1 ms, the clock's jitter,
// and what the difference between the song's rate and the tempo told adds
// in one block.
double toleranceMs(const Case& c)
{
    const double jitter = c.kind == Kind::Flagged ? c.amount : 0.0;
    return 1.0 + jitter + std::fabs(speedOf(c) - 1.0) * c.block * 1000.0 / Rate;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    const Case& c = info.param;
    std::ostringstream s;
    s << c.measure->name << "_" << c.block << "_" << c.bpm << "bpm_";
    switch (c.kind) {
    case Kind::Flagged:
        s << "flagged_every_block" << (c.amount > 0.0 ? "_jitter_" : "") << (c.amount > 0.0 ? "1_5ms" : "");
        break;
    case Kind::Drift:
        s << "drift_" << (c.amount < 0.0 ? "minus_" : "plus_") << std::fabs(c.amount) << "pc";
        break;
    case Kind::Varispeed:
        s << "varispeed_" << c.amount << "x";
        break;
    }
    std::string name = s.str();
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

// The case's song from its start at 0, played through the measure's
// program. `reference`: the same song from a host whose tempo is the song's
// own rate and which flags its start only.
std::unique_ptr<SongHost> playSong(const Case& c, bool reference)
{
    auto h = std::make_unique<SongHost>(c.measure->program, c.block, c.block, 0.0);
    if (!h->loaded)
        return h;
    if (c.measure->change != nullptr)
        c.measure->change(*h->vek);
    const double speed = speedOf(c);
    h->tempo = reference ? c.bpm * speed : c.bpm;
    h->speed = reference ? 1.0 : speed;
    std::mt19937 random(57);
    const double jitterMs = c.kind == Kind::Flagged ? c.amount : 0.0;
    const auto total = static_cast<size_t>(secondsOf(c) * Rate);
    while (h->song.size() < total) {
        double told = h->ppq;
        if (jitterMs > 0.0)
            told += std::uniform_real_distribution<double>(-1.0, 1.0)(random) * jitterMs * c.bpm / 60000.0;
        h->changed = h->changed || (c.kind == Kind::Flagged && !reference);
        h->publish(told);
        h->changed = false;
        h->render(static_cast<int>(std::min<size_t>(c.block, total - h->song.size())));
    }
    return h;
}

class VekHostDrift : public ::testing::TestWithParam<Case> { };

TEST_P(VekHostDrift, TheModulatorsFollowTheSongWhereverItsPositionRunsAndAFlagMovesNothing)
{
    const Case c = GetParam();
    const Measure& m = *c.measure;
    const std::unique_ptr<SongHost> host = playSong(c, false);
    ASSERT_TRUE(host->loaded);
    const std::unique_ptr<SongHost> exact = playSong(c, true);
    const std::vector<Mark> marks = m.marks(*host, 0), exactMarks = m.marks(*exact, 0);

    // The start places the modulators by the start rule: the marks read
    // there tell nothing of the song's rate.
    const auto afterStart = static_cast<size_t>(Rate / 8) + Latency;
    int measured = 0;
    double worst = 0.0;
    for (const Mark& mark : marks) {
        if (!mark.at.playing() || mark.from <= afterStart)
            continue;
        ++measured;
        const double off = msOffGrid(mark.at, m.every, m.offset);
        if (std::fabs(off) > std::fabs(worst))
            worst = off;
    }
    const double sharp = sharpest(host->out, firstHeard(0));
    const double sharpExact = sharpest(exact->out, firstHeard(0));
    const double tolerance = toleranceMs(c);
    std::ostringstream what;
    what << m.name << ", blocks of " << c.block << ", " << c.bpm << " bpm told, the song at " << speedOf(c)
         << " times that" << (c.kind == Kind::Flagged ? ", every block flagged" : "") << ": " << measured
         << " marks measured, the farthest " << worst << " ms off the grid (allowed " << tolerance << "); "
         << marks.size() << " marks against the reference host's " << exactMarks.size()
         << "; sharpest turn " << sharp << " against " << sharpExact;
    EXPECT_GE(measured, m.least * 2) << what.str();
    EXPECT_LE(std::fabs(worst), tolerance) << what.str();
    EXPECT_EQ(marks.size(), exactMarks.size()) << what.str();
    EXPECT_LE(sharp, sharpExact * 1.5) << what.str();
    // A flag on a block that goes on with the song is no start: the song
    // renders sample for sample as from the host that flags its start only.
    if (c.kind == Kind::Flagged) {
        ASSERT_EQ(host->out.size(), exact->out.size());
        size_t differ = 0;
        for (size_t n = 0; n < host->out.size(); ++n)
            differ += host->out[n] != exact->out[n] ? 1 : 0;
        EXPECT_EQ(differ, 0u) << what.str() << "; " << differ << " frames differ from the reference";
    }
}

// The flag on every block, exact and with a jitter of 1.5 ms; drifts of
// 0.05 to 0.5 % either way at 60, 120 and 174 bpm; a host playing at 0.75
// and 1.5 times the speed; blocks of 64, 512 and 4096, through the three
// measures. The sanitizer builds, many times slower, play a few through
// the step gate.
INSTANTIATE_TEST_SUITE_P(Hosts, VekHostDrift, ::testing::ValuesIn([] {
    std::vector<Case> cases;
    if (SanitizedBuild) {
        for (const Case& c : { Case { &Measures[1], 512, 120.0, Kind::Flagged, 1.5 },
                 Case { &Measures[1], 512, 120.0, Kind::Drift, 0.5 },
                 Case { &Measures[1], 512, 120.0, Kind::Varispeed, 1.5 } })
            cases.push_back(c);
        return cases;
    }
    for (const Measure& m : Measures)
        for (int block : { 64, 512, 4096 }) {
            for (double jitter : { 0.0, 1.5 })
                cases.push_back({ &m, block, 120.0, Kind::Flagged, jitter });
            for (double bpm : { 60.0, 120.0, 174.0 })
                for (double drift : { -0.5, -0.3, -0.2, -0.05, 0.05, 0.2, 0.3, 0.5 })
                    cases.push_back({ &m, block, bpm, Kind::Drift, drift });
            for (double speed : { 0.75, 1.5 })
                cases.push_back({ &m, block, 120.0, Kind::Varispeed, speed });
        }
    return cases;
}()),
    caseName);

} // namespace vek_host_drift_test

#endif
