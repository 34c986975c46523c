/*
 * Builds 48 single-cycle waves into the shared zone tables and blends two of them per instrument
 * into that instrument's own zone tables. The constructor packs the wave names into enumeration
 * texts and allocates, per instrument, a scratch table, an octave value and a pending flag;
 * getParaSetPtr then defines the parameters and blends every instrument. initWaveforms fills the
 * shared tables from the formula recipes in addRecipes and from the harmonic tables in Spectra.
 * Each parameter change runs blendFromParameters, which records the lower range in octave and
 * calls calcCurrentWaveform under sSharedLock. getWaveform reads octave to pick the note table and
 * the read speed.
 */
#include "effect/WaveROM3C2.h"

#include "foundation/SafeDivision.h"
#include "framework/AudioThreadMark.h"
#include "framework/ParaSet.h"
#include "framework/Parameter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// One row per wave: the group text and the item text that the constructor joins into one
// 22-character enumeration entry.
struct WaveName_t {
    const char* category;
    const char* name;
};

// Indexed by wave number, so the order must follow Wave_t and the wave numbers in Spectra: index
// 17 is "S+P Hollow 1", built from SPHollow1, and index 47 is SpecThin4.
const WaveName_t WaveNames[WaveROM3C2_c::WaveCount] = {
    { "Dark", "Sine" },
    { "Dark", "Dark Tri 1" },
    { "Dark", "Dark Tri 2" },
    { "Dark", "Dark Saw 1" },
    { "Dark", "Dark Saw 2" },
    { "Dark", "Dark Pulse 1" },
    { "Dark", "Dark Pulse 2" },
    { "Dark", "Triangle" },
    { "Sawtooth", "Sawtooth" },
    { "Sawtooth", "Saw No Mid" },
    { "Sawtooth", "Saw Plus 1" },
    { "Sawtooth", "Saw Plus 2" },
    { "Sawtooth", "Saw Thin 1" },
    { "Sawtooth", "Saw Thin 2" },
    { "Sawtooth", "Saw Push" },
    { "Sawtooth", "Saw Hollow" },
    { "Saw+Pulse", "Saw+Pulse" },
    { "Saw+Pulse", "S+P Hollow 1" },
    { "Saw+Pulse", "S+P Hollow 2" },
    { "Saw+Pulse", "S+P Hollow 3" },
    { "Saw+Pulse", "S+P Push" },
    { "Saw+Pulse", "S+P High 1" },
    { "Saw+Pulse", "S+P High 2" },
    { "Saw+Pulse", "S+P DblPulse" },
    { "Saw+Pulse", "S+P Squeeze" },
    { "Saw+Pulse", "S+P Organic" },
    { "Saw+Pulse", "S+P Bee" },
    { "Pulse", "Pulse" },
    { "Pulse", "Pulse XThin" },
    { "Pulse", "Pulse Thin" },
    { "Pulse", "Pulse Hollow" },
    { "Pulse", "Pulse Hol/Th" },
    { "Pulse", "Pulse Plus" },
    { "Pulse", "Pulse Var 1" },
    { "Pulse", "Pulse Var 2" },
    { "Spectral", "Spectral 1" },
    { "Spectral", "Spectral 2" },
    { "Spectral", "Spectral 3" },
    { "Spectral", "Spectral 4" },
    { "Spectral", "Spectral 5" },
    { "Spectral", "Spectral 6" },
    { "Spectral", "Spectral 7" },
    { "Spectral", "Spectral 8" },
    { "Spectral", "Spectral 9" },
    { "Spectral", "Spec Thin 1" },
    { "Spectral", "Spec Thin 2" },
    { "Spectral", "Spec Thin 3" },
    { "Spectral", "Spec Thin 4" },
};

// The old range texts were organ footages: 32' for two octaves down to 2'
// for two octaves up.
const char RangeItems[] = "-2 -1  0 +1 +2 ";
// Five items of three characters each, like RangeItems, so both fit the Range enumeration's width
// of 3.
const char RangeFeet[] = "32\"16\" 8\" 4\" 2\"";
// The alternative item texts for Range, closed by a null.
const char* const RangeAlternatives[] = { RangeFeet, nullptr };

// Spectra of the first 32 harmonics: harmonic, per cent.
using Entry_t = unsigned char[2];

