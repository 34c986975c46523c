/*
 * Produces the modulation as a chain of linear segments rather than samples. goNextPhase reads the
 * three bound cells back, picks the next segment for the shape (a breakpoint table, a random glide
 * or a random hold) and writes value, increment and step count again. A segment's length comes
 * from getRate (free Hz or a tempo note value), its symmetry-stretched share of a cycle from
 * segmentShare, and lengthFactor; the fraction of a step left over is carried to the next segment
 * in stepCarry. prepProc resets phase and factors at a note start, and setSyncPhase jumps straight
 * to a point inside the cycle.
 */
#include "effect/LFOSimp.h"

#include "effect/FractToQuarterMultiple.h"
#include "foundation/Random.h"
#include "foundation/SafeDivision.h"
#include "framework/ChunkId.h"
#include "framework/ParaSet.h"
#include "framework/Parameter.h"
#include "framework/Tempo.h"

#include <algorithm>
#include <cmath>

namespace {

// Fixed-width entries for the Waveform column: six characters per shape, in Shape_t order, to
// match its width of 6.
constexpr const char* WaveItems = "Sine  TriangSawtooSquareNoise Sam&Ho";
// Five-character entries for the SyncFrequency column (width 5); the first one stands for SyncOff,
// where the free rate applies.
constexpr const char* NoteItems
    = "Off  16/1*16/1 16/1T 8/1* 8/1  8/1T 4/1* 4/1  4/1T 2/1* 2/1  2/1T 1/1* 1/1  1/1T 1/2* 1/2  1/2T "
      "1/4* 1/4  1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64 5/16 7/16 9/16 5/8 11/1613/16 "
      "7/8 15/16";

// Levels are stored in per cent of the half swing: 50 is +1.
constexpr float PerLevel = 0.02f;

// Breakpoints per shape: duration (per cent of a cycle), end level, half.
// Every cycle starts from 0; a duration of 0 jumps.
constexpr int32_t SineTable[][3] = {
    { 10, 30, 0 },
    { 8, 45, 0 },
    { 6, 50, 0 },
    { 2, 50, 0 },
    { 6, 45, 0 },
    { 8, 30, 0 },
    { 10, 0, 0 },
    { 10, -30, 1 },
    { 8, -45, 1 },
    { 6, -50, 1 },
    { 2, -50, 1 },
    { 6, -45, 1 },
    { 8, -30, 1 },
    { 10, 0, 1 },
};
// Four quarter-cycle ramps: 0 up to +1, back to 0, down to -1, back to 0.
constexpr int32_t TriangleTable[][3] = { { 25, 50, 0 }, { 25, 0, 0 }, { 25, -50, 1 }, { 25, 0, 1 } };
// A jump to +1, then a fall to 0 over the first half and to -1 over the second; the restart at 0
// with the next cycle gives the edge.
constexpr int32_t SawtoothTable[][3] = { { 0, 50, 0 }, { 50, 0, 0 }, { 50, -50, 1 } };
// A jump to +1 held for half a cycle, then a jump to -1 held for the other half.
constexpr int32_t SquareTable[][3] = { { 0, 50, 0 }, { 50, 50, 0 }, { 0, -50, 1 }, { 50, -50, 1 } };

// A segment or hold length as whole steps, 1 .. MaxSteps: a rate of 0 or an
// absurd tempo must neither overflow the conversion nor stall the caller.
int32_t clampSteps(double x)
{
    // The negated test also catches NaN: 0.4 and NaN both give 1.
    if (!(x >= 1.0))
        return 1;
    if (x >= LFOSimp_c::MaxSteps)
        return LFOSimp_c::MaxSteps;
    // Truncates, so 3.9 gives 3.
    return static_cast<int32_t>(x);
}

// NaN becomes 0, and infinities are clamped to plus or minus the limit.
float clampFinite(float x, float limit)
{
    return std::isnan(x) ? 0.0f : std::clamp(x, -limit, limit);
}

} // namespace

LFOSimp_c::LFOSimp_c()
{
    // The tables must be filled before the first segment is prepared, so they are filled here.
    initWaveforms();
    stepCarry = 0.0f;
}

