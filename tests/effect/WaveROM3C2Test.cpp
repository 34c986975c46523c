#include "effect/WaveROM3C2.h"

#include "ModuleRig.h"
#include "WaveMeasure.h"
#include "framework/AudioThreadMark.h"
#include "framework/ParaSet.h"
#include "framework/Parameter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr float Rate = 44100.0f;

// The effect's wave part as the effect object sets it up: parameters,
// create, then the first sample rate (which builds the shared tables).
class WaveParts : public ::testing::Test {
protected:
    void SetUp() override
    {
        waves = std::make_unique<WaveROM3C2_c>(1);
        waves->getParaSetPtr(&slot, 1);
        waves->create();
        waves->setSampleRate(Rate);
    }
    void TearDown() override { waves.reset(); }
    void set(int column, int value) { waves->setParaVal(0, column, value); }
    const float* shared(int note, int wave) { return waves->getNoteWaveData(note, wave); }
    const float* blended(int note) { return waves->getInsNoteWave(0, note); }

    ParaSet_c* slot = nullptr;
    std::unique_ptr<WaveROM3C2_c> waves;
};

TEST_F(WaveParts, ParametersAndWaveNames)
{
    EXPECT_EQ(waves->getChunkId(), 0x544D3033);
    ASSERT_EQ(slot->getParaCount(), 6);
    const std::string names = waves->getWaveNames();
    ASSERT_EQ(names.size(), 48u * 22u);
    EXPECT_EQ(names.substr(0, 22), "Dark     $Sine        ");
    EXPECT_EQ(names.substr(23 * 22, 22), "Saw+Pulse$S+P DblPulse");
    EXPECT_EQ(names.substr(8 * 22, 22), "Sawtooth $Sawtooth    ");
    EXPECT_EQ(names.substr(47 * 22, 22), "Spectral $Spec Thin 4 ");
    for (int w = 0; w < 48; ++w)
        EXPECT_EQ(names[w * 22 + 9], '$') << w;
    EXPECT_EQ(waves->getParaVal(0, WaveROM3C2_c::Version), 300);
    EXPECT_EQ(waves->getParaVal(0, WaveROM3C2_c::Wave1), 2);
    EXPECT_EQ(waves->getParaVal(0, WaveROM3C2_c::Wave2), 3);
    EXPECT_EQ(waves->getParaVal(0, WaveROM3C2_c::Range1), 0);
    EXPECT_EQ(waves->getParaVal(0, WaveROM3C2_c::Balance), 50);
    // Ranges stored in organ footage by older versions still load.
    waves->setParaCharPtr(0, WaveROM3C2_c::Range1, "16\"");
    EXPECT_EQ(waves->getParaVal(0, WaveROM3C2_c::Range1), -1);
    waves->setParaCharPtr(0, WaveROM3C2_c::Range2, " 2\"");
    EXPECT_EQ(waves->getParaVal(0, WaveROM3C2_c::Range2), 2);
    waves->setParaCharPtr(0, WaveROM3C2_c::Range2, "-2 ");
    EXPECT_EQ(waves->getParaVal(0, WaveROM3C2_c::Range2), -2);
}

// Every table of every wave and zone: finite, at full scale (within the
// 1 % that normalising leaves alone) and free of harmonics above the zone's
// band limit.
TEST_F(WaveParts, EveryTableIsNormalisedAndBandLimited)
{
    for (int w = 0; w < 48; ++w) {
        for (int j = 0; j < waves->getZoneCount(); ++j) {
            const int z = waves->getZoneNote(j);
            const float* t = shared(z, w);
            ASSERT_TRUE(wave_measure::allFinite(t));
            const float p = wave_measure::peak(t);
            EXPECT_LE(p, 1.0f + 1e-6f) << w << " " << z;
            EXPECT_GE(p, 1.0f / 1.01f - 1e-6f) << w << " " << z;
            const int top = wave_measure::highestHarmonic(wave_measure::spectrum(t), 1e-5);
            EXPECT_GE(top, 1);
            EXPECT_LT(top * wave_measure::noteHz(z), 0.475 * Rate) << w << " " << z;
        }
    }
}

