#include "framework/Tempo.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace tempo_test {

constexpr int Playing = kVstTransportPlaying;
constexpr int TempoOk = kVstTempoValid;
constexpr int SigOk = kVstTimeSigValid;

VstTimeInfo timeInfo(int flags, double tempo, double ppq = 0.0, int num = 0, int den = 0)
{
    VstTimeInfo time {};
    time.flags = flags;
    time.tempo = tempo;
    time.ppqPos = ppq;
    time.timeSigNumerator = num;
    time.timeSigDenominator = den;
    return time;
}

struct PosCase {
    const char* name;
    VstTimeInfo time;
    int framesSinceNote;
    bool playing;
    PosInBar_t want;
};

class GetPosInBar : public testing::TestWithParam<PosCase> { };

// At 44.1 kHz and 120 bpm a quarter note is 22050 frames.
TEST_P(GetPosInBar, PlacesTheTransportInItsBar)
{
    const PosCase& c = GetParam();
    PosInBar_t pos;
    pos.bar = 12345;
    EXPECT_EQ(getPosInBar(c.time, 44100.0, c.framesSinceNote, &pos), c.playing);
    EXPECT_EQ(pos.barFrames, c.want.barFrames);
    EXPECT_EQ(pos.posFrames, c.want.posFrames);
    EXPECT_EQ(pos.numerator, c.want.numerator);
    EXPECT_EQ(pos.denominator, c.want.denominator);
    EXPECT_EQ(pos.bar, c.want.bar);
}

constexpr double Inf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(Cases, GetPosInBar,
    testing::Values(
        // Without a valid tempo above 0: a 4/4 bar of two seconds at 0.
        PosCase { "NoTempo", timeInfo(Playing, 120.0, 5.0), 0, false, { 88200, 0, 4, 4, 0 } },
        PosCase { "TempoZero", timeInfo(Playing | TempoOk, 0.0, 5.0), 0, false, { 88200, 0, 4, 4, 0 } },
        PosCase { "TempoNegative", timeInfo(TempoOk, -120.0), 0, false, { 88200, 0, 4, 4, 0 } },
        // No time signature: 4/4.
        PosCase {
            "NoSignatureStart", timeInfo(Playing | TempoOk, 120.0, 0.0), 0, true, { 88200, 0, 4, 4, 0 } },
        PosCase { "NoSignatureSecondBar", timeInfo(Playing | TempoOk, 120.0, 5.5), 0, true,
            { 88200, 33075, 4, 4, 1 } },
        PosCase { "SignatureIgnoredWithoutItsBit", timeInfo(Playing | TempoOk, 120.0, 5.5, 3, 8), 0, true,
            { 88200, 33075, 4, 4, 1 } },
        PosCase { "FourFour", timeInfo(Playing | TempoOk | SigOk, 120.0, 9.0, 4, 4), 0, true,
            { 88200, 22050, 4, 4, 2 } },
        PosCase { "ThreeFour", timeInfo(Playing | TempoOk | SigOk, 120.0, 4.0, 3, 4), 0, true,
            { 66150, 22050, 3, 4, 1 } },
        // A bar of 3/8 is one and a half quarter notes: the place in the bar
        // stays within the bar.
        PosCase { "ThreeEight", timeInfo(Playing | TempoOk | SigOk, 120.0, 2.0, 3, 8), 0, true,
            { 33075, 11025, 3, 8, 1 } },
        PosCase { "ThreeEightStart", timeInfo(Playing | TempoOk | SigOk, 120.0, 1.0, 3, 8), 0, true,
            { 33075, 22050, 3, 8, 0 } },
        // Before the song's start: bars below 0, places counted forward.
        PosCase { "MinusOneBeat", timeInfo(Playing | TempoOk | SigOk, 120.0, -1.0, 4, 4), 0, true,
            { 88200, 66150, 4, 4, -1 } },
        PosCase { "MinusOneBar", timeInfo(Playing | TempoOk | SigOk, 120.0, -4.0, 4, 4), 0, true,
            { 88200, 0, 4, 4, -1 } },
        PosCase { "MinusFiveBeats", timeInfo(Playing | TempoOk | SigOk, 120.0, -5.0, 4, 4), 0, true,
            { 88200, 66150, 4, 4, -2 } },
        PosCase { "MinusHalfThreeEight", timeInfo(Playing | TempoOk | SigOk, 120.0, -0.5, 3, 8), 0, true,
            { 33075, 22050, 3, 8, -1 } },
        // Stopped: the frames since the last note place the bar.
        PosCase { "StoppedFrames", timeInfo(TempoOk, 120.0, 99.0), 88200 + 44100, false,
            { 88200, 44100, 4, 4, 1 } },
        PosCase { "StoppedNegativeFrames", timeInfo(TempoOk, 120.0, 99.0), -22050, false,
            { 88200, 66150, 4, 4, -1 } },
        PosCase { "StoppedThreeEight", timeInfo(TempoOk | SigOk, 120.0, 99.0, 3, 8), 33075 + 11025, false,
            { 33075, 11025, 3, 8, 1 } },
        // Another tempo.
        PosCase { "Tempo90", timeInfo(Playing | TempoOk, 90.0, 1.0), 0, true, { 117600, 29400, 4, 4, 0 } },
        // What no host should send still gives numbers in range.
        PosCase { "ZeroNumerator", timeInfo(Playing | TempoOk | SigOk, 120.0, 5.5, 0, 4), 0, true,
            { 88200, 33075, 4, 4, 1 } },
        PosCase { "NegativeDenominator", timeInfo(Playing | TempoOk | SigOk, 120.0, 5.5, 4, -4), 0, true,
            { 88200, 33075, 4, 4, 1 } },
        PosCase {
            "NanPosition", timeInfo(Playing | TempoOk, 120.0, std::nan("")), 0, true, { 88200, 0, 4, 4, 0 } },
        PosCase {
            "InfinitePosition", timeInfo(Playing | TempoOk, 120.0, Inf), 0, true, { 88200, 0, 4, 4, 0 } },
        PosCase {
            "HugePosition", timeInfo(Playing | TempoOk, 120.0, 1e300), 0, true, { 88200, 0, 4, 4, INT_MAX } },
        PosCase { "TinyTempo", timeInfo(Playing | TempoOk, 1e-300, 0.0), 0, true, { INT_MAX, 0, 4, 4, 0 } }),
    [](const testing::TestParamInfo<PosCase>& info) { return std::string(info.param.name); });