// A harmonic that a table leaves out gets nothing, and addSpectrum turns each per cent into a
// fraction, so { 4, 37 } adds harmonic 4 at 0.37.
const Entry_t SPHollow1[] = { { 1, 100 }, { 2, 30 }, { 3, 13 }, { 4, 37 }, { 5, 27 }, { 7, 29 }, { 8, 17 },
    { 11, 68 }, { 12, 25 }, { 13, 60 }, { 15, 54 }, { 17, 3 }, { 19, 12 }, { 21, 11 } };
const Entry_t SPHollow2[]
    = { { 1, 100 }, { 2, 30 }, { 3, 13 }, { 6, 45 }, { 7, 14 }, { 8, 17 }, { 11, 16 }, { 12, 25 }, { 13, 40 },
          { 14, 21 }, { 15, 27 }, { 16, 16 }, { 17, 14 }, { 18, 14 }, { 19, 12 }, { 21, 11 } };
const Entry_t SPHollow3[]
    = { { 1, 100 }, { 2, 70 }, { 3, 46 }, { 4, 41 }, { 5, 26 }, { 6, 33 }, { 7, 25 }, { 8, 27 }, { 9, 14 },
          { 15, 34 }, { 18, 23 }, { 21, 28 }, { 22, 9 }, { 26, 7 }, { 28, 30 }, { 29, 16 }, { 31, 7 } };
const Entry_t SPHigh1[]
    = { { 1, 100 }, { 3, 88 }, { 5, 74 }, { 7, 62 }, { 9, 61 }, { 11, 27 }, { 12, 1 }, { 13, 17 }, { 15, 29 },
          { 18, 8 }, { 19, 48 }, { 21, 64 }, { 22, 11 }, { 23, 63 }, { 26, 29 }, { 27, 44 }, { 29, 62 } };
const Entry_t SPHigh2[] = { { 1, 100 }, { 3, 48 }, { 4, 24 }, { 5, 62 }, { 7, 39 }, { 8, 17 }, { 11, 67 },
    { 12, 25 }, { 13, 61 }, { 15, 54 }, { 17, 3 }, { 19, 12 }, { 21, 11 } };
const Entry_t SPSqueeze[] = { { 1, 100 }, { 3, 9 }, { 4, 10 }, { 5, 18 }, { 6, 33 }, { 7, 19 }, { 8, 4 },
    { 9, 38 }, { 10, 2 }, { 11, 16 }, { 12, 26 }, { 13, 5 }, { 14, 21 }, { 15, 36 }, { 16, 16 }, { 17, 19 },
    { 18, 18 }, { 20, 16 }, { 22, 23 }, { 27, 22 }, { 29, 14 } };
const Entry_t SPOrganic[] = { { 1, 100 }, { 2, 67 }, { 4, 44 }, { 6, 32 }, { 8, 59 }, { 10, 93 }, { 12, 48 },
    { 14, 48 }, { 16, 27 }, { 18, 33 }, { 20, 14 }, { 22, 19 }, { 24, 16 }, { 26, 9 }, { 28, 5 } };
const Entry_t SPBee[] = { { 1, 100 }, { 2, 72 }, { 3, 22 }, { 13, 56 }, { 14, 41 }, { 15, 30 }, { 16, 27 },
    { 17, 22 }, { 18, 12 }, { 19, 12 }, { 20, 7 }, { 21, 9 }, { 22, 7 }, { 23, 4 }, { 24, 5 }, { 25, 1 } };
const Entry_t PulseXThin[]
    = { { 1, 100 }, { 2, 77 }, { 3, 39 }, { 4, 19 }, { 5, 100 }, { 6, 4 }, { 7, 52 }, { 8, 76 }, { 9, 84 },
          { 10, 66 }, { 11, 58 }, { 12, 54 }, { 13, 100 }, { 14, 76 }, { 15, 100 }, { 16, 99 }, { 17, 71 },
          { 18, 60 }, { 19, 55 }, { 20, 52 }, { 21, 100 }, { 22, 75 }, { 23, 100 }, { 24, 100 } };
const Entry_t PulseHollow[] = { { 1, 100 }, { 3, 88 }, { 5, 72 }, { 7, 62 }, { 9, 62 }, { 11, 27 }, { 12, 1 },
    { 13, 17 }, { 15, 29 }, { 18, 8 }, { 19, 48 } };
const Entry_t PulseHolTh[] = { { 1, 100 }, { 3, 30 }, { 6, 33 }, { 8, 4 }, { 11, 22 }, { 13, 9 }, { 14, 20 },
    { 15, 3 }, { 16, 16 }, { 18, 2 }, { 19, 34 }, { 21, 16 }, { 22, 41 }, { 23, 37 } };