TEST_F(WaveParts, AtTheTopZoneEveryWaveIsASine)
{
    for (int w = 0; w < 48; ++w) {
        const float* t = shared(122, w);
        const float p = wave_measure::peak(t);
        double worst = 0.0;
        for (int i = 0; i < 1024; ++i)
            worst = std::fmax(worst, std::fabs(t[i] - p * std::sin(2.0 * Pi * i / 1024)));
        EXPECT_LT(worst, 1e-5) << w;
    }
}

TEST_F(WaveParts, DarkSaw2NeverHoldsMoreThanEightHarmonics)
{
    for (int j = 0; j < waves->getZoneCount(); ++j)
        EXPECT_LE(
            wave_measure::highestHarmonic(wave_measure::spectrum(shared(waves->getZoneNote(j), 4)), 1e-5), 8);
    EXPECT_EQ(wave_measure::highestHarmonic(wave_measure::spectrum(shared(35, 4)), 1e-5), 8);
}

struct ShapeCase {
    int wave;
    const char* name;
    // Samples at a quarter, an eighth and three quarters of the cycle.
    float quarter;
    float eighth;
    float threeQuarters;
    float tolerance;
    // RMS of the lowest zone's table (peak 1).
    double rms;
    double rmsTolerance;
};

class WaveShape : public WaveParts, public ::testing::WithParamInterface<ShapeCase> { };

TEST_P(WaveShape, LowestZoneHasTheWavesShapeAndLevel)
{
    const ShapeCase c = GetParam();
    const float* t = shared(35, c.wave);
    EXPECT_NEAR(t[256], c.quarter, c.tolerance) << c.name;
    EXPECT_NEAR(t[128], c.eighth, c.tolerance) << c.name;
    EXPECT_NEAR(t[768], c.threeQuarters, c.tolerance) << c.name;
    EXPECT_NEAR(wave_measure::rms(t), c.rms, c.rmsTolerance) << c.name;
    // Sines in phase 0 only: every wave is odd about the cycle's start.
    EXPECT_NEAR(t[0], 0.0f, 1e-5f) << c.name;
    for (int i = 1; i < 512; i += 37)
        EXPECT_NEAR(t[1024 - i], -t[i], 1e-5f) << c.name << " " << i;
}

INSTANTIATE_TEST_SUITE_P(WaveROM3C2, WaveShape,
    ::testing::Values(ShapeCase { WaveROM3C2_c::Sine, "Sine", 1.0f, 0.70711f, -1.0f, 1e-5f, 0.70711, 1e-4 },
        // A triangle rises straight from 0 to its peak at a quarter cycle.
        ShapeCase { WaveROM3C2_c::Triangle, "Triangle", 1.0f, 0.5f, -1.0f, 0.01f, 0.57735, 0.005 },
        // A sawtooth of peak 1 falls from 1 to -1 over the cycle: a half at a
        // quarter, three quarters at an eighth (its ringing tapered away).
        ShapeCase { WaveROM3C2_c::Sawtooth, "Sawtooth", 0.5f, 0.75f, -0.5f, 0.03f, 0.57735, 0.03 },
        // A square holds its level over each half, a little below the peak
        // of its (tapered) ringing.
        ShapeCase { WaveROM3C2_c::Pulse, "Pulse", 0.96f, 0.96f, -0.96f, 0.02f, 0.95, 0.03 }),
    [](const ::testing::TestParamInfo<ShapeCase>& i) { return std::string(i.param.name); });