TEST(GetPosInBar, NoOutputGivesFalse)
{
    EXPECT_FALSE(getPosInBar(timeInfo(Playing | TempoOk, 120.0), 44100.0, 0, nullptr));
}

// One block's time information after another: what the tracker reports.
struct Step {
    int flags;
    double tempo;
    bool tempoChange;
    bool started;
    bool stopped;
    double bpmAfter;
};

struct TransportCase {
    const char* name;
    std::vector<Step> steps;
};

class HostTransport : public testing::TestWithParam<TransportCase> { };

TEST_P(HostTransport, ReportsTempoAndTransportChanges)
{
    using Move = HostTransport_c::Move_t;
    HostTransport_c transport;
    int i = 0;
    for (const Step& step : GetParam().steps) {
        const HostTransport_c::Answer_t answer = transport.hear(timeInfo(step.flags, step.tempo), 48000.0, 512);
        EXPECT_EQ(answer.tempo, step.tempoChange) << "step " << i;
        EXPECT_EQ(answer.move == Move::Start, step.started) << "step " << i;
        EXPECT_EQ(answer.move == Move::Stop, step.stopped) << "step " << i;
        EXPECT_EQ(transport.tempo().bpm(), step.bpmAfter) << "step " << i;
        EXPECT_DOUBLE_EQ(transport.tempo().recBpm(), 1.0 / step.bpmAfter) << "step " << i;
        EXPECT_EQ(transport.tempo().songBpm(), step.bpmAfter) << "step " << i;
        ++i;
    }
}

constexpr int Changed = kVstTransportChanged;

