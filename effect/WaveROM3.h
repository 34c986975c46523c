#pragma once

#include "effect/WaveBase.h"
#include "foundation/Lock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The band-limited wavetable engine. Every wave is built from harmonics once
// per pitch zone, so that no zone holds a harmonic above 0.475 x the sample
// rate: zone j serves the note lowNote + 3j. The tables of all waves in all
// zones live in one array shared by every instance of the process; each
// instance also keeps per-instrument tables (the waves it actually plays,
// written by the subclass) and a note map through which a player finds the
// per-instrument table for a note.
//
// Threads: construction, setSampleRate, create and the builds run on the
// host's or editor's thread; the shared array and its build are guarded by
// one process-wide lock. Players read the note map and the per-instrument
// tables on the audio thread without a lock; a rebuild meanwhile is heard as
// a short disturbance, never as a value that is not a finite sample.
class WaveROM3_c : public WaveBase_c {
public:
    static constexpr int HarmonicCount = 512;
    static constexpr int HarmonicLength = TableSize + 1;
    static constexpr int MaxHighNote = 122;
    static constexpr int NoteCount = 128;
    static constexpr int ZoneStep = 3;
    static constexpr int DisplayNote = 83;
    // Highest harmonic frequency, as a share of the sample rate.
    static constexpr double BandLimit = 0.475;

    WaveROM3_c(int instruments, int waves, bool instrumentTables, int lowNote, int highNote);
    ~WaveROM3_c() override;

    using Part_c::create;
    // Fills every instrument's note map and display table; the part is ready.
    virtual void create();
    // The table and speed factor for a note; nothing here (false).
    virtual bool getWaveform(int instrument, int note, const float** table, float* factor);
    // Builds the 512 harmonic tables (stops without them when memory runs out).
    virtual void createHarmonics();
    virtual void deleteHarmonics();
    // The shared table of a wave (clamped into range) for the zone of a note;
    // null while the shared array is missing.
    virtual float* getNoteWaveData(int note, int wave);
    // The instrument's table for the zone of a note; null without instrument
    // tables or for an instrument that does not exist.
    virtual float* getInsNoteWave(int instrument, int note);
    // Builds the shared tables; the subclass holds the recipes.
    virtual void initWaveforms() { }

    // The part's rate, then the shared tables rebuilt when they were built
    // for another rate, then every instrument's tables.
    void setSampleRate(float rate) override;
    // Ready only once create has filled the note maps.
    void checkSetFlagReady() override;

    // The zone (0 .. zone count - 1) of a note; notes down to lowNote - 2
    // belong to zone 0, notes above the top zone to the top zone.
    int getZone(int note) const;
    int getZoneNote(int zone) const { return lowNote + ZoneStep * zone; }
    // The note map's entry (note clamped to 0..127), or null.
    const float* getNoteTable(int instrument, int note) const;
    // The instrument's table for note 83, which the wave display draws.
    const float* getDisplayTable(int instrument) const;
    // Copies that table into `to` (at most `length` samples) in turn with
    // the blends that write it: waits for them, so never on the audio
    // thread. False without a table.
    bool copyDisplayTable(int instrument, float* to, int length) const;

    int getLowNote() const { return lowNote; }
    int getHighNote() const { return highNote; }
    int getZoneCount() const { return zoneCount; }
    int getWaveCount() const { return waveCount; }
    int getInstrumentCount() const { return instrumentCount; }
    // Whether this instance reaches the shared array (it does unless its
    // geometry differs from that of the instances already alive).
    bool sharesTables() const { return sharing; }

    // Frequency of a note in equal temperament at 440 Hz.
    static double noteHz(int note);
    static float getCreationSR();
    static int getNumberOfInstances() { return numberOfInstances.load(); }

protected:
    // Adds the harmonic h at amplitude (or 1 / amplitude when inverse) to
    // every zone of the wave in which it stays below the band limit; only
    // while the harmonics exist and for 1 <= h < 512.
    void addHarmonic(int wave, int h, float amplitude, bool inverse);
    bool isCreated() const { return created.load(std::memory_order_acquire); }

    // Per instrument: the table the display draws.
    std::vector<const float*> displayTable;
    // During a build: entry h - 1 holds harmonic h.
    float** harmonics = nullptr;
    // zoneCount x instrumentCount x TableSize samples; zone j of instrument i
    // starts at i x TableSize + j x instrumentStride.
    float* instrumentTables = nullptr;
    // Per instrument: the subclass's working buffer of TableSize + 1 samples.
    std::vector<float*> currentTables;
    // Per instrument 128 entries: the table that note n plays.
    std::unique_ptr<std::atomic<const float*>[]> noteMap;
    int32_t lowNote = 0;
    int32_t highNote = 0;
    int32_t zoneCount = 0;
    int32_t instrumentStride = 0;
    int32_t waveStride = 0;
    int32_t waveCount = 0;
    int32_t instrumentCount = 0;

    // zone count x wave count x TableSize samples; wave w of zone j starts at
    // w x TableSize + j x waveStride.
    static float* WaveDataFlatArray;
    static float CreationSR;
    static std::atomic<int32_t> numberOfInstances;
    static Lock_c sSharedLock;

private:
    // Geometry of the shared array while it exists.
    static int32_t sharedZoneCount;
    static int32_t sharedWaveCount;
    static int32_t sharedLowNote;

    std::atomic<bool> created { false };
    bool sharing = false;
    bool counted = false;
};
