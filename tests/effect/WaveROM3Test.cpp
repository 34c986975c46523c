/*
 * Tests the WaveROM3_c engine through TwoWaves, a subclass with two fixed recipes. The tests cover
 * zone geometry, clamping of notes and waves, band limits per sample rate, and the shared tables
 * that instances reuse, rebuild or refuse to share. setSampleRate triggers initWaveforms, which
 * must call createHarmonics, then addHarmonic, then deleteHarmonics. Parameter changes copy shared
 * tables into instrument tables only while sSharedLock is granted. The final tests feed hostile
 * rates and arguments and run instances concurrently on several threads.
 */
#include "effect/WaveROM3.h"

#include "WaveMeasure.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A small engine with the effect's geometry and two recipes: wave 0 a
// sawtooth of every harmonic, wave 1 the fundamental alone.
class TwoWaves : public WaveROM3_c {
public:
    // Defaults to two waves over notes 35 to 122, the geometry every test assumes unless it passes
    // its own.
    explicit TwoWaves(int waves = 2, int low = 35, int high = 122)
        : WaveROM3_c(1, waves, true, low, high)
    {
    }
    // builds counts every call, which lets the tests tell a fresh build from reuse of tables
    // another instance already built; addHarmonic does nothing outside the create/delete pair.
    void initWaveforms() override
    {
        ++builds;
        createHarmonics();
        // The tests measure harmonic h of wave 0 at 1/h of the fundamental before the taper, which
        // is a sawtooth spectrum.
        for (int h = 1; h < HarmonicCount; ++h)
            addHarmonic(0, h, static_cast<float>(h), true);
        addHarmonic(1, 1, 1.0f, false);
        deleteHarmonics();
    }
    // The instrument tables follow the shared ones one to one.
    void postprocessParaChange(int set, int column) override
    {
        WaveROM3_c::postprocessParaChange(set, column);
        if (!sSharedLock.getPermission())
            return;
        for (int j = 0; j < zoneCount; ++j) {
            const float* from = getNoteWaveData(getZoneNote(j), 0);
            float* to = getInsNoteWave(set, getZoneNote(j));
            // Either pointer can be null, for instance for an instrument set the engine does not
            // have, and then that zone is skipped.
            if (from != nullptr && to != nullptr)
                std::copy(from, from + TableSize, to);
        }
        // Released only on the path where getPermission succeeded.
        sSharedLock.releasePermission();
    }
    using WaveROM3_c::addHarmonic;
    int builds = 0;
};

TEST(WaveROM3, GeometryFollowsTheNotes)
{
    // The high note 200 is clamped to 122, leaving zones 35, 38, ... 122 in steps of 3: (122 - 35)
    // / 3 + 1 = 30 zones.
    TwoWaves w(2, 35, 200);
    EXPECT_EQ(w.getHighNote(), 122);
    EXPECT_EQ(w.getZoneCount(), 30);
    EXPECT_EQ(w.getZoneNote(29), 122);
    // Each constructed instance adds one to the count and each destroyed one subtracts one.
    EXPECT_EQ(WaveROM3_c::getNumberOfInstances(), 1);
    {
        TwoWaves other;
        EXPECT_EQ(WaveROM3_c::getNumberOfInstances(), 2);
    }
    EXPECT_EQ(WaveROM3_c::getNumberOfInstances(), 1);
}

struct ZoneCase {
    int note;
    int zone;
};

class WaveZone : public ::testing::TestWithParam<ZoneCase> { };

TEST_P(WaveZone, NoteFindsItsZoneAndHostileNotesAreClamped)
{
    TwoWaves w;
    const ZoneCase c = GetParam();
    EXPECT_EQ(w.getZone(c.note), c.zone);
    float* base = w.getNoteWaveData(35, 0);
    ASSERT_NE(base, nullptr);
    // Shared data holds each zone's waves back to back, so wave 1 of zone z starts (2z + 1) x 1024
    // floats in; instrument data holds one table per zone.
    EXPECT_EQ(w.getNoteWaveData(c.note, 1), base + 1024 + c.zone * 2 * 1024);
    EXPECT_EQ(w.getInsNoteWave(0, c.note), w.getInsNoteWave(0, 35) + c.zone * 1024);
}

// getZone rounds down, (note - 35) / 3, and clamps: 37 gives 0, 38 gives 1 and 83 gives 16;
// anything below 35 gives 0 and anything above 122 gives 29.
INSTANTIATE_TEST_SUITE_P(WaveROM3, WaveZone,
    ::testing::Values(ZoneCase { INT_MIN, 0 }, ZoneCase { 0, 0 }, ZoneCase { 32, 0 }, ZoneCase { 33, 0 },
        ZoneCase { 35, 0 }, ZoneCase { 37, 0 }, ZoneCase { 38, 1 }, ZoneCase { 83, 16 }, ZoneCase { 121, 28 },
        ZoneCase { 122, 29 }, ZoneCase { 127, 29 }, ZoneCase { INT_MAX, 29 }));