TEST_F(WaveParts, RecipesGiveTheirHarmonicProportions)
{
    struct Probe {
        int wave;
        int h;
        double relative; // amplitude of h against harmonic 1, before the taper
    };
    const Probe probes[] = {
        { WaveROM3C2_c::DarkTri1, 3, -1.0 / 27 },
        { WaveROM3C2_c::DarkTri2, 3, -1.0 / 9 },
        { WaveROM3C2_c::DarkTri2, 5, 1.0 / 75 },
        { WaveROM3C2_c::DarkSaw1, 4, 1.0 / 16 },
        { WaveROM3C2_c::DarkPulse1, 2, 0.0 },
        { WaveROM3C2_c::SawNoMid, 2, 1.2 / 1.4 },
        { WaveROM3C2_c::SawNoMid, 7, 1.2 / 8.4 },
        { WaveROM3C2_c::SawPlus1, 40, 1.0 / 4 },
        { WaveROM3C2_c::SawPlus2, 5, 0.7 / 7 },
        { WaveROM3C2_c::SawThin2, 2, 1.0 / 5 },
        { WaveROM3C2_c::SawHollow, 10, 1.0 / 100 },
        { WaveROM3C2_c::SawPulse, 3, 1.0 / 0.3 },
        { WaveROM3C2_c::SPPush, 2, 0.0 },
        { WaveROM3C2_c::SPPush, 4, 1.0 / 3 },
        { WaveROM3C2_c::SPDblPulse, 6, 1.0 / 36 },
        { WaveROM3C2_c::PulseThin, 9, 1.0 / 3 },
        { 17, 11, 0.68 },
        { 26, 25, 0.01 },
        { 36, 20, 94.0 / 50.0 },
        { WaveROM3C2_c::SpecThin4, 12, 0.65 },
        { WaveROM3C2_c::SpecThin4, 13, 0.0 },
    };
    for (const Probe& p : probes) {
        // Signed amplitudes from the sine correlation.
        const float* t = shared(35, p.wave);
        auto amp = [t](int h) {
            double s = 0.0;
            for (int i = 0; i < 1024; ++i)
                s += t[i] * std::sin(2.0 * Pi * h * i / 1024);
            return s * 2.0 / 1024;
        };
        const double c = std::cos((p.h - 1) * Pi / 1024);
        EXPECT_NEAR(amp(p.h) / amp(1), p.relative * c * c, 1e-4 + 1e-4 * std::fabs(p.relative))
            << p.wave << " h " << p.h;
    }
}

TEST_F(WaveParts, BalanceAtItsEndsGivesOneWaveWhateverTheRanges)
{
    set(WaveROM3C2_c::Wave1, WaveROM3C2_c::Sawtooth);
    set(WaveROM3C2_c::Wave2, WaveROM3C2_c::Sine);
    set(WaveROM3C2_c::Range1, 2);
    set(WaveROM3C2_c::Range2, -2);
    set(WaveROM3C2_c::Balance, 0);
    // The sawtooth is the high wave, four octaves above the sine: it alone,
    // sixteen cycles per table from the zone four octaves up.
    for (int j = 0; j < waves->getZoneCount(); ++j) {
        const int z = waves->getZoneNote(j);
        const float* saw = shared(z + 48, WaveROM3C2_c::Sawtooth);
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ(blended(z)[i], saw[(16 * i) % 1024]) << z << " " << i;
    }
    set(WaveROM3C2_c::Balance, 100);
    // The sine is now the low wave: it alone, at its own pitch.
    for (int j = 0; j < waves->getZoneCount(); ++j) {
        const int z = waves->getZoneNote(j);
        EXPECT_EQ(std::memcmp(blended(z), shared(z, WaveROM3C2_c::Sine), 1024 * sizeof(float)), 0) << z;
    }
    EXPECT_EQ(waves->getDisplayTable(0), blended(83));
}

// Reaches the lock that guards the shared tables, as another instance
// building them holds it.
struct SharedTables : WaveROM3C2_c {
    static Lock_c& lock() { return sSharedLock; }
};