const Entry_t PulsePlus[]
    = { { 1, 100 }, { 2, 77 }, { 3, 39 }, { 4, 19 }, { 5, 79 }, { 6, 4 }, { 7, 52 }, { 8, 81 }, { 9, 85 },
          { 11, 58 }, { 13, 100 }, { 14, 77 }, { 15, 100 }, { 20, 52 }, { 21, 29 }, { 22, 75 }, { 23, 63 } };
const Entry_t PulseVar1[] = { { 1, 100 }, { 3, 44 }, { 5, 37 }, { 10, 27 }, { 12, 28 }, { 14, 14 },
    { 16, 12 }, { 18, 8 }, { 20, 7 }, { 22, 1 } };
const Entry_t PulseVar2[] = { { 1, 100 }, { 3, 92 }, { 5, 86 }, { 7, 79 }, { 11, 68 }, { 13, 60 }, { 15, 54 },
    { 19, 41 }, { 21, 33 }, { 23, 26 } };
const Entry_t Spectral1[]
    = { { 1, 100 }, { 3, 74 }, { 6, 100 }, { 8, 27 }, { 9, 11 }, { 13, 54 }, { 18, 1 } };
const Entry_t Spectral2[] = { { 1, 50 }, { 3, 100 }, { 4, 89 }, { 5, 98 }, { 6, 39 }, { 8, 64 }, { 9, 17 },
    { 13, 81 }, { 20, 94 } };
const Entry_t Spectral3[]
    = { { 1, 100 }, { 5, 48 }, { 8, 27 }, { 10, 29 }, { 13, 21 }, { 28, 1 }, { 31, 7 } };
const Entry_t Spectral4[] = { { 1, 100 }, { 5, 48 }, { 8, 27 }, { 10, 29 }, { 12, 62 }, { 13, 20 },
    { 15, 11 }, { 16, 30 }, { 28, 1 }, { 31, 7 } };
const Entry_t Spectral5[] = { { 1, 50 }, { 3, 100 }, { 5, 98 }, { 8, 64 }, { 9, 16 }, { 13, 80 }, { 20, 95 },
    { 25, 22 }, { 26, 19 }, { 28, 40 } };
const Entry_t Spectral6[] = { { 1, 100 }, { 5, 48 }, { 8, 50 }, { 10, 29 }, { 19, 23 }, { 22, 27 },
    { 26, 27 }, { 28, 1 }, { 31, 7 } };
const Entry_t Spectral7[] = { { 1, 100 }, { 2, 53 }, { 4, 52 }, { 6, 49 }, { 8, 3 }, { 9, 26 }, { 11, 33 },
    { 13, 2 }, { 14, 28 }, { 16, 33 }, { 18, 27 }, { 20, 2 }, { 22, 2 }, { 24, 14 }, { 26, 33 }, { 28, 29 },
    { 29, 17 }, { 32, 27 } };
const Entry_t Spectral8[] = { { 1, 100 }, { 3, 82 }, { 9, 97 }, { 10, 66 }, { 12, 33 }, { 13, 19 },
    { 14, 15 }, { 17, 77 }, { 18, 54 }, { 20, 70 }, { 21, 32 }, { 22, 68 } };
const Entry_t Spectral9[] = { { 1, 100 }, { 4, 88 }, { 5, 29 }, { 8, 58 }, { 10, 33 }, { 11, 70 }, { 13, 83 },
    { 18, 40 }, { 21, 37 }, { 24, 23 }, { 25, 27 }, { 26, 62 }, { 27, 60 }, { 28, 41 }, { 32, 44 } };
const Entry_t SpecThin1[] = { { 1, 100 }, { 2, 77 }, { 3, 39 }, { 4, 13 }, { 7, 81 }, { 9, 15 }, { 11, 59 },
    { 12, 54 }, { 14, 76 }, { 15, 100 }, { 16, 100 }, { 25, 42 }, { 26, 24 }, { 27, 7 }, { 28, 25 },
    { 29, 26 }, { 30, 29 }, { 31, 14 } };
const Entry_t SpecThin2[] = { { 1, 100 }, { 10, 35 }, { 11, 97 }, { 12, 46 }, { 13, 24 }, { 14, 11 },
    { 15, 55 }, { 16, 77 }, { 17, 39 }, { 18, 69 }, { 20, 42 }, { 21, 70 }, { 22, 35 }, { 23, 18 }, { 24, 8 },
    { 26, 33 }, { 27, 21 }, { 28, 9 } };
