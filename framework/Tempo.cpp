#include "framework/Tempo.h"

#include "foundation/SafeDivision.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

const SongTempo_c& SongTempo_c::unbound()
{
    static const SongTempo_c initial;
    return initial;
}

HostTransport_c::Answer_t HostTransport_c::hear(
    const VstTimeInfo& time, double sampleRate, int frames, bool blockStart)
{
    Answer_t answer;
    if ((time.flags & kVstTempoValid) == 0)
        return answer;
    const bool tellsTempo = time.tempo > 1.0 && std::isfinite(time.tempo);
    if (tellsTempo && (!tempoSeen || time.tempo != toldTempo)) {
        tempoSeen = true;
        toldTempo = time.tempo;
        rate = 1.0;
        taken.set(toldTempo);
        answer.tempo = true;
    }
    const bool playing = (time.flags & kVstTransportPlaying) != 0;
    const bool changed = (time.flags & kVstTransportChanged) != 0;
    if (!playing) {
        // The bit repeats the hook of the state it tells.
        if (changed || lastPlaying)
            answer.move = Move_t::Stop;
        lastPlaying = false;
        songKnown = false;
        return answer;
    }
    const bool started = !lastPlaying;
    lastPlaying = true;
    const bool placed = (time.flags & kVstPpqPosValid) != 0 && tellsTempo && std::isfinite(time.ppqPos)
        && sampleRate > 0.0 && frames >= 1;
    if (!placed) {
        // Without a position to tell otherwise, the bit is a start.
        songKnown = false;
        if (started || changed)
            answer.move = Move_t::Start;
        return answer;
    }
    // A later slice of the block was told the block's time: its answer was
    // the first slice's.
    if (!blockStart && !started && songKnown)
        return answer;

    const double secondsPerBeat = 60.0 / toldTempo;
    Move_t move = Move_t::None;
    if (started || !songKnown || answer.tempo) {
        // A start, or a new tempo (whose notification places the running
        // modulators where the song is): counted from where the host says.
        restart(time.ppqPos, clock, secondsPerBeat);
        songPpq = time.ppqPos;
        acquiring = true;
        move = started || !songKnown ? Move_t::Start : Move_t::Follow;
    } else if (time.ppqPos != toldPpq) {
        move = observe(time.ppqPos, clock, secondsPerBeat);
    }
    if (rateTaken) {
        rateTaken = false;
        answer.tempo = true;
    }
    songKnown = true;
    toldPpq = time.ppqPos;
    blockPpq = songPpq;
    const double seconds = frames / sampleRate;
    toldBeats = rate * seconds / secondsPerBeat;
    songPpq += toldBeats;
    clock += seconds;
    answer.move = move;
    return answer;
}

HostTransport_c::Move_t HostTransport_c::observe(double ppq, double at, double secondsPerBeat)
{
    // Where the song was expected: on the line of the positions so far, or
    // level with them at the count's rate (a line of a few scattered
    // positions may slope anywhere); a jump stands off both.
    const Line_t::Fit_t before = line.fit(at);
    const double expected = line.songAt(at, before.offset, secondsPerBeat);
    const double level = line.songAt(at, before.level, secondsPerBeat);
    double jump = jumpBeats(secondsPerBeat);
    const bool first = acquiring;
    acquiring = false;
    if (first)
        jump = std::max(jump, FirstRateSpread * line.rate * (at - line.last));
    if (std::min(std::fabs(ppq - expected), std::fabs(ppq - level)) > jump) {
        restart(ppq, at, secondsPerBeat);
        songPpq = ppq;
        acquiring = true;
        return Move_t::Start;
    }
    // A clock that told the song exactly and now tells it elsewhere was
    // corrected: a line of its own from here, which the count follows once
    // it is a line.
    if (line.exact(before) && std::fabs(ppq - expected) * secondsPerBeat > ExactFollowSeconds) {
        restart(ppq, at, secondsPerBeat);
        return Move_t::None;
    }
    line.add(at, ppq, secondsPerBeat);
    // The first position after a start stands where the song is, as far
    // as anything can tell yet.
    if (first && !onTick(ppq) && std::fabs(ppq - songPpq) * secondsPerBeat > FollowSeconds) {
        songPpq = ppq;
        return Move_t::Follow;
    }
    if (line.n < 3)
        return Move_t::None;
    const Line_t::Fit_t fit = line.fit(at);
    const double songRate = line.rate * secondsPerBeat + fit.slope;
    const double song = line.songAt(at, fit.offset, secondsPerBeat);
    const double off = (song - songPpq) * secondsPerBeat;
    if (line.exact(fit)) {
        if (std::fabs(songRate - rate) > SameRate && takeRate(songRate)) {
            songPpq = song;
            restart(ppq, at, secondsPerBeat);
            return Move_t::Follow;
        }
        if (std::fabs(off) > ExactFollowSeconds) {
            songPpq = song;
            return Move_t::Follow;
        }
        return Move_t::None;
    }
    const double resolution = line.resolution(secondsPerBeat);
    const double span = at - line.first;
    if (line.n >= ScatterPositions && span >= ScatterSeconds) {
        if (line.n >= RatePositions && std::fabs(fit.slope) > CertainRate * fit.slopeError
            && std::fabs(fit.slope) * span > 2.0 * resolution && std::fabs(songRate - rate) > SameRate
            && takeRate(songRate)) {
            songPpq = song;
            restart(ppq, at, secondsPerBeat);
            return Move_t::Follow;
        }
        if (std::fabs(off)
            > std::max({ FollowSeconds, 2.0 * fit.scatter, resolution, CertainOffset * fit.offsetError })) {
            songPpq = song;
            return Move_t::Follow;
        }
    }
    if (at - line.first > LineSeconds)
        restart(ppq, at, secondsPerBeat);
    return Move_t::None;
}