void LFOSimp_c::initWaveforms()
{
    // Copies at most MaxSegments rows per shape and drops the rest; segmentCount keeps how many
    // were copied, and getSegmentCount returns that number.
    const auto fill = [this](int shape, const auto& table) {
        int n = 0;
        for (const auto& s : table)
            if (n < MaxSegments)
                segments[shape][n++] = Segment_t { s[0], s[1], s[2] };
        segmentCount[shape] = n;
    };
    fill(Sine, SineTable);
    fill(Triangle, TriangleTable);
    fill(Sawtooth, SawtoothTable);
    fill(Square, SquareTable);
    uint64_t stream = Qua::newRandomSeed();
    for (uint8_t& r : randomTable)
        r = static_cast<uint8_t>(Qua::nextRandom(stream) & 0xFF);
    // The noise start state comes from one more draw of the same stream.
    startState = static_cast<uint32_t>(Qua::nextRandom(stream)) * 2654435761u + 1u;
}

int LFOSimp_c::getChunkId()
{
    return chunkIdOf("ML02");
}

void LFOSimp_c::getParaSetPtr(ParaSet_c** slot, int sets)
{
    createParaSet(slot, sets, Columns);
    if (Parameter_c* p = rowToDefine()) {
        // clang-format off
        // Num and Note numbers count steps of 10^-precision: "Version" 200 is 2.00.
        p[Version].createNum(      { .name = "Version",                    .low = 200,     .high = 9900,         .precision = 2, .def = 200 });
        p[OnOff].createOnOff(      { .name = "S0 On/Off",                                                                        .def = 1 });
        p[Waveform].createEnu(     { .name = "Waveform",                   .low = Sine,    .high = SampleHold,   .width = 6,     .def = Triangle, .entries = WaveItems });
        p[Frequency].createNum(    { .name = "Frequency", .unit = "Hz",    .low = 1,       .high = 3200,         .precision = 2, .def = 100,      .logFactor = 4.0f });
        p[Sync].createOnOff(       { .name = "Sync",                                                                             .def = 1 });
        // The default SyncOff makes a new set run at the free rate in Hz.
        p[SyncFrequency].createEnu({ .name = "Frequency", .unit = "Notes", .low = SyncOff, .high = FractHighest, .width = 5,     .def = SyncOff,  .entries = NoteItems });
        p[Unused6].createNum(      { .name = "Unused",                     .low = 0,       .high = 96,           .precision = 0, .def = 0 });
        p[Reserve7].createNum(     { .name = "Reserve",                    .low = 0,       .high = 1,            .precision = 0, .def = 0 });
        p[Reserve8].createNum(     { .name = "Reserve",                    .low = 0,       .high = 1,            .precision = 0, .def = 0 });
        p[Unused9].createNum(      { .name = "Unused",                     .low = 0,       .high = 1,            .precision = 0, .def = 0 });
        // With precision 2 the default 50 is 0.50, which segmentShare treats as two even halves.
        p[Symmetry].createNum(     { .name = "Symmetry",  .unit = "%",     .low = 4,       .high = 96,           .precision = 2, .def = 50 });
        // clang-format on
        paraSet->spreadPara();
    }
}

void LFOSimp_c::postprocessParaChange(int set, int column)
{
    Modulator_c::postprocessParaChange(set, column);
    // Column -1 is handled as well, so a change to the whole set also gets the button treatment.
    if (column != Sync && column != -1)
        return;
    Parameter_c* sync = paraAt(set, Sync);
    Parameter_c* note = paraAt(set, SyncFrequency);
    // Nothing happens while Sync is on or either parameter is missing.
    if (sync == nullptr || note == nullptr || sync->getSwOn())
        return;
    note->setVal(note->getLowValue());
    sync->setSwOn(true);
}

// ---- rate and lengths ----

bool LFOSimp_c::isNoteValue(const Parameter_c& note, int value)
{
    // Only the lowest value, SyncOff, selects the free rate; any higher value is a note value.
    return value > note.getLowValue();
}

bool LFOSimp_c::followsTempo() const
{
    // False until parameters are bound for rendering.
    return renderPara != nullptr
        && isNoteValue(renderPara[SyncFrequency], renderPara[SyncFrequency].getVal());
}