const Entry_t SpecThin3[]
    = { { 1, 100 }, { 2, 77 }, { 3, 39 }, { 4, 13 }, { 11, 58 }, { 14, 76 }, { 15, 100 }, { 16, 99 },
          { 18, 14 }, { 19, 16 }, { 20, 22 }, { 21, 34 }, { 22, 31 }, { 23, 34 }, { 24, 43 }, { 30, 8 } };
const Entry_t SpecThin4[]
    = { { 1, 100 }, { 12, 65 }, { 14, 36 }, { 16, 12 }, { 20, 29 }, { 22, 13 }, { 24, 3 } };

// Ties a table spectrum to the wave number it fills; count is the number of pairs.
struct Spectrum_t {
    int wave;
    const Entry_t* entries;
    int count;
};

// Counts the pairs from the array's size, so it only works on the arrays themselves and not on
// pointers: SPHollow1's 14 pairs give count 14.
#define SPECTRUM(w, table)                                                                                   \
    {                                                                                                        \
        w, table, static_cast<int>(sizeof(table) / sizeof(table[0]))                                         \
    }

// These are the 27 waves without a formula in addRecipes: 17 to 19, 21, 22, 24 to 26, 28 and 30 to
// 47. The other 21 come from formulas.
const Spectrum_t Spectra[] = {
    SPECTRUM(17, SPHollow1),
    SPECTRUM(18, SPHollow2),
    SPECTRUM(19, SPHollow3),
    SPECTRUM(21, SPHigh1),
    SPECTRUM(22, SPHigh2),
    SPECTRUM(24, SPSqueeze),
    SPECTRUM(25, SPOrganic),
    SPECTRUM(26, SPBee),
    SPECTRUM(28, PulseXThin),
    SPECTRUM(30, PulseHollow),
    SPECTRUM(31, PulseHolTh),
    SPECTRUM(32, PulsePlus),
    SPECTRUM(33, PulseVar1),
    SPECTRUM(34, PulseVar2),
    SPECTRUM(35, Spectral1),
    SPECTRUM(36, Spectral2),
    SPECTRUM(37, Spectral3),
    SPECTRUM(38, Spectral4),
    SPECTRUM(39, Spectral5),
    SPECTRUM(40, Spectral6),
    SPECTRUM(41, Spectral7),
    SPECTRUM(42, Spectral8),
    SPECTRUM(43, Spectral9),
    SPECTRUM(44, SpecThin1),
    SPECTRUM(45, SpecThin2),
    SPECTRUM(46, SpecThin3),
    SPECTRUM(47, SpecThin4),
};

#undef SPECTRUM

// Takes a long long so that sums such as a note plus 12 times an octave clamp without int
// overflow: v = 130 with hi = 127 gives 127.
int clampInt(long long v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : static_cast<int>(v));
}

// Harmonics 3, 7, 11, ... of the triangle family change sign.
float triangleSign(int h)
{
    // h = 3 gives -1, 5 gives +1 and 7 gives -1; the recipes pass only odd h.
    return h % 4 == 3 ? -1.0f : 1.0f;
}

} // namespace

// Every instrument gets its scratch table here. A failed calloc leaves a null entry, which
// calcCurrentWaveform skips.
WaveROM3C2_c::WaveROM3C2_c(int instruments)
    : WaveROM3_c(instruments, WaveCount, true, LowNote, HighNote)
{
    // NameWidth + 1 holds the 22 characters that the format writes plus the closing zero: the
    // category padded or cut to 9, then '$', then the name padded or cut to 12. Wave 8 becomes
    // "Sawtooth $Sawtooth    ".
    char texts[WaveCount][NameWidth + 1];
    // Each item text is followed by a null, and one more null closes the list; this is the layout
    // handed to names.set.
    const char* rows[2 * WaveCount + 1];
    for (int w = 0; w < WaveCount; ++w) {
        std::snprintf(
            texts[w], sizeof(texts[w]), "%-9.9s$%-12.12s", WaveNames[w].category, WaveNames[w].name);
        rows[2 * w] = texts[w];
        rows[2 * w + 1] = nullptr;
    }
    rows[2 * WaveCount] = nullptr;
    names.set(rows);

    // 0x7FFF lies outside -2..2, so getWaveform answers false for an instrument until
    // blendFromParameters stores its lower range.
    octave.reset(new std::atomic<int>[static_cast<size_t>(instrumentCount)]);
    blendPending.reset(new std::atomic<bool>[static_cast<size_t>(instrumentCount)]);
    for (int i = 0; i < instrumentCount; ++i) {
        octave[static_cast<size_t>(i)].store(0x7FFF, std::memory_order_relaxed);
        blendPending[static_cast<size_t>(i)].store(false, std::memory_order_relaxed);
        // One sample more than TableSize, because calcCurrentWaveform writes a copy of sample 0
        // behind the last one.
        currentTables[static_cast<size_t>(i)]
            = static_cast<float*>(std::calloc(TableSize + 1, sizeof(float)));
    }
}