TEST(WaveROM3, HostileWavesAndInstrumentsAreClampedOrRefused)
{
    TwoWaves w;
    // Wave indices are clamped to 0 .. 1, while instrument indices outside the single set give
    // null.
    EXPECT_EQ(w.getNoteWaveData(60, -7), w.getNoteWaveData(60, 0));
    EXPECT_EQ(w.getNoteWaveData(60, 99), w.getNoteWaveData(60, 1));
    EXPECT_EQ(w.getInsNoteWave(1, 60), nullptr);
    EXPECT_EQ(w.getInsNoteWave(-1, 60), nullptr);
    EXPECT_EQ(w.getNoteTable(3, 60), nullptr);
    EXPECT_EQ(w.getDisplayTable(-1), nullptr);
    const float* t = nullptr;
    float f = 0.0f;
    // No create has run, so there is no lookup.
    EXPECT_FALSE(w.getWaveform(0, 60, &t, &f));
}

TEST(WaveROM3, EachNotePlaysTheFirstZoneAtOrAboveIt)
{
    TwoWaves w;
    // Note tables are null until create.
    EXPECT_EQ(w.getNoteTable(0, 60), nullptr);
    w.create();
    EXPECT_TRUE(w.getFlagReady());
    // Unlike getZone, getNoteTable rounds up: 36 plays zone 38, notes below 35 play the lowest
    // zone and notes above 122 play the top zone.
    EXPECT_EQ(w.getNoteTable(0, 0), w.getNoteTable(0, 35));
    EXPECT_EQ(w.getNoteTable(0, 0), w.getInsNoteWave(0, 35));
    EXPECT_EQ(w.getNoteTable(0, 36), w.getInsNoteWave(0, 38));
    for (int n = 123; n <= 127; ++n)
        EXPECT_EQ(w.getNoteTable(0, n), w.getInsNoteWave(0, 122)) << n;
    // The first zone at or above n lies within n .. n + 2 because zones are 3 notes apart.
    for (int n = 35; n <= 122; ++n) {
        const int zone = static_cast<int>((w.getNoteTable(0, n) - w.getInsNoteWave(0, 35)) / 1024);
        EXPECT_GE(w.getZoneNote(zone), n);
        EXPECT_LT(w.getZoneNote(zone), n + 3);
    }
    EXPECT_EQ(w.getDisplayTable(0), w.getInsNoteWave(0, 83));
    EXPECT_EQ(w.getNoteTable(0, INT_MIN), w.getNoteTable(0, 0));
    EXPECT_EQ(w.getNoteTable(0, INT_MAX), w.getNoteTable(0, 127));
}

class WaveBand : public ::testing::TestWithParam<float> { };