float LFOSimp_c::getRate(const Parameter_c* p) const
{
    if (p == nullptr)
        return 0.0f;
    const Parameter_c& note = p[SyncFrequency];
    // Read once: a host may change it between two reads.
    const int fraction = note.getVal();
    const double bpm = getTempo().songBpm();
    // Beyond a million cycles per second every segment is a jump anyway;
    // the bound keeps an absurd tempo inside the float's range.
    if (isNoteValue(note, fraction) && bpm >= 6.0)
        return static_cast<float>(std::min(bpm / (FractToQuarterMultiple(fraction) * 60.0), 1e6));
    return p[Frequency].getFl();
}

int LFOSimp_c::getShape() const
{
    if (renderPara == nullptr)
        return -1;
    // An out-of-range stored value still gives a valid shape; -1 appears only without parameters.
    return std::clamp(renderPara[Waveform].getVal(), static_cast<int>(Sine), static_cast<int>(SampleHold));
}

int LFOSimp_c::getSegmentCount(int shape) const
{
    // Noise, SampleHold and -1 have no breakpoints, so 0 is returned and prepareLFOvelope holds
    // instead.
    return shape >= 0 && shape < BreakpointShapes ? segmentCount[shape] : 0;
}

float LFOSimp_c::lengthFactor() const
{
    // Both time factors scale the lengths directly, and the curve works exponentially: curve 0.5
    // halves every length, curve -0.5 doubles it.
    return timeFactor[0] * timeFactor[1] * std::exp2(-2.0f * curve);
}

float LFOSimp_c::segmentShare(int shape, int k) const
{
    const Segment_t& seg = segments[shape][k];
    float d = static_cast<float>(seg.duration) * 0.01f;
    float s = renderPara != nullptr ? renderPara[Symmetry].getFl() : 0.5f;
    // A value from outside the column's range still keeps both halves
    // inside the cycle.
    s = std::isnan(s) ? 0.5f : std::clamp(s, 0.0f, 1.0f);
    if (s < 0.499f || s > 0.501f)
        d *= seg.half == 0 ? 2.0f * s : 2.0f - 2.0f * s;
    return d;
}

int32_t LFOSimp_c::getPhaseSteps(int k)
{
    const int shape = getShape();
    // An invalid segment or shape, or no sample rate, gives a share of 0, so only the carried
    // fraction counts.
    const float d = k >= 0 && k < getSegmentCount(shape) && sampleRate > 0.0f ? segmentShare(shape, k) : 0.0f;
    double x = stepCarry;
    if (d > 0.0f)
        x += static_cast<double>(d) * so_fdiv(sampleRate, getRate(renderPara)) * lengthFactor();
    // Negative or NaN totals become a jump of 0 steps and drop the carry.
    if (!(x >= 0.0)) {
        stepCarry = 0.0f;
        return 0;
    }
    // The cap drops the carry too, so an overlong segment never lengthens the next.
    if (x >= MaxSteps) {
        stepCarry = 0.0f;
        return MaxSteps;
    }
    const int32_t n = static_cast<int32_t>(x);
    stepCarry = static_cast<float>(x - n);
    return n;
}

int32_t LFOSimp_c::randomSteps() const
{
    // Example: sampleRate 6000 and 1 cycle per second give 750 steps for each random value.
    return clampSteps(
        static_cast<double>(so_fdiv(1.0f, getRate(renderPara))) * sampleRate * 0.125 * lengthFactor());
}

float LFOSimp_c::randomLevel(int i) const
{
    // Maps 0..255 linearly onto -1..+1: 0 gives -1, 255 gives +1 and 128 about 0.0039. The mask
    // keeps any index inside the table.
    return static_cast<float>(randomTable[i & (RandomSize - 1)]) / 255.0f * 2.0f - 1.0f;
}

// ---- segments ----

