/*
 * Builds WaveROM3_c's tables. The constructor fixes the geometry and, under the process-wide lock,
 * counts the instance and creates the shared zone array for the first one. setSampleRate makes the
 * subclass's initWaveforms rebuild the shared array whenever the rate changes. Those builds use
 * createHarmonics for the sine partials and addHarmonic to add them zone by zone below the band
 * limit. create then points every instrument's note map and display table into the per-instrument
 * tables and marks the part as created.
 */
#include "effect/WaveROM3.h"

#include "foundation/SafeDivision.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numbers>

float* WaveROM3_c::WaveDataFlatArray = nullptr;
float WaveROM3_c::CreationSR = 0.0f;
std::atomic<int32_t> WaveROM3_c::numberOfInstances { 0 };
Lock_c WaveROM3_c::sSharedLock;
int32_t WaveROM3_c::sharedZoneCount = 0;
int32_t WaveROM3_c::sharedWaveCount = 0;
int32_t WaveROM3_c::sharedLowNote = 0;

namespace {

int clampInt(long long v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : static_cast<int>(v));
}

} // namespace

WaveROM3_c::WaveROM3_c(int instruments, int waves, bool withInstrumentTables, int low, int high)
{
    instrumentCount = clampInt(instruments, 0, 1024);
    waveCount = clampInt(waves, 1, 1024);
    lowNote = clampInt(low, 0, MaxHighNote);
    highNote = clampInt(high, lowNote, MaxHighNote);
    // For example, notes 0 to 122 give 122 / 3 + 1 = 41 zones, with zone j starting at note 3j.
    zoneCount = (highNote - lowNote) / ZoneStep + 1;
    instrumentStride = instrumentCount * TableSize;
    waveStride = waveCount * TableSize;

    displayTable.assign(static_cast<size_t>(instrumentCount), nullptr);
    currentTables.assign(static_cast<size_t>(instrumentCount), nullptr);
    const size_t mapSize = static_cast<size_t>(instrumentCount) * NoteCount;
    noteMap.reset(new std::atomic<const float*>[mapSize]);
    for (size_t i = 0; i < mapSize; ++i)
        noteMap[i].store(nullptr, std::memory_order_relaxed);

    // The count and the shared array change together under the lock, so that
    // an instance going away cannot free the array while another one is
    // being built around it.
    if (sSharedLock.getPermission()) {
        // Only an instance that took the lock counts itself, so only such an instance gives back
        // its count in the destructor.
        counted = true;
        // A new array is built for the first instance or when none exists. CreationSR is reset to
        // 0 so the next setSampleRate builds into it.
        if (numberOfInstances.fetch_add(1) + 1 == 1 || WaveDataFlatArray == nullptr) {
            delete[] WaveDataFlatArray;
            // Cleared: a rate too low for a build leaves silent tables, not
            // whatever the memory held.
            WaveDataFlatArray = new (
                std::nothrow) float[static_cast<size_t>(zoneCount) * static_cast<size_t>(waveStride)]();
            sharedZoneCount = zoneCount;
            sharedWaveCount = waveCount;
            sharedLowNote = lowNote;
            CreationSR = 0.0f;
        }
        // An instance whose geometry differs from the array's never reads or writes the array:
        // getNoteWaveData returns null for it.
        sharing = WaveDataFlatArray != nullptr && sharedZoneCount == zoneCount && sharedWaveCount == waveCount
            && sharedLowNote == lowNote;
        sSharedLock.releasePermission();
    }
    if (withInstrumentTables && instrumentCount > 0)
        instrumentTables = new (std::nothrow) float[static_cast<size_t>(zoneCount) * instrumentStride]();
}