WaveROM3C2_c::~WaveROM3C2_c()
{
    // Frees the scratch tables; free ignores the null entries left by a failed calloc.
    for (float*& table : currentTables) {
        std::free(table);
        table = nullptr;
    }
}

// ---- parameters ----

void WaveROM3C2_c::getParaSetPtr(ParaSet_c** slot, int sets)
{
    // Asks for at least one set, even when sets is 0 or negative.
    createParaSet(slot, sets < 1 ? 1 : sets, Columns);
    if (paraSet == nullptr)
        return;
    // Parameters are defined only when rowToDefine gives a row; the blend loop below runs either
    // way.
    if (Parameter_c* p = rowToDefine()) {
        const char* waves = names.getValues();
        // clang-format off
        // Num and Note numbers count steps of 10^-precision: "Version" 200 is 2.00.
        p[Version].createNum({ .name = "Version",              .low = 200, .high = 9900,          .precision = 2,     .def = 300 });
        // By default Wave 1 is wave 2 ("Dark Tri 2") and Wave 2 is wave 3 ("Dark Saw 1"). Both use
        // the packed names built in the constructor.
        p[Wave1].createEnu(  { .name = "Wave 1",               .low = 0,   .high = WaveCount - 1, .width = NameWidth, .def = 2,  .entries = waves });
        // The steps -2..2 map to the five three-character RangeItems, with RangeFeet as the
        // alternative texts.
        p[Range1].createEnu( { .name = "Range 1",              .low = -2,  .high = 2,             .width = 3,         .def = 0,  .entries = RangeItems, .alternatives = RangeAlternatives });
        p[Wave2].createEnu(  { .name = "Wave 2",               .low = 0,   .high = WaveCount - 1, .width = NameWidth, .def = 3,  .entries = waves });
        p[Range2].createEnu( { .name = "Range 2",              .low = -2,  .high = 2,             .width = 3,         .def = 0,  .entries = RangeItems, .alternatives = RangeAlternatives });
        p[Balance].createNum({ .name = "Balance", .unit = "%", .low = 0,   .high = 100,           .precision = 0,     .def = 50 });
        // clang-format on
        paraSet->spreadPara();
    }
    // Passing column -1 blends each instrument, which also stores its octave, so getWaveform works
    // for every set right after creation.
    for (int i = 0; i < instrumentCount; ++i)
        postprocessParaChange(i, -1);
}

void WaveROM3C2_c::postprocessParaChange(int set, int column)
{
    // The base class handles the change first. After that, any column, Version included, triggers
    // a fresh blend of this set.
    WaveROM3_c::postprocessParaChange(set, column);
    blendFromParameters(set);
}

// Off the audio thread each blend waits for the shared lock instead of only trying it. The result
// is true when any flag was set, even if that blend then returned early.
bool WaveROM3C2_c::finishBlends()
{
    bool blended = false;
    for (int i = 0; i < instrumentCount; ++i) {
        if (blendPending[static_cast<size_t>(i)].load()) {
            blendFromParameters(i);
            blended = true;
        }
    }
    return blended;
}

