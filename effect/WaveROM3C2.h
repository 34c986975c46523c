#pragma once

#include "effect/CycleHost.h"
#include "effect/WaveROM3.h"
#include "framework/ChunkId.h"
#include "framework/CodedEnuData.h"

#include <atomic>
#include <memory>

// The effect's wave part: 48 built-in single-cycle waves as harmonic recipes
// for the wavetable engine, and per instrument the blend of two of them
// ("Wave 1" and "Wave 2", each an octave "Range" apart, mixed by "Balance")
// in band-limited zone tables, which the one-shot oscillators of the cycle
// shaper play through getWaveform.
//
// Threads: a parameter change blends on the thread that makes it. On the
// audio thread the blend only tries the shared lock; when another instance
// holds it the previous blend keeps playing and the blend is left pending,
// done by the next lookup on the audio thread or by finishBlends, which the
// effect object's idle routine calls.
class WaveROM3C2_c : public WaveROM3_c, public CycleWaves_i {
public:
    static constexpr int ChunkId = chunkIdOf("TM03");
    static constexpr int WaveCount = 48;
    static constexpr int LowNote = 35;
    static constexpr int HighNote = 122;
    static constexpr int NameWidth = 22;
    // No build below this rate: the zones would hold hardly a harmonic.
    static constexpr float MinBuildRate = 10000.0f;

    enum Column_t { Version, Wave1, Range1, Wave2, Range2, Balance, Columns };
    enum Wave_t {
        Sine = 0,
        DarkTri1,
        DarkTri2,
        DarkSaw1,
        DarkSaw2,
        DarkPulse1,
        DarkPulse2,
        Triangle,
        Sawtooth,
        SawNoMid,
        SawPlus1,
        SawPlus2,
        SawThin1,
        SawThin2,
        SawPush,
        SawHollow,
        SawPulse,
        SPPush = 20,
        SPDblPulse = 23,
        Pulse = 27,
        PulseThin = 29,
        SpecThin4 = 47,
    };

    explicit WaveROM3C2_c(int instruments);
    ~WaveROM3C2_c() override;

    int getChunkId() override { return ChunkId; }
    // Creates the 6 parameters, then blends every instrument's waves.
    void getParaSetPtr(ParaSet_c** slot, int sets) override;
    using WaveROM3_c::getParaSetPtr;
    // Blends the set's (instrument's) waves anew after any change.
    void postprocessParaChange(int set, int column) override;
    // Builds the 48 waves into the shared tables (nothing at 10,000 Hz and
    // below). Called under the shared lock.
    void initWaveforms() override;
    // Blends the waves of every instrument whose blend is pending; waits for
    // the shared lock only off the audio thread. True when it blended any.
    bool finishBlends();
    // Blends wave A (weight mix) and wave B (weight 1 - mix) into the
    // instrument's zone tables; the wave of the higher range runs 2^d cycles
    // per table for a range difference of d octaves, read from the zone
    // band-limited for the pitch at which it sounds. Only once created.
    virtual void calcCurrentWaveform(int instrument, int waveA, int rangeA, float mix, int waveB, int rangeB);
    // The blended table for a note and the speed factor 2^o at which to read
    // it, o being the lower of the two ranges; the table is the one of the
    // note o octaves away (clamped to 0..127). Safe on the audio thread: no
    // allocation, and a pending blend only tries the shared lock. False
    // (outputs untouched) before create, without a parameter table or for an
    // instrument that does not exist.
    bool getWaveform(int instrument, int note, const float** table, float* factor) override;

    // The 22-character item texts of the wave enumerations, packed.
    const char* getWaveNames() const { return names.getValues(); }

private:
    // calcCurrentWaveform with the set's (instrument's) parameter values.
    void blendFromParameters(int set);
    void addRecipes();
    void addSpectrum(int wave, const unsigned char (*entries)[2], int count);

    CodedEnuData_c names;
    // Per instrument: the lower of the two ranges, which getWaveform reads;
    // a value outside -2..2 while the instrument has no parameters.
    std::unique_ptr<std::atomic<int>[]> octave;
    // Per instrument: a blend the audio thread could not do yet.
    std::unique_ptr<std::atomic<bool>[]> blendPending;
};