WaveROM3_c::~WaveROM3_c()
{
    deleteHarmonics();
    // The last counted instance frees the shared array.
    if (counted && sSharedLock.getPermission()) {
        if (numberOfInstances.fetch_sub(1) - 1 == 0) {
            delete[] WaveDataFlatArray;
            WaveDataFlatArray = nullptr;
            // A later instance builds the tables again.
            CreationSR = 0.0f;
        }
        sSharedLock.releasePermission();
    }
    delete[] instrumentTables;
}

float WaveROM3_c::getCreationSR()
{
    if (!sSharedLock.getPermission())
        return 0.0f;
    const float rate = CreationSR;
    sSharedLock.releasePermission();
    return rate;
}

double WaveROM3_c::noteHz(int note)
{
    // 8.1758 Hz is the frequency of note 0, so note 69 gives 440 Hz.
    return std::exp2(note / 12.0) * 8.175798915643707;
}

// ---- zones and tables ----

int WaveROM3_c::getZone(int note) const
{
    const long long d = static_cast<long long>(note) - lowNote;
    if (d < -2)
        return 0;
    // Division truncates toward zero, so the zone starts at or below the note. For example, with
    // lowNote 24, note 31 gives d = 7, which is zone 2 (note 30), and note 22 gives d = -2, which
    // is zone 0.
    return clampInt(d / ZoneStep, 0, zoneCount - 1);
}

float* WaveROM3_c::getNoteWaveData(int note, int wave)
{
    if (!sharing || WaveDataFlatArray == nullptr)
        return nullptr;
    const int w = clampInt(wave, 0, waveCount - 1);
    // Wave w of zone j lies at w × 1024 + j × waveStride.
    return WaveDataFlatArray + static_cast<size_t>(w) * TableSize
        + static_cast<size_t>(getZone(note)) * waveStride;
}

float* WaveROM3_c::getInsNoteWave(int instrument, int note)
{
    if (instrumentTables == nullptr || instrument < 0 || instrument >= instrumentCount)
        return nullptr;
    return instrumentTables + static_cast<size_t>(instrument) * TableSize
        + static_cast<size_t>(getZone(note)) * instrumentStride;
}

const float* WaveROM3_c::getNoteTable(int instrument, int note) const
{
    if (instrument < 0 || instrument >= instrumentCount)
        return nullptr;
    return noteMap[static_cast<size_t>(instrument) * NoteCount + clampInt(note, 0, NoteCount - 1)].load(
        std::memory_order_acquire);
}

const float* WaveROM3_c::getDisplayTable(int instrument) const
{
    if (instrument < 0 || instrument >= instrumentCount)
        return nullptr;
    return displayTable[static_cast<size_t>(instrument)];
}

bool WaveROM3_c::copyDisplayTable(int instrument, float* to, int length) const
{
    const float* table = getDisplayTable(instrument);
    if (table == nullptr || to == nullptr || length < 1 || !sSharedLock.getPermission())
        return false;
    // At most one table of 1024 samples is copied, even when length is larger.
    std::copy_n(table, std::min(length, static_cast<int>(TableSize)), to);
    sSharedLock.releasePermission();
    return true;
}

bool WaveROM3_c::getWaveform(int /*instrument*/, int /*note*/, const float** /*table*/, float* /*factor*/)
{
    return false;
}

// ---- set-up ----

void WaveROM3_c::create()
{
    for (int i = 0; i < instrumentCount; ++i) {
        // The display table is found through getZone, so it is the zone at or below note 83.
        displayTable[static_cast<size_t>(i)] = getInsNoteWave(i, DisplayNote);
        for (int n = 0; n < NoteCount; ++n) {
            // The first zone at or above the note: a note never plays a table
            // holding harmonics meant for a lower note.
            const int zone
                = n <= lowNote ? 0 : clampInt((n - lowNote + ZoneStep - 1) / ZoneStep, 0, zoneCount - 1);
            // For example, with lowNote 24, note 31 maps to zone (7 + 2) / 3 = 3, whose table
            // starts at note 33. The release store pairs with the acquire load in getNoteTable.
            noteMap[static_cast<size_t>(i) * NoteCount + n].store(
                getInsNoteWave(i, getZoneNote(zone)), std::memory_order_release);
        }
    }
    // This is stored after every map entry, so a reader that sees the part as created also sees
    // the maps.
    created.store(true, std::memory_order_release);
    ready = true;
}