void WaveROM3C2_c::blendFromParameters(int set)
{
    // There is nothing to blend for a set outside the instruments or before the parameters exist.
    if (set < 0 || set >= instrumentCount || paraSet == nullptr)
        return;
    Parameter_c* row = paraSet->getParaPtr(set);
    if (row == nullptr)
        return;
    const int wave1 = row[Wave1].getVal();
    // Ranges are clamped to -2..2 before they choose octaves and zones.
    const int range1 = clampInt(row[Range1].getVal(), -2, 2);
    const int wave2 = row[Wave2].getVal();
    const int range2 = clampInt(row[Range2].getVal(), -2, 2);
    // The mix passed below is 1 - balance. With balance as a fraction b, wave 1 gets weight 1 - b
    // and wave 2 gets b.
    const float balance = row[Balance].getFl01();
    // The lower range is stored first, with release order to match the acquire in getWaveform:
    // ranges +1 and -1 store -1. It is stored even when the blend below cannot take the lock.
    octave[static_cast<size_t>(set)].store(range1 < range2 ? range1 : range2, std::memory_order_release);
    calcCurrentWaveform(set, wave1, range1, 1.0f - balance, wave2, range2);
}

// ---- building ----

void WaveROM3C2_c::initWaveforms()
{
    // The negated comparison also stops at a rate that is NaN. Without a flat array or shared
    // tables there is nothing to build.
    if (!(sampleRate > MinBuildRate) || WaveDataFlatArray == nullptr || !sharesTables())
        return;
    // addHarmonic works between createHarmonics here and deleteHarmonics at the end.
    createHarmonics();
    // Clears every zone of every wave before the recipes add to them.
    std::memset(WaveDataFlatArray, 0,
        static_cast<size_t>(zoneCount) * static_cast<size_t>(waveStride) * sizeof(float));
    addRecipes();
    // Once all recipes are in, each wave of each zone goes through norm0dBPeak over TableSize
    // samples.
    for (int j = 0; j < zoneCount; ++j)
        for (int w = 0; w < WaveCount; ++w)
            norm0dBPeak(getNoteWaveData(getZoneNote(j), w), TableSize);
    deleteHarmonics();
}

// Percentages above 100 are cut to 100: { 3, 13 } adds harmonic 3 at 0.13. The last argument is
// false here, where the formula recipes pass true.
void WaveROM3C2_c::addSpectrum(int wave, const unsigned char (*entries)[2], int count)
{
    for (int k = 0; k < count; ++k) {
        const int percent = entries[k][1] > 100 ? 100 : entries[k][1];
        addHarmonic(wave, entries[k][0], static_cast<float>(percent) * 0.01f, false);
    }
}