void LFOSimp_c::prepareLFOvelope(int k)
{
    const int shape = getShape();
    const int count = getSegmentCount(shape);
    // No breakpoints or no usable sample rate: the value stays where it is.
    if (count == 0 || !(sampleRate > 1.0f)) {
        hold();
        return;
    }
    // The phase on entry marks where a full round of jumps stops.
    const int start = phase;
    // At most one cycle of jumps: a rate so high that every segment is
    // shorter than a step must not loop for ever.
    for (int visited = 0; visited < count; ++visited) {
        if (k < 0 || k >= count)
            k = 0;
        phase = k;
        if (k == 0)
            value = 0.0f;
        phaseTarget = static_cast<float>(segments[shape][k].level) * PerLevel;
        // Zero steps means the segment is a jump; a positive count makes it a ramp.
        const int32_t n = getPhaseSteps(k);
        if (n > 0) {
            // Example: from 0 to +1 over 4 steps, the increment is 0.25.
            increment = std::clamp(so_fdiv(phaseTarget - value, static_cast<float>(n)), -2.0f, 2.0f);
            steps = n;
            return;
        }
        // A jump lands on its target at once and moves on to the next segment.
        value = phaseTarget;
        // Stops once the walk is back at the entry phase, so a rate that makes every segment a
        // jump cannot loop for ever.
        if (++k % count == start)
            break;
    }
    // After a full round of jumps the value holds at the last target and is checked again after 8
    // steps.
    increment = 0.0f;
    steps = 8;
}

void LFOSimp_c::prepareSH()
{
    if (renderPara == nullptr || !(sampleRate > 1.0f)) {
        hold();
        return;
    }
    // The mask wraps the index at 256, which needs RandomSize to be a power of two.
    phase = (phase + 1) & (RandomSize - 1);
    // Sample-and-hold jumps to the new level and keeps it for the whole stretch.
    value = phaseTarget = randomLevel(phase);
    increment = 0.0f;
    steps = randomSteps();
}

void LFOSimp_c::prepareNoise()
{
    if (renderPara == nullptr || !(sampleRate > 1.0f)) {
        hold();
        return;
    }
    phase = (phase + 1) & (RandomSize - 1);
    phaseTarget = randomLevel(phase);
    steps = randomSteps();
    // Noise glides from wherever the value is now to the next random level.
    increment = clampFinite((phaseTarget - value) / static_cast<float>(steps), 2.0f);
}

void LFOSimp_c::writeOutputs()
{
    // Writes nothing until setPtr has bound the cells.
    if (!ptrSet)
        return;
    *valuePtr = value;
    *stepPtr = increment;
    *countdownPtr = steps;
}

void LFOSimp_c::hold()
{
    increment = 0.0f;
    // MaxSteps matches the caller's idle countdown, so the caller does not ask again soon.
    steps = MaxSteps;
}

void LFOSimp_c::goNextPhase()
{
    if (!ptrSet)
        return;
    if (renderPara == nullptr) {
        // Unprepared: keep the value where it is rather than let the last
        // increment run on.
        *stepPtr = 0.0f;
        *countdownPtr = MaxSteps;
        return;
    }
    // The caller has moved the value and the countdown along; taking them back continues the chain
    // from where the output really is.
    steps = *countdownPtr;
    value = *valuePtr;
    increment = *stepPtr;
    switch (getShape()) {
    case SampleHold:
        prepareSH();
        break;
    case Noise:
        prepareNoise();
        break;
    default:
        // Breakpoint shapes move on one segment; prepareLFOvelope wraps past the last one to
        // segment 0.
        prepareLFOvelope(phase + 1);
        break;
    }
    steps = std::max(steps, 1);
    writeOutputs();
}

// ---- note start and phase ----

int32_t LFOSimp_c::nextStartIndex()
{
    startState = startState * 1664525u + 1013904223u;
    // Takes bits 16..23 of the new state, an index from 0 to 255.
    return static_cast<int32_t>((startState >> 16) & (RandomSize - 1));
}

void LFOSimp_c::prepProcLoc(int voice, Note_c n, bool keepValue, bool keepPhase)
{
    Modulator_c::prepProc(voice, n, keepValue, keepPhase);
    // Without parameters or bound cells only the base preparation runs.
    if (renderPara == nullptr || !ptrSet)
        return;
    // keepValue continues from the value in the cell; otherwise the note starts at 0.
    value = keepValue ? *valuePtr : 0.0f;
    if (keepPhase)
        return;
    // Unless the phase is kept, the time factors go back to 1 and the current segment is cleared.
    timeFactor[0] = timeFactor[1] = 1.0f;
    steps = 0;
    increment = 0.0f;
    // Noise and sample-and-hold start at a random place in the table; breakpoint shapes start at
    // segment 0.
    phase = getShape() >= Noise ? nextStartIndex() : 0;
}