bool HostTransport_c::takeRate(double songRate)
{
    // Beyond what any host plays at: a clock gone wrong, not a rate.
    if (!(songRate >= MinRate && songRate <= MaxRate))
        return false;
    rate = songRate;
    taken.set(toldTempo, toldTempo * rate);
    rateTaken = true;
    return true;
}

void HostTransport_c::restart(double ppq, double at, double secondsPerBeat)
{
    line = Line_t();
    line.from = ppq;
    line.rate = rate / secondsPerBeat;
    line.first = line.last = at;
    line.add(at, ppq, secondsPerBeat);
}

bool HostTransport_c::onTick(double ppq)
{
    const double ticks = ppq * TicksPerBeat;
    return std::fabs(ticks - std::round(ticks)) <= 1e-6;
}

double HostTransport_c::jumpBeats(double secondsPerBeat) const
{
    return std::max(JumpBeats, JumpSeconds / secondsPerBeat);
}

void HostTransport_c::songPlaced()
{
    songPpq = toldPpq + toldBeats;
}

void HostTransport_c::toSong(VstTimeInfo& time) const
{
    if (!songKnown || !lastPlaying || (time.flags & kVstPpqPosValid) == 0 || time.ppqPos != toldPpq)
        return;
    time.ppqPos = blockPpq;
    time.tempo = taken.songBpm();
}

void HostTransport_c::Line_t::add(double at, double ppq, double secondsPerBeat)
{
    const double t = at - first;
    const double o = (ppq - (from + rate * t)) * secondsPerBeat;
    onTicks = onTicks && onTick(ppq);
    if (onTicks && n > 0)
        tick = std::gcd(tick, std::llabs(std::llround((ppq - lastPpq) * TicksPerBeat)));
    lastPpq = ppq;
    ++n;
    st += t;
    so += o;
    stt += t * t;
    sto += t * o;
    soo += o * o;
    last = at;
}

HostTransport_c::Line_t::Fit_t HostTransport_c::Line_t::fit(double at) const
{
    Fit_t f;
    if (n < 1)
        return f;
    const double meanT = st / n;
    const double meanO = so / n;
    const double vtt = stt - n * meanT * meanT;
    const double vto = sto - n * meanT * meanO;
    const double voo = soo - n * meanO * meanO;
    f.level = meanO;
    f.slope = n >= 2 && vtt > 0.0 ? vto / vtt : 0.0;
    const double dt = at - first - meanT;
    f.offset = meanO + f.slope * dt;
    if (n >= 3 && vtt > 0.0) {
        f.scatter = std::sqrt(std::max(0.0, voo - f.slope * vto) / (n - 2));
        f.slopeError = f.scatter / std::sqrt(vtt);
        f.offsetError = f.scatter * std::sqrt(1.0 / n + dt * dt / vtt);
    }
    return f;
}

double HostTransport_c::Line_t::songAt(double at, double offset, double secondsPerBeat) const
{
    return from + rate * (at - first) + offset / secondsPerBeat;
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