void WaveROM3C2_c::addRecipes()
{
    // Each formula is computed in double and is narrowed to float only when passed on.
    const auto f = [](double x) { return static_cast<float>(x); };

    addHarmonic(Sine, 1, 1.0f, true);
    // Odd harmonics 1..511 at ±h³: harmonic 3 gets -27 and harmonic 5 gets 125.
    for (int h = 1; h <= 511; h += 2)
        addHarmonic(DarkTri1, h, f(triangleSign(h) * double(h) * h * h), true);
    // Harmonics 1 and 3 are set by hand. From 5 on the value is ±3h², so 5 gets 75 and 7 gets
    // -147.
    addHarmonic(DarkTri2, 1, 1.0f, true);
    addHarmonic(DarkTri2, 3, -9.0f, true);
    for (int h = 5; h <= 511; h += 2)
        addHarmonic(DarkTri2, h, f(triangleSign(h) * 3.0 * h * h), true);
    // Every harmonic 1..511 at 2h².
    for (int h = 1; h <= 511; ++h)
        addHarmonic(DarkSaw1, h, f(2.0 * h * h), true);
    // Only the first 8 harmonics, at h.
    for (int h = 1; h <= 8; ++h)
        addHarmonic(DarkSaw2, h, f(h), true);
    // Odd harmonics up to 509 for both dark pulses, at h^1.8 and h^1.55.
    for (int h = 1; h <= 509; h += 2) {
        addHarmonic(DarkPulse1, h, f(std::pow(h, 1.8)), true);
        addHarmonic(DarkPulse2, h, f(std::pow(h, 1.55)), true);
    }
    // Odd harmonics 1..511 at ±h: 1, -3, 5, -7, and so on.
    for (int h = 1; h <= 511; h += 2)
        addHarmonic(Triangle, h, f(triangleSign(h) * double(h) * h), true);
    for (int h = 1; h <= 511; ++h)
        addHarmonic(Sawtooth, h, f(h), true);
    // The factor for each place in a group of six harmonics.
    static const double NoMid[6] = { 1.2, 1.4, 1.2, 0.8, 0.4, 0.2 };
    // Groups start at g = 1, 7, 13, ... up to 505, which covers harmonics 1..510. Each value uses
    // the group start rather than the harmonic, so harmonics 7..12 get 8.4, 9.8, 8.4, 5.6, 2.8 and
    // 1.4.
    for (int g = 1; g + 5 <= 510; g += 6)
        for (int k = 0; k < 6; ++k)
            addHarmonic(SawNoMid, g + k, f(g * NoMid[k]), true);
    // Up to 31 the value is h; above that it is (|40 - h| + 1) * 4, so 32 gives 36, 40 gives 4, 41
    // gives 8 and 511 gives 1888.
    for (int h = 1; h <= 511; ++h)
        addHarmonic(SawPlus1, h, h <= 31 ? f(h) : f((std::abs(40 - h) + 1) * 4.0), true);
    for (int h = 1; h <= 511; ++h) {
        // An h % 8 of 1 or 3 gives 0.7h and one of 5 or 7 gives 1.4h, while even harmonics keep h:
        // 9 gives 6.3 and 13 gives 18.2.
        const int m = h % 8;
        const double x = (m == 1 || m == 3) ? 0.7 * h : ((m == 5 || m == 7) ? 1.4 * h : double(h));
        addHarmonic(SawPlus2, h, f(x), true);
    }
    for (int h = 1; h <= 511; ++h)
        addHarmonic(SawThin1, h, f(std::sqrt(double(h))), true);
    // Harmonics up to 508 come in groups of four. In each group the second and third get 3 more
    // than their number and the fourth gets 2 more, so 1..4 get 1, 5, 6 and 6.
    for (int k = 0; 4 * k + 4 <= 508; ++k) {
        addHarmonic(SawThin2, 4 * k + 1, f(4 * k + 1), true);
        addHarmonic(SawThin2, 4 * k + 2, f(4 * k + 2 + 3), true);
        addHarmonic(SawThin2, 4 * k + 3, f(4 * k + 3 + 3), true);
        addHarmonic(SawThin2, 4 * k + 4, f(4 * k + 4 + 2), true);
    }
    for (int h = 1; h <= 511; ++h)
        addHarmonic(SawPush, h, f(std::pow(h, 1.25)), true);
    // Up to 9 the value is h and from 10 on it is h², so harmonic 10 jumps to 100.
    for (int h = 1; h <= 511; ++h)
        addHarmonic(SawHollow, h, h <= 9 ? f(h) : f(double(h) * h), true);
    // Six low harmonics are scaled: 3 and 10 by 0.1, 5 and 6 by 0.3, 7 and 9 by 0.5. So 3 gets 0.3
    // and 10 gets 1.0, and all the others keep h.
    for (int h = 1; h <= 511; ++h) {
        double x = h;
        if (h == 3 || h == 10)
            x = 0.1 * h;
        else if (h == 5 || h == 6)
            x = 0.3 * h;
        else if (h == 7 || h == 9)
            x = 0.5 * h;
        addHarmonic(SawPulse, h, f(x), true);
    }
    // Groups of four up to 508. The second harmonic of each group is left out and the fourth gets
    // one less than its number: 4 gets 3 and 8 gets 7.
    for (int k = 0; 4 * k + 4 <= 508; ++k) {
        addHarmonic(SPPush, 4 * k + 1, f(4 * k + 1), true);
        addHarmonic(SPPush, 4 * k + 3, f(4 * k + 3), true);
        addHarmonic(SPPush, 4 * k + 4, f(4 * k + 4 - 1), true);
    }
    // Odd harmonics at h, even ones at h².
    for (int h = 1; h <= 511; ++h)
        addHarmonic(SPDblPulse, h, h % 2 == 1 ? f(h) : f(double(h) * h), true);
    // Odd harmonics up to 509, at h for Pulse and √h for PulseThin.
    for (int h = 1; h <= 509; h += 2) {
        addHarmonic(Pulse, h, f(h), true);
        addHarmonic(PulseThin, h, f(std::sqrt(double(h))), true);
    }
    // The remaining 27 waves come from the Spectra tables.
    for (const Spectrum_t& s : Spectra)
        addSpectrum(s.wave, s.entries, s.count);
}

// ---- blending and lookup ----

