#pragma once

// The whole effect played as a host plays it along a song: a factory
// program, host blocks, the song position and the tempo in the host's time
// information, a 1 kHz tone in; and what the tempo-synchronised modulators
// make of it, measured on the sound out, the latency allowed for. "Eighth
// Gate" (a square LFO in eighth notes on the output volume) opens on the
// song's eighth notes, and so does the same gate made by a step modulator in
// sixteenths; "Tempo Wobble" (a sine LFO in quarter notes on the low-pass)
// dips three quarters into every beat.
#if !defined(_WIN32) && defined(MIRANDEL_FACTORY_BANK_DIR)

#include "effect/StepSeq.h"
#include "effect/VekGlo.h"
#include "effect/VekInst.h"
#include "framework/Tempo.h"
#include "tests/effect/FactoryBank.h"
#include "tests/support/HostAnswers.h"
#include "tests/support/Signal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace song_host {

// The host's transport, which the song moves from block to block: one for
// each thread that plays, so that instances played on threads of their own
// each hear their own song.
inline thread_local VstTimeInfo hostTime {};

inline VstIntPtr VSTCALLBACK songHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    return answerHostQuery(opcode, ptr, &hostTime);
}

constexpr float Rate = 48000.0f;
constexpr int Period = 48; // of the 1 kHz tone: a window of it reads a steady level
constexpr size_t Latency = 2400; // 50 ms

// Where a frame of the input lies in the song: its position in quarter
// notes and the tempo of its block; no position while the transport stood.
struct SongAt {
    double ppq = std::numeric_limits<double>::quiet_NaN();
    double tempo = 0.0;
    bool playing() const { return !std::isnan(ppq); }
};

// The effect with a factory program, played by a host whose song position
// moves with its tempo from block to block (the tempo constant through each
// block, as hosts report it). Every output frame is kept, and every input
// frame's place in the song. The host announces its block size, or a smaller
// one than it then sends.
struct SongHost : VekEffect {
    int block;
    bool loaded = false;
    double ppq = 0.0; // where the song is at the next block
    double tempo = 120.0; // as the host tells it
    // How fast the song position moves against the tempo told: a host that
    // follows an outside clock, or plays at another speed.
    double speed = 1.0;
    bool playing = true;
    bool changed = true; // the next block tells of a transport change
    audio::Channel out;
    std::vector<SongAt> song;
    // Input frame n (none: a 1 kHz tone at -6 dBFS).
    std::function<float(size_t)> input;

    SongHost(const std::string& program, int block_, int announced, double startPpq)
        : VekEffect(songHost, Rate, announced)
        , block(block_)
        , ppq(startPpq)
    {
        publish();
        call(effMainsChanged, 0, 1);
        loaded = loadFactoryProgram(*this, program);
    }
    ~SongHost()
    {
        hostTime = {};
    }
    SongHost(const SongHost&) = delete;
    SongHost& operator=(const SongHost&) = delete;

    // What the next block's queries (and a switch-on's) are told: the song
    // as it is, its position as the host tells it.
    void publish(double toldPpq)
    {
        hostTime = {};
        hostTime.sampleRate = Rate;
        hostTime.tempo = tempo;
        hostTime.ppqPos = toldPpq;
        hostTime.timeSigNumerator = 4;
        hostTime.timeSigDenominator = 4;
        hostTime.flags = kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid
            | (playing ? kVstTransportPlaying : 0) | (changed ? kVstTransportChanged : 0);
    }
    void publish() { publish(ppq); }

    // One block of n frames of the tone, under the time last published.
    void render(int n)
    {
        std::vector<float> in(n), outL(n), outR(n);
        for (int i = 0; i < n; ++i)
            in[i] = input ? input(out.size() + i)
                          : static_cast<float>(0.5
                              * std::sin(2.0 * std::numbers::pi * static_cast<double>((out.size() + i) % Period)
                                  / Period));
        float* ins[2] = { in.data(), in.data() };
        float* outs[2] = { outL.data(), outR.data() };
        e->processReplacing(e, ins, outs, n);
        const double perFrame = tempo * speed / 60.0 / Rate;
        for (int i = 0; i < n; ++i) {
            out.push_back(outL[i]);
            song.push_back(playing ? SongAt { ppq + perFrame * i, tempo * speed } : SongAt {});
        }
        if (playing)
            ppq += perFrame * n;
    }