void WaveROM3_c::checkSetFlagReady()
{
    ready = isCreated();
}

void WaveROM3_c::setSampleRate(float rate)
{
    WaveBase_c::setSampleRate(rate);
    if (sSharedLock.getPermission()) {
        // CreationSR is shared across instances, so only the first sharing instance at a new rate
        // rebuilds the shared array.
        if (CreationSR != rate && sharing) {
            initWaveforms();
            CreationSR = rate;
        }
        sSharedLock.releasePermission();
    }
    // This runs for each instrument even when the lock was not obtained.
    for (int i = 0; i < instrumentCount; ++i)
        postprocessParaChange(i, -1);
}

// ---- harmonics ----

void WaveROM3_c::createHarmonics()
{
    deleteHarmonics();
    // The array is zero-initialised, so deleteHarmonics can run after a partial allocation.
    // addHarmonic skips any harmonic left null.
    harmonics = new (std::nothrow) float*[HarmonicCount]();
    if (harmonics == nullptr)
        return;
    for (int h = 0; h < HarmonicCount; ++h) {
        harmonics[h] = new (std::nothrow) float[HarmonicLength]();
        if (harmonics[h] == nullptr)
            return;
    }
    float* first = harmonics[0];
    const double step = so_ddiv(2.0 * std::numbers::pi, TableSize);
    for (int i = 0; i < TableSize; ++i)
        first[i] = static_cast<float>(std::sin(i * step));
    // The extra sample repeats sample 0, so a read at index TableSize stays on the cycle.
    first[TableSize] = first[0];
    for (int h = 2; h <= HarmonicCount; ++h) {
        // A raised-cosine taper of the spectrum: it falls from 1 to almost 0
        // over the harmonics and softens the ringing of bright waves.
        const double c = std::cos((h - 1) * (std::numbers::pi / 2.0) * (1.0 / HarmonicCount));
        const double taper = c * c;
        float* table = harmonics[h - 1];
        for (int i = 0; i < TableSize; ++i)
            table[i] = static_cast<float>(first[(i * h) & TableMask] * taper);
        table[TableSize] = table[0];
    }
}

void WaveROM3_c::deleteHarmonics()
{
    if (harmonics == nullptr)
        return;
    for (int h = 0; h < HarmonicCount; ++h)
        delete[] harmonics[h];
    delete[] harmonics;
    harmonics = nullptr;
}

void WaveROM3_c::addHarmonic(int wave, int h, float amplitude, bool inverse)
{
    if (harmonics == nullptr || h < 1 || h >= HarmonicCount || harmonics[h - 1] == nullptr)
        return;
    const int w = clampInt(wave, 0, waveCount - 1);
    const float a = inverse ? so_fdiv(1.0f, amplitude) : amplitude;
    if (!std::isfinite(a))
        return;
    const float* harmonic = harmonics[h - 1];
    // Higher zones allow fewer harmonics, so the first zone that rejects h also rejects every zone
    // after it. For example, at 48000 Hz, note 60 (261.63 Hz) gives limit ≈ 87.15, so harmonics up
    // to 86 are added.
    for (int z = lowNote; z <= highNote; z += ZoneStep) {
        // (int)(limit) <= h, written so that a rate that is not finite stops too.
        const double limit = sampleRate / noteHz(z) * BandLimit;
        if (!(limit >= h + 1.0))
            break;
        float* table = getNoteWaveData(z, w);
        // This happens when the instance does not share the array.
        if (table == nullptr)
            return;
        for (int i = 0; i < TableSize; ++i)
            table[i] += a * harmonic[i];
    }
}