void WaveROM3C2_c::calcCurrentWaveform(
    int instrument, int waveA, int rangeA, float mix, int waveB, int rangeB)
{
    // No blend happens before the tables exist or for an unknown instrument, and the pending flag
    // is left as it is.
    if (!isCreated() || instrument < 0 || instrument >= instrumentCount)
        return;
    // current is scratch space: each zone is blended into it and then copied out.
    float* current = currentTables[static_cast<size_t>(instrument)];
    if (current == nullptr)
        return;
    // Clamps mix to 0..1; NaN fails the first test and becomes 0.
    const float m = mix >= 0.0f ? (mix <= 1.0f ? mix : 1.0f) : 0.0f;
    int lowWave = waveA;
    int highWave = waveB;
    float w = m;
    long long d = static_cast<long long>(rangeB) - rangeA;
    // low is the wave of the lower range and w is its weight; with equal ranges wave A stays low.
    // Example: with wave A at +1 and mix 0.3, and wave B at -1, the two swap, so low is B with w =
    // 0.7 and d = 2.
    if (rangeB < rangeA) {
        lowWave = waveB;
        highWave = waveA;
        w = 1.0f - m;
        d = -d;
    }
    // Ranges run from -2 to +2: no more than four octaves apart.
    const int octaves = clampInt(d, 0, 4);
    // The high wave's read stride per sample is 2^octaves, so d = 2 gives 4 cycles per table.
    const int step = clampInt(static_cast<int>(std::exp2(octaves) + 0.5), 1, 16);
    // The same distance in semitones, used to fetch the high wave from the zone that many notes
    // up: d = 2 gives 24.
    const int shift = clampInt(12LL * octaves, 0, 48);

    // The shared tables are read whole, so that a rebuild for another rate
    // by another instance cannot hand this one half-built zones. That
    // rebuild takes tens of milliseconds: the audio thread (a learned
    // controller, host automation) only tries the lock, and while it is
    // busy the previous blend keeps playing until a later try succeeds.
    const bool audio = AudioThreadMark_c::isCurrent();
    if (!(audio ? sSharedLock.getPermissionNow() : sSharedLock.getPermission())) {
        // Only the audio thread leaves a pending flag; a failed wait off that thread just returns.
        if (audio)
            blendPending[static_cast<size_t>(instrument)].store(true);
        return;
    }
    // The flag is cleared under the lock before the zones are written, so a later lookup does not
    // repeat this blend.
    blendPending[static_cast<size_t>(instrument)].store(false);
    for (int j = 0; j < zoneCount; ++j) {
        const int z = getZoneNote(j);
        const float* low = getNoteWaveData(z, lowWave);
        // The high wave comes from the zone shift semitones above, band-limited for the pitch at
        // which it sounds.
        const float* high = getNoteWaveData(z + shift, highWave);
        float* target = getInsNoteWave(instrument, z);
        // A missing table stops the loop. Zones already written keep the new blend and later ones
        // keep the old, and the lock is still released below.
        if (low == nullptr || high == nullptr || target == nullptr)
            break;
        // The high wave is read every step-th sample, wrapped with TableMask. With w = 0.7 each
        // sample is 0.3 of high plus 0.7 of low.
        for (int i = 0; i < TableSize; ++i)
            current[i] = high[(i * step) & TableMask] * (1.0f - w) + low[i] * w;
        current[TableSize] = current[0];
        // Only TableSize samples go to the instrument's table; the extra slot stays in the scratch
        // table.
        std::memcpy(target, current, TableSize * sizeof(float));
    }
    sSharedLock.releasePermission();
}

bool WaveROM3C2_c::getWaveform(int instrument, int note, const float** table, float* factor)
{
    // The outputs stay untouched on every false return.
    if (table == nullptr || factor == nullptr || !isCreated() || instrument < 0
        || instrument >= instrumentCount)
        return false;
    // A blend the audio thread could not do earlier is tried again here, on the caller's thread.
    if (blendPending[static_cast<size_t>(instrument)].load(std::memory_order_relaxed))
        blendFromParameters(instrument);
    // The acquire order pairs with the release store in blendFromParameters.
    const int o = octave[static_cast<size_t>(instrument)].load(std::memory_order_acquire);
    // This also rejects the 0x7FFF start value of an instrument that was never blended.
    if (o < -2 || o > 2)
        return false;
    // Takes the table of the note o octaves away: note 60 with o = -1 gives 48. The factor is 2^o,
    // so -1 gives 0.5 and +2 gives 4.
    const float* t
        = getNoteTable(instrument, clampInt(static_cast<long long>(note) + 12LL * o, 0, NoteCount - 1));
    if (t == nullptr)
        return false;
    *table = t;
    *factor = std::ldexp(1.0f, o);
    return true;
}