    // `seconds` of the tone; `tempoAt` gives each block's tempo from the
    // seconds since this call began.
    void play(double seconds, const std::function<double(double)>& tempoAt = nullptr)
    {
        const auto frames = static_cast<size_t>(seconds * Rate);
        for (size_t done = 0; done < frames;) {
            const int n = static_cast<int>(std::min<size_t>(block, frames - done));
            if (tempoAt)
                tempo = tempoAt(static_cast<double>(done) / Rate);
            publish();
            changed = false;
            render(n);
            done += static_cast<size_t>(n);
        }
    }
    // The transport stops, or starts from a song position.
    void stop()
    {
        playing = false;
        changed = true;
    }
    void start(double at)
    {
        playing = true;
        changed = true;
        ppq = at;
    }
    void switchOffAndOn()
    {
        call(effMainsChanged, 0, 0);
        call(effMainsChanged, 0, 1);
    }

    // Where in the song the input of output frame n was.
    SongAt heard(size_t n) const
    {
        return n >= Latency && n - Latency < song.size() ? song[n - Latency] : SongAt {};
    }
};

// The level of every frame: the RMS over the period of the tone around it
// (0 at the ends).
inline std::vector<double> levels(const audio::Channel& x)
{
    std::vector<double> sum(x.size() + 1, 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        sum[n + 1] = sum[n] + static_cast<double>(x[n]) * x[n];
    std::vector<double> level(x.size(), 0.0);
    for (size_t n = Period / 2; n + Period / 2 <= x.size(); ++n)
        level[n] = std::sqrt((sum[n + Period / 2] - sum[n - Period / 2]) / Period);
    return level;
}

// The first frame whose level tells of what came after output frame
// `from`'s input: its input came after it, and so did the input of its
// whole window.
inline size_t firstHeard(size_t from)
{
    return from + Latency + Period;
}

// A mark the measures find in the sound: the output frame, where in the
// song its input was, and the stretch of output it was read from.
struct Mark {
    size_t frame = 0;
    SongAt at;
    size_t from = 0, to = 0;
};

// Where the gate opens after output frame `from`: the level rises through
// half of its open level.
inline std::vector<Mark> openings(const SongHost& h, size_t from)
{
    const std::vector<double> level = levels(h.out);
    const size_t first = firstHeard(from);
    double open = 0.0;
    for (size_t n = first; n < level.size(); ++n)
        open = std::max(open, level[n]);
    std::vector<Mark> at;
    for (size_t n = first + 1; n < level.size(); ++n)
        if (level[n - 1] < 0.5 * open && level[n] >= 0.5 * open)
            at.push_back({ n, h.heard(n), n - Period, n + Period / 2 });
    return at;
}

// Where the level dips after output frame `from`: halfway in the song
// between where it falls through the middle of its range in dB and where it
// rises through it again, 20 ms later at least (a level that only wavers
// about the middle makes no dip).
inline std::vector<Mark> dips(const SongHost& h, size_t from)
{
    const std::vector<double> level = levels(h.out);
    const size_t first = firstHeard(from), end = level.size() - Period / 2;
    std::vector<double> dB(level.size(), 0.0);
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (size_t n = first; n < end; ++n) {
        dB[n] = audio::db(level[n]);
        lo = std::min(lo, dB[n]);
        hi = std::max(hi, dB[n]);
    }
    const double middle = 0.5 * (lo + hi);
    std::vector<Mark> at;
    size_t fell = 0;
    for (size_t n = first + 1; n < end; ++n) {
        if (dB[n - 1] >= middle && dB[n] < middle) {
            fell = n;
        } else if (fell != 0 && dB[n - 1] < middle && dB[n] >= middle) {
            if (n - fell < static_cast<size_t>(Rate * 0.02)) {
                fell = 0;
                continue;
            }
            const SongAt a = h.heard(fell), b = h.heard(n);
            at.push_back({ (fell + n) / 2, { 0.5 * (a.ppq + b.ppq), 0.5 * (a.tempo + b.tempo) },
                fell - Period, n + Period / 2 });
            fell = 0;
        }
    }
    return at;
}

// How far a mark stands off the grid of `every` quarter notes (from
// `offset`), in milliseconds, negative for early.
inline double msOffGrid(const SongAt& m, double every, double offset)
{
    const double q = (m.ppq - offset) / every;
    return (q - std::round(q)) * every * 60000.0 / m.tempo;
}

// What the measures found: how many marks fell while the song played, and
// the one farthest off the grid, in milliseconds, negative for early.
struct OffGrid {
    int marks = 0;
    double worstMs = 0.0;
};

inline OffGrid offGrid(const std::vector<Mark>& marks, double every, double offset)
{
    OffGrid g;
    for (const Mark& m : marks) {
        if (!m.at.playing())
            continue;
        ++g.marks;
        const double ms = msOffGrid(m.at, every, offset);
        if (std::fabs(ms) > std::fabs(g.worstMs))
            g.worstMs = ms;
    }
    return g;
}

// How many milliseconds (1 ms windows) of `x` stand more than 6 dB from the
// same window of `y`, 1 ms either way allowed, after output frame `from`;
// levels below -50 dBFS (40 dB under the tone) count as -50 dBFS.
inline int wrongMs(const audio::Channel& x, const audio::Channel& y, size_t from)
{
    constexpr int Window = 48;
    const auto rms = [](const audio::Channel& a, size_t at) {
        double s = 0.0;
        for (int i = 0; i < Window; ++i)
            s += static_cast<double>(a[at + i]) * a[at + i];
        return audio::db(std::max(std::sqrt(s / Window), 0.00316));
    };
    int wrong = 0;
    const size_t end = std::min(x.size(), y.size()) - 2 * Window;
    for (size_t at = std::max<size_t>(from, Window); at < end; at += Window) {
        const double level = rms(x, at);
        bool near = false;
        for (int shift : { -Window, 0, Window })
            near = near || std::fabs(level - rms(y, at + shift)) <= 6.0;
        wrong += near ? 0 : 1;
    }
    return wrong;
}

// The sharpest turn of the signal after output frame `from`: the largest
// second difference, which a click raises far above a tone's.
inline double sharpest(const audio::Channel& x, size_t from)
{
    double most = 0.0;
    for (size_t n = std::max<size_t>(from, 2); n < x.size(); ++n)
        most = std::max(most, std::fabs(static_cast<double>(x[n]) - 2.0 * x[n - 1] + x[n - 2]));
    return most;
}

// "Eighth Gate" with its gate made by "Step Mod 1" in sixteenths, open on
// every other step: it opens on the song's eighth notes too, on the step
// the song is at.
inline void gateFromTheStepModulator(Vek_c& vek)
{
    StepSeq_c& steps = *vek.getVekInstrument(0)->getSeq(1);
    steps.setParaVal(0, StepSeq_c::Resolution, 13); // a sixteenth
    std::string text(StepSeq_c::TextLength, '\0');
    text[0] = 1;
    text[1] = 17;
    for (int i = 0; i < StepSeq_c::MaxSteps; ++i) {
        text[2 + 2 * i] = 61;
        text[3 + 2 * i] = static_cast<char>((i % 2 == 0 ? 127 : 1) + 1); // full swing up, down
    }
    steps.setParaCharPtr(0, StepSeq_c::StepData, text.c_str());
    vek.getGlo().setParaVal(0, VekGlo_c::ModSource, VekGlo_c::StepMod1);
}

// What a case measures: a factory program (changed or not), the marks found
// in its sound and the grid of the song they stand on.
struct Measure {
    const char* name;
    const char* program;
    void (*change)(Vek_c&); // none: as the factory made it
    std::vector<Mark> (*marks)(const SongHost&, size_t from);
    double every, offset; // the grid, in quarter notes
    int least; // marks found at least
};

// "Eighth Gate" opens on the song's eighth notes, and so does its gate made
// by the step modulator; "Tempo Wobble"'s sine has its trough three
// quarters into its cycle, where the low-pass closes furthest, on every
// beat.
inline const Measure Measures[] = {
    { "EighthGate", "Eighth Gate", nullptr, openings, 0.5, 0.0, 3 },
    { "StepGate", "Eighth Gate", gateFromTheStepModulator, openings, 0.5, 0.0, 3 },
    { "TempoWobble", "Tempo Wobble", nullptr, dips, 1.0, 0.75, 1 },
};

} // namespace song_host

#endif