// A learned controller changes a wave on the audio thread while another
// instance builds the shared tables: the change does not wait, the
// previous blend keeps playing, and the player's next lookup on the audio
// thread, once the lock is free, blends the new waves.
TEST_F(WaveParts, AudioThreadBlendNeverWaitsForTheSharedLock)
{
    set(WaveROM3C2_c::Balance, 0); // "Wave 1" alone
    std::vector<float> before(blended(60), blended(60) + 1024);
    ASSERT_NE(std::memcmp(before.data(), shared(60, WaveROM3C2_c::Sawtooth), 1024 * sizeof(float)), 0);
    ASSERT_TRUE(SharedTables::lock().getPermission());
    std::atomic<bool> returned { false };
    std::thread audio([&] {
        AudioThreadMark_c mark;
        set(WaveROM3C2_c::Wave1, WaveROM3C2_c::Sawtooth);
        returned.store(true);
    });
    // Not a timing: the change either returns while the lock is held or
    // waits for it.
    for (int i = 0; i < 2000 && !returned.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool returnedWhileHeld = returned.load();
    const bool keptPlaying = std::memcmp(blended(60), before.data(), 1024 * sizeof(float)) == 0;
    SharedTables::lock().releasePermission();
    audio.join();
    EXPECT_TRUE(returnedWhileHeld);
    EXPECT_TRUE(keptPlaying);
    std::thread later([&] {
        AudioThreadMark_c mark;
        const float* t = nullptr;
        float factor = 0.0f;
        EXPECT_TRUE(waves->getWaveform(0, 60, &t, &factor));
    });
    later.join();
    EXPECT_EQ(std::memcmp(blended(60), shared(60, WaveROM3C2_c::Sawtooth), 1024 * sizeof(float)), 0);
}

TEST_F(WaveParts, HalfSawtoothAndHalfSineAnOctaveUp)
{
    set(WaveROM3C2_c::Wave1, WaveROM3C2_c::Sawtooth);
    set(WaveROM3C2_c::Range1, 0);
    set(WaveROM3C2_c::Wave2, WaveROM3C2_c::Sine);
    set(WaveROM3C2_c::Range2, 1);
    set(WaveROM3C2_c::Balance, 50);
    for (int j = 0; j < waves->getZoneCount(); ++j) {
        const int z = waves->getZoneNote(j);
        const float* saw = shared(z, WaveROM3C2_c::Sawtooth);
        const float* t = blended(z);
        double worst = 0.0;
        for (int i = 0; i < 1024; ++i)
            worst = std::fmax(worst, std::fabs(t[i] - 0.5 * saw[i] - 0.5 * std::sin(4.0 * Pi * i / 1024)));
        EXPECT_LT(worst, 1e-5) << z;
        // What sounds stays below the band limit, the octave-up sine too.
        if (z + 12 <= 122) {
            const int top = wave_measure::highestHarmonic(wave_measure::spectrum(t), 1e-5);
            EXPECT_LT(top * wave_measure::noteHz(z), 0.475 * Rate) << z;
        }
    }
}

TEST_F(WaveParts, TheHigherWaveRunsTwoToTheDCyclesPerTable)
{
    set(WaveROM3C2_c::Wave1, WaveROM3C2_c::Sine);
    set(WaveROM3C2_c::Wave2, WaveROM3C2_c::Triangle);
    set(WaveROM3C2_c::Balance, 100);
    for (int range = -1; range <= 2; ++range) {
        set(WaveROM3C2_c::Range2, range);
        set(WaveROM3C2_c::Range1, -2);
        const int cycles = 1 << (range + 2);
        const std::vector<double> a = wave_measure::spectrum(blended(50));
        // Only multiples of the cycle count, the fundamental at full level.
        EXPECT_NEAR(a[cycles],
            wave_measure::spectrum(shared(50 + 12 * (range + 2), WaveROM3C2_c::Triangle))[1], 1e-5);
        for (int h = 1; h < 512; ++h) {
            if (h % cycles != 0) {
                EXPECT_LT(a[h], 1e-5) << range << " " << h;
            }
        }
    }
}

TEST_F(WaveParts, LookupMovesByTheLowerRange)
{
    const float* table = nullptr;
    float factor = 0.0f;
    ASSERT_TRUE(waves->getWaveform(0, 60, &table, &factor));
    EXPECT_EQ(factor, 1.0f);
    EXPECT_EQ(table, waves->getNoteTable(0, 60));
    set(WaveROM3C2_c::Range1, -2);
    set(WaveROM3C2_c::Range2, -2);
    ASSERT_TRUE(waves->getWaveform(0, 60, &table, &factor));
    EXPECT_EQ(factor, 0.25f);
    EXPECT_EQ(table, waves->getNoteTable(0, 36));
    set(WaveROM3C2_c::Range2, 1);
    ASSERT_TRUE(waves->getWaveform(0, 60, &table, &factor));
    EXPECT_EQ(factor, 0.25f);
    set(WaveROM3C2_c::Range1, 2);
    ASSERT_TRUE(waves->getWaveform(0, 120, &table, &factor));
    EXPECT_EQ(factor, 2.0f);
    EXPECT_EQ(table, waves->getNoteTable(0, 127));
    for (int note : { INT_MIN, -1000, 0, 127, 5000, INT_MAX }) {
        ASSERT_TRUE(waves->getWaveform(0, note, &table, &factor)) << note;
        EXPECT_TRUE(table == waves->getNoteTable(0, 0) || table == waves->getNoteTable(0, 127)) << note;
    }
    EXPECT_FALSE(waves->getWaveform(1, 60, &table, &factor));
    EXPECT_FALSE(waves->getWaveform(-1, 60, &table, &factor));
    EXPECT_FALSE(waves->getWaveform(0, 60, nullptr, &factor));
    EXPECT_FALSE(waves->getWaveform(0, 60, &table, nullptr));
}

TEST_F(WaveParts, HostileBlendArgumentsLeaveFiniteTables)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (float mix : { std::nanf(""), -inf, inf, -3.0f, 7.0f }) {
        waves->calcCurrentWaveform(0, INT_MIN, INT_MIN, mix, INT_MAX, INT_MAX);
        waves->calcCurrentWaveform(0, -5, 1000, mix, 99, -1000);
        waves->calcCurrentWaveform(7, 0, 0, mix, 0, 0);
        for (int j = 0; j < waves->getZoneCount(); ++j) {
            const float* t = blended(waves->getZoneNote(j));
            ASSERT_TRUE(wave_measure::allFinite(t));
            EXPECT_LE(wave_measure::peak(t), 1.0f + 1e-6f);
        }
    }
}

TEST(WaveROM3C2, NoTableBeforeCreateAndSilenceBelowTheBuildRate)
{
    ParaSet_c* slot = nullptr;
    {
        WaveROM3C2_c waves(1);
        waves.getParaSetPtr(&slot, 1);
        const float* table = nullptr;
        float factor = 0.0f;
        EXPECT_FALSE(waves.getWaveform(0, 60, &table, &factor));
        waves.create();
        waves.setSampleRate(8000.0f);
        ASSERT_TRUE(waves.getWaveform(0, 60, &table, &factor));
        EXPECT_EQ(wave_measure::peak(table), 0.0f);
        EXPECT_EQ(WaveROM3_c::getCreationSR(), 8000.0f);
        // The first rate worth a build builds.
        waves.setSampleRate(22050.0f);
        EXPECT_GT(wave_measure::peak(table), 0.5f);
    }
}

TEST(WaveROM3C2, WithoutParametersThereIsNoLookup)
{
    WaveROM3C2_c waves(1);
    waves.create();
    waves.setSampleRate(Rate);
    const float* table = nullptr;
    float factor = 0.0f;
    EXPECT_FALSE(waves.getWaveform(0, 60, &table, &factor));
}

} // namespace
