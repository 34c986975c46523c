#include "framework/Tempo.h"

#include "foundation/SafeDivision.h"

#include <algorithm>
#include <climits>
#include <cmath>

const SongTempo_c& SongTempo_c::unbound()
{
    static const SongTempo_c initial;
    return initial;
}

HostTransport_c::Change_t HostTransport_c::update(const VstTimeInfo& time)
{
    Change_t change;
    if ((time.flags & kVstTempoValid) == 0)
        return change;
    if (time.tempo > 1.0 && (!tempoSeen || time.tempo != taken.bpm())) {
        tempoSeen = true;
        taken.set(time.tempo);
        change.tempo = true;
    }
    const bool playing = (time.flags & kVstTransportPlaying) != 0;
    if ((time.flags & kVstTransportChanged) != 0 || playing != lastPlaying) {
        change.started = playing;
        change.stopped = !playing;
    }
    lastPlaying = playing;
    return change;
}

HostTransport_c::SongMove_t HostTransport_c::songMoved(const VstTimeInfo& time, double sampleRate, int frames)
{
    const int placed = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid;
    if ((time.flags & placed) != placed || !(time.tempo > 1.0) || !std::isfinite(time.tempo)
        || !std::isfinite(time.ppqPos) || !(sampleRate > 0.0) || frames < 1) {
        songKnown = false;
        return SongMove_t::None;
    }
    const double beat = 60.0 / time.tempo;
    const bool changed = (time.flags & kVstTransportChanged) != 0;
    SongMove_t move = SongMove_t::None;
    if (songKnown && lastPlaying && time.ppqPos == toldPpq && time.tempo == songTempo) {
        // The time told again (a later slice of the host's buffer), or a
        // position that stands still: the count runs on.
        if (changed)
            move = SongMove_t::ToldAgain;
    } else if (!songKnown || !lastPlaying || changed || time.tempo != songTempo) {
        // A start, or a new tempo (whose notification places the modulators
        // at the song position): counted from where the host says.
        songPpq = time.ppqPos;
        driftBlocks = 0;
    } else {
        const double off = time.ppqPos - songPpq;
        if (std::fabs(off) > std::max(JumpBeats, JumpSeconds / beat))
            move = SongMove_t::Jumped;
        else if (drifted(off * beat))
            move = SongMove_t::Drifted;
        if (move != SongMove_t::None) {
            songPpq = time.ppqPos;
            driftBlocks = 0;
        }
    }
    songKnown = true;
    songTempo = time.tempo;
    toldPpq = time.ppqPos;
    const double seconds = frames / sampleRate;
    toldBeats = seconds / beat;
    songPpq += toldBeats;
    driftSeconds += seconds;
    return move;
}

bool HostTransport_c::drifted(double off)
{
    if (std::fabs(off) <= DriftSeconds) {
        driftBlocks = 0;
        return false;
    }
    const double least = std::min(driftLeast, off);
    const double most = std::max(driftMost, off);
    // On the other side, or wider than a correction: noise so far, and a
    // run of its own from here.
    if (driftBlocks == 0 || (off > 0.0) != (driftMost > 0.0) || most - least > DriftSpreadSeconds) {
        driftBlocks = 1;
        driftSeconds = 0.0;
        driftLeast = driftMost = off;
        return false;
    }
    ++driftBlocks;
    driftLeast = least;
    driftMost = most;
    return driftBlocks >= DriftForBlocks && driftSeconds >= DriftForSeconds;
}

namespace {

// Truncation toward zero that stays defined for anything a host sends: NaN
// gives 0, values beyond int are held at its ends.
int toInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

} // namespace

void PosInBar_t::advance(int frames)
{
    // In 64 bits: a host's position near the end of the int range.
    long long at = static_cast<long long>(posFrames) + frames;
    if (barFrames > 0 && at >= barFrames) {
        at %= barFrames;
        ++bar;
    }
    posFrames
        = static_cast<int>(std::clamp(at, static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)));
}

void PosInBar_t::copyTo(
    int* barFramesOut, int* posFramesOut, int* numeratorOut, int* denominatorOut, int* barOut) const
{
    if (barFramesOut != nullptr)
        *barFramesOut = barFrames;
    if (posFramesOut != nullptr)
        *posFramesOut = posFrames;
    if (numeratorOut != nullptr)
        *numeratorOut = numerator;
    if (denominatorOut != nullptr)
        *denominatorOut = denominator;
    if (barOut != nullptr)
        *barOut = bar;
}

bool getPosInBar(const VstTimeInfo& time, double sampleRate, int framesSinceNote, PosInBar_t* pos)
{
    if (pos == nullptr)
        return false;
    *pos = PosInBar_t();
    pos->barFrames = toInt(2.0 * sampleRate + 0.1);
    const double tempo = time.tempo;
    if ((time.flags & kVstTempoValid) == 0 || !(tempo > 0.0))
        return false;
    // A time signature without a positive numerator and denominator would
    // make no bar at all; such a host's signature is left at 4/4.
    if ((time.flags & kVstTimeSigValid) != 0 && time.timeSigNumerator > 0 && time.timeSigDenominator > 0) {
        pos->numerator = time.timeSigNumerator;
        pos->denominator = time.timeSigDenominator;
    }
    // A bar in quarter notes, the unit of the host's ppq position.
    const double barQuarters = so_ddiv(pos->numerator * 4.0, pos->denominator);
    pos->barFrames
        = toInt(so_ddiv(so_ddiv(pos->numerator, pos->denominator) * 240.0 * sampleRate, tempo) + 0.1);

    const bool playing = (time.flags & kVstTransportPlaying) != 0;
    double position = playing ? time.ppqPos : so_ddiv(framesSinceNote, pos->barFrames) * barQuarters;
    if (!std::isfinite(position))
        position = 0.0;
    // The bar is counted from the floor, so that a position before the start
    // lies in a bar below 0 and its place in that bar is never negative.
    double bar = std::floor(position / barQuarters);
    double inBar = position - bar * barQuarters;
    if (inBar >= barQuarters) {
        inBar -= barQuarters;
        bar += 1.0;
    }
    // Positions too large for the arithmetic above to place.
    if (!(inBar >= 0.0 && inBar < barQuarters))
        inBar = 0.0;
    pos->bar = toInt(bar);
    pos->posFrames = toInt(sampleRate * (inBar * 60.0 / tempo) + 0.25);
    return playing;
}