INSTANTIATE_TEST_SUITE_P(Cases, HostTransport,
    testing::Values(
        // The first tempo is taken even when it equals the initial one; the same again is not news.
        TransportCase { "FirstTempoEqualToTheInitialOne",
            { { TempoOk, 120.0, true, false, false, 120.0 }, { TempoOk, 120.0, false, false, false, 120.0 },
                { TempoOk, 140.0, true, false, false, 140.0 } } },
        TransportCase { "TempoAtOrBelowOneIgnored",
            { { TempoOk, 1.0, false, false, false, 120.0 }, { TempoOk, 0.5, false, false, false, 120.0 },
                { TempoOk, -90.0, false, false, false, 120.0 },
                { TempoOk, 1.0001, true, false, false, 1.0001 },
                { TempoOk, 1.0, false, false, false, 1.0001 } } },
        // Without the tempo-valid bit nothing at all is looked at.
        TransportCase { "NothingWithoutValidTempo",
            { { Playing | Changed, 90.0, false, false, false, 120.0 },
                { TempoOk, 120.0, true, false, false, 120.0 } } },
        TransportCase { "StartAndStop",
            { { TempoOk | Playing, 120.0, true, true, false, 120.0 },
                { TempoOk | Playing, 120.0, false, false, false, 120.0 },
                { TempoOk, 120.0, false, false, true, 120.0 },
                { TempoOk, 120.0, false, false, false, 120.0 } } },
        // Without a position to tell otherwise, the transport-changed bit
        // repeats the hook of the unchanged state.
        TransportCase { "ChangedBitRepeatsTheHook",
            { { TempoOk, 120.0, true, false, false, 120.0 },
                { TempoOk | Changed, 120.0, false, false, true, 120.0 },
                { TempoOk | Playing, 120.0, false, true, false, 120.0 },
                { TempoOk | Playing | Changed, 120.0, false, true, false, 120.0 } } }),
    [](const testing::TestParamInfo<TransportCase>& info) { return std::string(info.param.name); });

// Two plug-in objects in one process: each hears of a new tempo its host
// tells it and keeps it, whatever the other was told.
TEST(HostTransportInstances, EachHearsOfANewTempoAndKeepsItsOwn)
{
    HostTransport_c first, second;
    const auto hear = [](HostTransport_c* t, double tempo) {
        return t->hear(timeInfo(TempoOk | Playing, tempo), 48000.0, 512).tempo;
    };
    for (HostTransport_c* t : { &first, &second })
        EXPECT_TRUE(hear(t, 120.0));
    for (HostTransport_c* t : { &first, &second })
        EXPECT_TRUE(hear(t, 96.0));
    for (HostTransport_c* t : { &first, &second })
        EXPECT_FALSE(hear(t, 96.0));
    EXPECT_TRUE(hear(&second, 140.0));
    EXPECT_EQ(first.tempo().bpm(), 96.0);
    EXPECT_EQ(second.tempo().bpm(), 140.0);
}

// Host blocks of 4410 frames at 48 kHz, each told the song position (off
// the ticks hosts count in, as most blocks are): where the
// song is (moved by `jump` beats before the block: a loop or a move; its
// position moving `speed` times as fast as the tempo told), off by `offMs`
// (the clock's error), counted in ticks of 1/`ticks` beat, or the position
// told for the block before (`again`); the tracker's answer to each.
using Move = HostTransport_c::Move_t;

struct SongStep {
    Move want;
    bool tempoNews = false; // the tempo the parts read changed
    double offMs = 0.0;
    double jump = 0.0;
    int flags = 0; // besides playing, tempo and position
    bool again = false;
    double tempo = 120.0;
};

struct SongCase {
    const char* name;
    std::vector<SongStep> steps;
    double speed = 1.0;
    int ticks = 0;
};

// A start, then `blocks` blocks of the same.
std::vector<SongStep> started(std::vector<SongStep> then)
{
    then.insert(then.begin(), SongStep { Move::Start, true });
    return then;
}
std::vector<SongStep> started(int blocks, SongStep step = { Move::None })
{
    return started(std::vector<SongStep>(blocks, step));
}