// Every zone holds the harmonics h below (int)(0.475 x rate / f), so none of
// them reaches 0.475 x the rate, and nothing above them.
TEST_P(WaveBand, NoZoneHoldsAHarmonicAboveTheBandLimit)
{
    const float rate = GetParam();
    TwoWaves w;
    w.setSampleRate(rate);
    const double limit = 0.475 * rate;
    for (int j = 0; j < w.getZoneCount(); ++j) {
        const int z = w.getZoneNote(j);
        const std::vector<double> a = wave_measure::spectrum(w.getNoteWaveData(z, 0));
        const int top = wave_measure::highestHarmonic(a, 1e-6);
        EXPECT_LT(top * wave_measure::noteHz(z), limit) << "zone note " << z;
        // The taper leaves the harmonics near 512 below the measuring floor.
        if (limit / wave_measure::noteHz(z) < 300.0) {
            EXPECT_GT((top + 2) * wave_measure::noteHz(z), limit) << "zone note " << z;
        }
        // Below the top every harmonic is there, tapered by cos^2.
        for (int h : { 1, 2, top / 2, top }) {
            if (h < 1 || h > top)
                continue;
            // The taper is cos^2((h - 1) pi / 1024), which leaves harmonic 1 untouched and would
            // reach zero at 513.
            const double c = std::cos((h - 1) * std::numbers::pi / 1024.0);
            EXPECT_NEAR(a[h], c * c / h, 2e-6 + 1e-4 / h) << "zone note " << z << " harmonic " << h;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WaveROM3, WaveBand, ::testing::Values(22050.0f, 44100.0f, 48000.0f, 96000.0f));

TEST(WaveROM3, ZonesAt44100HoldTheirExpectedHarmonics)
{
    TwoWaves w;
    w.setSampleRate(44100.0f);
    // Zone 35 is about 61.7 Hz, and 0.475 x 44100 / 61.7 is about 339.3, which truncates to 339,
    // so the top is 338; zone 122 is about 9397 Hz, which allows 2, so only harmonic 1 remains.
    EXPECT_EQ(wave_measure::highestHarmonic(wave_measure::spectrum(w.getNoteWaveData(35, 0)), 1e-6), 338);
    EXPECT_EQ(wave_measure::highestHarmonic(wave_measure::spectrum(w.getNoteWaveData(122, 0)), 1e-6), 1);
    EXPECT_FLOAT_EQ(WaveROM3_c::getCreationSR(), 44100.0f);
}

TEST(WaveROM3, SharedTablesAreBuiltOncePerRateAndAgainAfterTheLastInstance)
{
    // The first instance builds; the second, at the same rate, reuses that array and gets the same
    // pointers.
    auto first = std::make_unique<TwoWaves>();
    first->setSampleRate(44100.0f);
    EXPECT_EQ(first->builds, 1);
    TwoWaves second;
    second.setSampleRate(44100.0f);
    EXPECT_EQ(second.builds, 0);
    EXPECT_EQ(second.getNoteWaveData(60, 0), first->getNoteWaveData(60, 0));
    // Another rate rebuilds for every instance.
    second.setSampleRate(96000.0f);
    EXPECT_EQ(second.builds, 1);
    EXPECT_EQ(wave_measure::highestHarmonic(wave_measure::spectrum(first->getNoteWaveData(122, 0)), 1e-6), 3);
    first.reset();
    EXPECT_EQ(WaveROM3_c::getNumberOfInstances(), 1);
}

TEST(WaveROM3, NewInstanceAfterTheLastOneWentRebuildsAtTheSameRate)
{
    {
        TwoWaves w;
        w.setSampleRate(44100.0f);
        EXPECT_EQ(w.builds, 1);
    }
    EXPECT_EQ(WaveROM3_c::getNumberOfInstances(), 0);
    // The last instance's destruction resets the creation rate to 0, so the next instance builds
    // again even at the same rate.
    EXPECT_EQ(WaveROM3_c::getCreationSR(), 0.0f);
    TwoWaves again;
    // A fresh array reads as silence until it is built, never as leftovers.
    for (int j = 0; j < again.getZoneCount(); ++j)
        EXPECT_EQ(wave_measure::peak(again.getNoteWaveData(again.getZoneNote(j), 0)), 0.0f);
    again.setSampleRate(44100.0f);
    EXPECT_EQ(again.builds, 1);
    EXPECT_GT(wave_measure::peak(again.getNoteWaveData(60, 0)), 0.1f);
}

TEST(WaveROM3, AnInstanceOfAnotherGeometryDoesNotShare)
{
    TwoWaves w;
    w.setSampleRate(44100.0f);
    TwoWaves wider(5);
    // A different wave count keeps this instance off the shared array: its wave 4 is null and a
    // rate change never builds, while the first instance still shares.
    EXPECT_FALSE(wider.sharesTables());
    EXPECT_EQ(wider.getNoteWaveData(60, 4), nullptr);
    wider.setSampleRate(48000.0f);
    EXPECT_EQ(wider.builds, 0);
    EXPECT_TRUE(w.sharesTables());
}

TEST(WaveROM3, HostileRatesLeaveFiniteTables)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Zero, negative, NaN, infinite and huge rates, plus a low one; shared and instrument tables
    // must both stay finite.
    for (float rate : { 0.0f, -44100.0f, std::nanf(""), inf, -inf, 1e30f, 8000.0f }) {
        TwoWaves w;
        w.create();
        w.setSampleRate(rate);
        for (int j = 0; j < w.getZoneCount(); ++j) {
            EXPECT_TRUE(wave_measure::allFinite(w.getNoteWaveData(w.getZoneNote(j), 0))) << rate;
            EXPECT_TRUE(wave_measure::allFinite(w.getInsNoteWave(0, w.getZoneNote(j)))) << rate;
        }
    }
}

TEST(WaveROM3, AddHarmonicIgnoresWhatItCannotAdd)
{
    TwoWaves w;
    w.setSampleRate(44100.0f);
    const std::vector<float> before(w.getNoteWaveData(60, 1), w.getNoteWaveData(60, 1) + 1024);
    // No harmonic tables outside a build.
    w.addHarmonic(1, 2, 1.0f, false);
    w.createHarmonics();
    // Inside a build, harmonic 0, harmonic 512 and a NaN amplitude are each ignored, so wave 1
    // stays as before.
    w.addHarmonic(1, 0, 1.0f, false);
    w.addHarmonic(1, 512, 1.0f, false);
    w.addHarmonic(1, 2, std::nanf(""), false);
    w.deleteHarmonics();
    EXPECT_EQ(std::vector<float>(w.getNoteWaveData(60, 1), w.getNoteWaveData(60, 1) + 1024), before);
}

// Instances come and go on several threads at several rates; the count and
// the shared array stay consistent, and every table read is finite.
TEST(WaveROM3Concurrency, InstancesComeAndGoOnManyThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int k = 0; k < 3; ++k) {
                TwoWaves w;
                w.create();
                // The parity of t + k alternates the rate between threads and rounds, so builds at
                // different rates overlap.
                w.setSampleRate((t + k) % 2 == 0 ? 44100.0f : 48000.0f);
                const float* table = w.getNoteTable(0, 60);
                ASSERT_NE(table, nullptr);
                // 100.25 reads between samples 100 and 101 of the table.
                EXPECT_TRUE(std::isfinite(WaveBase_c::readTable(table, 100.25)));
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // Every instance is gone, so the count is back to 0.
    EXPECT_EQ(WaveROM3_c::getNumberOfInstances(), 0);
}

} // namespace