void LFOSimp_c::prepProc(int voice, Note_c n, bool keepValue, bool keepPhase)
{
    prepProcLoc(voice, n, keepValue, keepPhase);
    // With keepValue the cells already hold the running value, so they are left alone.
    if (!keepValue && renderPara != nullptr)
        writeOutputs();
}

float LFOSimp_c::getSyncStepUp(int instrument)
{
    // Uses the instrument's parameters rather than the ones bound for rendering.
    const Parameter_c* p = getRenderParaPtr(instrument);
    if (!(sampleTime > 0.0f) || p == nullptr)
        return 0.0f;
    const Parameter_c& note = p[SyncFrequency];
    double f = p[Frequency].getFl();
    // The same choice of rate as getRate, but without the 6 BPM floor or the bound.
    if (isNoteValue(note, note.getVal()))
        f = getTempo().songBpm() / (FractToQuarterMultiple(note.getVal()) * 60.0);
    const int shape = std::clamp(p[Waveform].getVal(), static_cast<int>(Sine), static_cast<int>(SampleHold));
    // One synchronised cycle spans the random table's 32 cycles.
    if (shape >= Noise)
        f *= 8.0 * 0.00390625;
    // Negative rates count as 0; a non-finite or huge product gives 0.
    const double up = sampleTime * (f > 0.0 ? f : 0.0);
    return std::isfinite(up) && up < 1e30 ? static_cast<float>(up) : 0.0f;
}

void LFOSimp_c::setSyncPhase(double at)
{
    if (renderPara == nullptr)
        return;
    const double p = std::isnan(at) ? 0.0 : std::clamp(at, 0.0, 1.0);
    const int shape = getShape();
    if (shape >= Noise) {
        // The factor keeps q below 256 even at p = 1. Example: p = 0.3 gives q of about 76.8, so i
        // = 76 and frac is about 0.8.
        const double q = p * RandomSize * 0.999999999999;
        const int i = std::clamp(static_cast<int>(q), 0, RandomSize - 1);
        const double frac = q - i;
        phase = (i + 1) & (RandomSize - 1);
        phaseTarget = randomLevel(phase);
        // Only the part of the eighth-cycle still left is used: with frac 0.8, a fifth of
        // randomSteps.
        steps = clampSteps(so_ddiv(1.0, getRate(renderPara)) * sampleRate * 0.125 * (1.0 - frac));
        if (shape == SampleHold) {
            value = phaseTarget;
            increment = 0.0f;
        } else {
            const float a = randomLevel(i);
            // Noise starts partway along its glide from level i to level i + 1.
            value = a + static_cast<float>(frac) * (phaseTarget - a);
            increment = clampFinite((phaseTarget - value) / static_cast<float>(steps), 1.0f);
        }
    } else {
        const int count = getSegmentCount(shape);
        double start = 0.0;
        float previous = 0.0f;
        for (int k = 0; k < count; ++k) {
            // The last segment always ends at 1.0, so rounding in the shares can never leave p
            // beyond every segment.
            const double end = k == count - 1 ? 1.0 : start + segmentShare(shape, k);
            const float level = static_cast<float>(segments[shape][k].level) * PerLevel;
            // Jumps (start equal to end) are passed over; their level becomes the start of the
            // next ramp.
            if (start < end && p <= end) {
                const double local = std::clamp((p - start) / (end - start), 0.0, 1.0);
                phase = k;
                phaseTarget = level;
                // The steps are the rest of segment k's full length; getPhaseSteps also moves
                // stepCarry along.
                steps = std::max(1, static_cast<int32_t>(getPhaseSteps(k) * (1.0 - local)));
                // Example, a symmetric triangle at p = 0.3: segment 1 spans 0.25..0.5, local is
                // 0.2, and the value is 1 + (0 - 1) x 0.2 = 0.8.
                value = previous + (level - previous) * static_cast<float>(local);
                increment = std::clamp((level - value) / static_cast<float>(steps), -1.0f, 1.0f);
                break;
            }
            start = end;
            previous = level;
        }
    }
    // The cells are written whether or not a segment matched.
    writeOutputs();
}