class HostTransportSong : public testing::TestWithParam<SongCase> { };

TEST_P(HostTransportSong, TellsJumpsRatesAndCorrectionsFromTheClocksNoise)
{
    constexpr double Rate = 48000.0;
    constexpr int Frames = 4410;
    const SongCase& c = GetParam();
    HostTransport_c transport;
    double song = 3.0; // quarter notes
    double told = song;
    int i = 0;
    for (const SongStep& step : c.steps) {
        song += step.jump;
        if (!step.again) {
            told = song + step.offMs * step.tempo / 60000.0;
            if (c.ticks > 0)
                told = std::floor(told * c.ticks) / c.ticks;
        }
        const int flags = Playing | TempoOk | kVstPpqPosValid | step.flags;
        const HostTransport_c::Answer_t answer = transport.hear(timeInfo(flags, step.tempo, told), Rate, Frames);
        EXPECT_EQ(static_cast<int>(answer.move), static_cast<int>(step.want)) << "block " << i;
        EXPECT_EQ(answer.tempo, step.tempoNews) << "block " << i << " (tempo news)";
        song += Frames / Rate * step.tempo / 60.0 * c.speed;
        ++i;
    }
    // The song's rate, as the modulators run at it.
    EXPECT_NEAR(transport.tempo().songBpm(), c.steps.back().tempo * c.speed, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostTransportSong,
    testing::Values(SongCase { "ExactClock", started(8) },
        // A clock's noise, and ticks of 1/24 beat (20.8 ms), come and go;
        // the first position after the start places the count where it
        // tells, off ticks.
        SongCase { "Jitter",
            started({ { Move::Follow, false, 2.5 }, { Move::None, false, -2.5 }, { Move::None, false, 1.8 },
                { Move::None, false, 2.4 }, { Move::None, false, 2.2 }, { Move::None, false, 2.5 },
                { Move::None, false, -1.0 }, { Move::None, false, 0.4 }, { Move::None, false, -2.2 } }) },
        SongCase { "Ticks", started(12), 1.0, 24 },
        // Ticks that keep to a line over many blocks, up to a tick a block
        // off the song's rate, give no rate: 0.18375 beats a block, 1/96
        // beat ticks (17 or 18 a block).
        SongCase { "TicksOnALine", started(30), 1.0, 96 },
        // Beyond a sixty-fourth note: a loop or a move, reported or not; a
        // transport-changed bit on a block that goes on with the song is no
        // start.
        SongCase { "JumpForward",
            started({ { Move::None }, { Move::Start, false, 0.0, 0.5 }, { Move::None } }) },
        SongCase { "LoopBack", started({ { Move::None }, { Move::Start, false, 0.0, -1.0 }, { Move::None } }) },
        SongCase { "ReportedLoop",
            started({ { Move::None }, { Move::Start, false, 0.0, -1.0, Changed }, { Move::None } }) },
        SongCase { "FlagOnEveryBlock", started(8, { Move::None, false, 0.0, 0.0, Changed }) },
        SongCase { "FlagOnEveryBlockWithJitter",
            started({ { Move::Follow, false, 1.5, 0.0, Changed }, { Move::None, false, -1.5, 0.0, Changed },
                { Move::None, false, 1.0, 0.0, Changed }, { Move::None, false, -0.5, 0.0, Changed },
                { Move::None, false, 1.4, 0.0, Changed } }) },
        // A clock that told the song exactly and is corrected for good is
        // followed once three positions keep to the new line, even under a
        // millisecond; one that scatters, only beyond its scatter and a
        // millisecond.
        SongCase { "Correction",
            started({ { Move::None }, { Move::None }, { Move::None, false, 3.0 }, { Move::None, false, 3.0 },
                { Move::Follow, false, 3.0 }, { Move::None, false, 3.0 }, { Move::None, false, 3.0 } }) },
        SongCase { "SmallCorrection",
            started({ { Move::None }, { Move::None }, { Move::None, false, 0.5 }, { Move::None, false, 0.5 },
                { Move::Follow, false, 0.5 }, { Move::None, false, 0.5 }, { Move::None, false, 0.5 } }) },
        SongCase { "SmallOffsetOfAScatteringClock",
            started({ { Move::None, false, 0.6 }, { Move::None, false, 0.9 }, { Move::None, false, 0.7 },
                { Move::None, false, 0.95 }, { Move::None, false, 0.65 }, { Move::None, false, 0.9 },
                { Move::None, false, 0.6 }, { Move::None, false, 0.8 }, { Move::None, false, 0.7 },
                { Move::None, false, 0.9 }, { Move::None, false, 0.65 }, { Move::None, false, 0.85 } }) },
        // A song that runs off the tempo told: three positions on a line
        // give its rate, which the parts hear of. Far off, the first
        // position after the start is no jump but a place to follow.
        SongCase { "Drift", started({ { Move::None }, { Move::Follow, true }, { Move::None }, { Move::None } }),
            1.005 },
        SongCase { "Varispeed",
            started({ { Move::Follow }, { Move::Follow, true }, { Move::None }, { Move::None } }), 1.5 },
        // A position told again, or standing still, is no move; the start
        // told again, the bit and all, is no new start.
        SongCase { "ToldAgain",
            started({ { Move::None, false, 0.0, 0.0, 0, true }, { Move::None, false, 0.0, 0.0, 0, true },
                { Move::None }, { Move::None, false, 0.0, 0.0, 0, true } }) },
        SongCase { "StartToldAgain",
            { { Move::Start, true, 0.0, 0.0, Changed }, { Move::None, false, 0.0, 0.0, Changed, true },
                { Move::None, false, 0.0, 0.0, Changed, true }, { Move::None } } },
        // A new tempo places the modulators where the host says, however it
        // counts: the count starts there.
        SongCase { "NewTempo",
            started({ { Move::None }, { Move::Follow, true, 80.0, 0.0, 0, false, 100.0 },
                { Move::None, false, 80.0, 0.0, 0, false, 100.0 },
                { Move::None, false, 80.0, 0.0, 0, false, 100.0 } }) }),
    [](const testing::TestParamInfo<SongCase>& info) { return std::string(info.param.name); });

// Time information no host should send, between blocks of a song that
// plays: the song's tempo stays a tempo, and the position the modulators
// are placed at stays a number wherever the host told one.
TEST(HostTransportHostile, NothingAHostTellsMakesTheSongLessThanANumber)
{
    constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
    const double values[] = { Nan, Inf, -Inf, 1e300, -1e300, 1e-300, 0.0, -3.0, 4e9 };
    const int flags = Playing | TempoOk | kVstPpqPosValid;
    for (const double bad : values) {
        HostTransport_c transport;
        double ppq = 0.0;
        const auto block = [&](VstTimeInfo time, double rate = 48000.0, int frames = 512) {
            transport.hear(time, rate, frames);
            VstTimeInfo song = time;
            transport.toSong(song);
            EXPECT_TRUE(!std::isfinite(time.ppqPos) || std::isfinite(song.ppqPos)) << bad;
            const double bpm = transport.tempo().songBpm();
            EXPECT_TRUE(std::isfinite(bpm) && bpm > 0.0) << bad;
            EXPECT_TRUE(std::isfinite(transport.tempo().songRecBpm())) << bad;
        };
        for (int i = 0; i < 40; ++i) {
            block(timeInfo(flags, 120.0, ppq));
            if (i % 5 == 1)
                block(timeInfo(flags, 120.0, bad));
            if (i % 5 == 2)
                block(timeInfo(flags, bad, ppq));
            if (i % 5 == 3)
                block(timeInfo(flags, 120.0, ppq), bad, 512);
            if (i % 5 == 4)
                block(timeInfo(flags | kVstTransportChanged, 120.0, ppq + (i % 2 ? bad : 0.0)));
            ppq += 512 / 48000.0 * 2.0;
        }
    }
}

} // namespace tempo_test
