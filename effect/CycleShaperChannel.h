#pragma once

#include "effect/CycleHost.h"
#include "effect/CycleInfo.h"
#include "effect/Glide.h"
#include "effect/PlayInfo.h"
#include "foundation/BlockSize.h"
#include "framework/ModGrid.h"

#include <cmath>

#include <cstdint>
#include <span>

class CycleHost_i;
class CycleWaves_i;

// The settings a cycle shaper channel plays with: the module works them out
// where parameters change and writes them into both channels between
// sub-blocks, as one set.
struct CycleSettings_t {
    enum PlayMode_t { Locked = 0, Filled = 1, Blended = 2 };
    double compressAmount = 0.0;
    double pitchRatio = 1.0;
    float waveReplaceAmount = 0.0f;
    float fixAmount = 0.0f;
    float fixPeriod = 0.0f;
    float eqLowPeriod = 0.0f;
    float eqLowGain = 1.0f;
    float eqHighPeriod = 0.0f;
    float eqHighGain = 1.0f;
    bool bandPass = true;
    float shortestLength = 0.0f;
    float longestLength = 0.0f;
    float trackAmount = 0.0f;
    float speedUpFactor = 1.0f;
    float speedDownFactor = 1.0f;
    int32_t playMode = Blended;
    float repeatAmount = 0.0f;
};

// One channel of the cycle shaper. Analysis: every input sample goes into a
// ring, and the signal is cut into cycles at its zero crossings as the
// samples arrive; each frame of the ring remembers the cycle it belongs to.
// Playback: 40 voices replay those cycles 0.05 s behind the input, pitched,
// compressed, equalised by cycle length and filtered by cycle length.
//
// The settings (CycleSettings_t) are written by the module between
// sub-blocks; everything else belongs to the audio thread.
class CycleShaperChannel_c : public CycleSettings_t {
public:
    static constexpr int Voices = 40;
    static constexpr int LockedVoiceLimit = 32;
    static constexpr float QuietLevel = 1e-5f;
    // Modulation inputs, counted from the modulation base.
    enum ModIn_t {
        ModVolume = 0,
        ModCompress,
        ModPitch,
        ModRepeat,
        ModReplace,
        ModEqLowGain,
        ModEqLowFreq,
        ModEqHighGain,
        ModEqHighFreq,
        ModHighCut,
        ModLowCut,
        ModFix,
        ModNote,
        ModTrack,
        ModSpeedUp,
        ModSpeedDown,
        // The steps the modulation voice's glides moved (GlideSteps).
        ModGlided
    };

    CycleShaperChannel_c();
    ~CycleShaperChannel_c();
    CycleShaperChannel_c(const CycleShaperChannel_c&) = delete;
    CycleShaperChannel_c& operator=(const CycleShaperChannel_c&) = delete;

    // ---- set-up (not on the audio thread) ----
    // Binds the channel; new voices whose oscillators read from waves.
    // Either pointer may be null.
    void create(int32_t channel, CycleWaves_i* waves, CycleHost_i* host, int32_t modBase);
    // Rates that are not a number, below 2 Hz or above 1 MHz are ignored.
    void setSampleRate(float rate);
    void allocateBuffer(float rate);
    // Forgets the audio: samples 0, no frame in any cycle, frame 0.
    void initBuffer();
    // The rings, the cycles found and the voices playing: nothing of what
    // came before is heard again.
    void clearAll();

    // ---- analysis (audio thread) ----
    void analyze(const float* samples, int32_t n);
    int32_t detectCycle(int32_t frame, float sample);
    bool continueCycleDetect(int32_t frame, float sample);
    bool checkFiltered(int32_t number);
    int32_t getCycleIdxAt_Filtered(int32_t frame);
    int32_t louderCycleAvailable(int32_t frame);
    void trackFreq(int32_t blockFrame, int32_t period);
    void getModInfo(int32_t n, float pitch[], float volume[]);
    // Sound after silence: the settings' glides start where they settle.
    void settle();
    // A program change: the input from the next frame analysed on is the
    // new program's, while playback plays the one before's for a latency.
    void inputChanged() { changedAt = writeCounter; }

    // ---- playback (audio thread) ----
    // A setting taken now moves to its new value over glideFrames frames
    // (VariatorBase_c::glideFrames).
    void render(float out[], int32_t n, int32_t glideFrames = Glide_c::Frames);
    // Where the rate is too low for the shaping: adds the input of n frames
    // into out one delay later, as neutral playback would, and finds no
    // cycles.
    void passThrough(const float* samples, float out[], int32_t n);
    // Locked playback: the clock starts a voice where a new input cycle
    // begins, frame by frame, and the voices sound up to each such frame
    // before it (renderStretch).
    void updateClock(float out[], int32_t n);
    PlayInfo_c* prepareCP(int32_t number, int32_t f, double phase, bool track);
    void startCyclePlayback(int32_t number, int32_t f, double phase, bool blend);
    PlayInfo_c* startBlendedCP(PlayInfo_c* voice, double phase);
    void RepeatStarter(int32_t number, int32_t f, double phase);
    void RepeatHandlerClock(int32_t f, int32_t number);
    void RepeatHandler(int32_t f, double phase);
    void WaveEndHandler(int32_t f, double overshoot);
    // Renders the pending voices over the stretch `out` (n frames) begins;
    // false when none rendered.
    bool renderCore(float out[], int32_t n);
    void renderMore(float out[], int32_t n);
    // Renders a voice over frames s..n of the stretch `out` begins, up to
    // the frame it ends on; the frame after its last, or n.
    int32_t renderVoice(PlayInfo_c* voice, float out[], int32_t s, int32_t n);
    // The replacing oscillator at `share` of the voice's gain, the same way.
    void renderWaveReplace(PlayInfo_c* voice, float out[], int32_t s, int32_t n, float share);

    // ---- queries ----
    // The record of cycle number, or null when it is not (or no longer) kept.
    // This and the two below run many times a frame: kept inline.
    CycleInfo_c* getCycle(int32_t number)
    {
        if (records == nullptr || number < 0)
            return nullptr;
        CycleInfo_c* r = &records[number % recordCount];
        return r->number == number ? r : nullptr;
    }
    // The complete cycle that frame belongs to, or -1.
    int32_t getCompleteCycleAt(int32_t frame)
    {
        if (frame < 0 || indexRing == nullptr)
            return -1;
        int32_t n = indexRing[frame & ringMask];
        CycleInfo_c* c = getCycle(n);
        return c != nullptr && isCompleteNow(c) ? n : -1;
    }
    // Whether a cycle counts as complete for playback now. The analysis of
    // a sub-block runs ahead of its playback by as many frames as the
    // sub-block has left; a cycle that closed in those frames must not count
    // before its frame, or the sound would depend on where blocks end.
    bool isCompleteNow(const CycleInfo_c* c) const { return c->isComplete() && c->endFrame < knownBefore; }
    int32_t getCycleAt(int32_t frame) const
    {
        return indexRing != nullptr ? indexRing[frame & ringMask] : -1;
    }
    float getSampleAt(int32_t frame) const;
    // Modulation input k at frame f of the current sub-block; called for
    // nearly every frame, so kept inline.
    float getModInput(int k, int32_t f)
    {
        if (host == nullptr || f < 0 || f >= MaxBlockSize)
            return 0.0f;
        const float* values = modInput(k);
        return inputAt(values, modStep(f));
    }
    // An input's value at a step: 1 without values, 0 for one that is not
    // finite.
    static float inputAt(const float* values, int step)
    {
        if (values == nullptr)
            return 1.0f;
        const float v = values[step];
        return std::isfinite(v) ? v : 0.0f;
    }
    int32_t getDelayedPos(int32_t f) const { return writeCounter - delay + f; }
    bool isReady() const { return sampleRing != nullptr && indexRing != nullptr && ringLength > 0; }
    int32_t getWriteCounter() const { return writeCounter; }
    int32_t getCycleCount() const { return cycleCount; }
    int32_t getRecordCount() const { return recordCount; }
    int32_t getRingLength() const { return ringLength; }
    std::span<float> getSampleRing()
    {
        return sampleRing != nullptr ? std::span<float>(sampleRing, static_cast<size_t>(ringLength))
                                     : std::span<float>();
    }
    int32_t getDelay() const { return delay; }
    float getTrackedPeriod() const { return trackedPeriod; }
    int32_t getActiveVoices() const { return activeVoices; }
    PlayInfo_c* getVoice(int i) { return voices != nullptr && i >= 0 && i < Voices ? &voices[i] : nullptr; }
    // Moves every absolute frame and cycle number back by whole rings and
    // whole record rings once a counter reaches limit, long before the
    // 32-bit counters would overflow; nothing audible changes.
    void rebase(int32_t limit = 1 << 30);

    // The 2^x cubic: its square approximates 4^x. The equaliser's gains
    // use a fit of their own (eqGain in CycleShaper.cpp); see there why.
    static double pow2Cubic(double x)
    {
        return 1.0 + 0.695216642225128 * x + 0.248077464125469 * x * x + 0.0536295615258439 * x * x * x;
    }

    int32_t activeVoices = 0;
    float effectiveRepeat = 0.0f;

private:
    void clearCycles();
    static constexpr int ModInputs = ModGlided + 1;
    // The host's delayed values of input k. The instrument moves them on
    // between blocks only, so they are asked for once per call of analyze,
    // render or getModInfo, all together at the first use of one.
    const float* modInput(int k)
    {
        if (!modInputsAsked)
            askModInputs();
        if (k < 0 || k >= ModInputs)
            return host->getModSamplesDelayed(modBase + k);
        return modInputs[k];
    }
    // The index of the value frame f of the sub-block reads, once the
    // inputs were asked for: the steps keep the modulation's grid.
    int modStep(int32_t f) const { return (modPhase + f) / ModGrid::Frames; }
    void askModInputs();
    // Asks the host for the inputs again at their next use, and forgets
    // what was worked out from them.
    void forgetModInputs()
    {
        modInputsAsked = false;
        startModsKnown = 0;
        stepGainsKnown = false;
        cutBoundsStep = -1;
    }
    // What a voice start reads of the modulation inputs, as prepareCP and
    // trackFreq use it. The inputs hold one value per 8 frames, and voices
    // start many times in 8 frames: each step's set is taken once, and
    // worked out again only when the inputs it reads moved.
    struct StartMods_t {
        double pitchFactor; // 2^(2 pitch)
        double track;
        double fix;
        double noteFactor; // 2^(-4 note)
        double eqHighScale; // of the high shelf's period
        double eqHighGain;
        double eqLowScale; // of the low shelf's period
        double eqLowGain;
        double speedDown; // the period followers' cubics
        double speedUp;
    };
    const StartMods_t& startModsAt(int32_t f);
    // trackFreq with the step's inputs at hand.
    void trackPeriod(const StartMods_t& mod, int32_t period);
    static void workOutStartMods(StartMods_t& m, const float in[]);
    // The cut filters' bounds for the inputs at frame f of the sub-block and
    // the current lengths: worked out again only when one of the four moved.
    void refreshCutBounds(int32_t f = 0)
    {
        // The inputs hold through a step, and the lengths through the
        // sub-block: the bounds made for this step stand. Asked often, so
        // kept inline.
        if (cutBoundsValid && modInputsAsked && host != nullptr && f >= 0 && f < MaxBlockSize
            && modStep(f) == cutBoundsStep)
            return;
        makeCutBounds(f);
    }
    void makeCutBounds(int32_t f);
    // The same asked from outside playback, where the inputs and lengths
    // may have moved since they were read.
    void refreshCutBoundsAfresh()
    {
        cutBoundsStep = -1;
        refreshCutBounds();
    }
    // Playback decides something at frame f of the sub-block: the cut
    // filters' bounds and the cycles known complete are those of that frame.
    void decideAt(int32_t f)
    {
        knownBefore = writeCounter + f;
        refreshCutBounds(f);
    }
    // Renders the started voices over frames from..to of the sub-block.
    void renderStretch(float out[], int32_t from, int32_t to);
    // Whether a cycle passes the cut filters as last refreshed.
    bool passesCut(const CycleInfo_c* c) const;
    int32_t cycleAtFiltered(int32_t frame);
    int32_t louderCycleAt(int32_t frame);
    // The newest cycle known complete that began at or after frame `from`:
    // the one at the last frame known, or the one before it; -1 when
    // neither is.
    int32_t newestCycleSince(int32_t from);
    // detectCycle and continueCycleDetect once the rings and records are
    // known to be there.
    int32_t detect(int32_t frame, float sample);
    bool continueDetect(int32_t frame, float sample);
    bool isQuiet(float x) const;
    static double compressorGain(const CycleInfo_c* cycle, double c3);
    // The compression's amount cubed and the volume input at each step of
    // the sub-block, which every voice takes alike, and whether they hold
    // one value throughout (a voice's gain then stays as it starts). A step
    // that a glide moves (the compression's here, the output volume's in the
    // modulation voice) goes on a line from the step before's.
    void workOutStepGains();
    // A voice's gain at step `step` of the sub-block: its share, compressed
    // and at the volume input of that step.
    float voiceGainAt(const PlayInfo_c* voice, double share, int step)
    {
        return (float)(share * compressorGain(voice->cycle, stepCube[step]) * stepVolume[step]);
    }
    // A voice's gain over a step, from frame `inStep` of it on: where it is
    // there, and how much it moves per frame (0 but on a line).
    struct StepGain_t {
        float at, perFrame;
    };
    StepGain_t voiceGainOver(const PlayInfo_c* voice, double share, int step, int inStep)
    {
        const float to = voiceGainAt(voice, share, step);
        if ((lineSteps & (1u << step)) == 0)
            return { to, 0.0f };
        const float from
            = (float)(share * compressorGain(voice->cycle, stepCubeFrom[step]) * stepVolumeFrom[step]);
        const float perFrame = (to - from) * (1.0f / ModGrid::Frames);
        return { from + perFrame * (float)(inStep + 1), perFrame };
    }
    // renderVoice, with the gain on the steps' lines or held through them,
    // reading between frames a span apart or between neighbours.
    template <bool Lines, bool Spanned>
    int32_t renderVoiceOn(PlayInfo_c* voice, float out[], int32_t s, int32_t n);
    // The compression's amount, on its glide, at frame f of the sub-block.
    double compressAt(int32_t f) const;
    void clearRepeat();
    // The first frame after the delayed position of f, at most limit frames
    // ahead, that begins a different complete cycle passing the cut filters:
    // its distance (or -1) and the cycle.
    int32_t findNextCycle(int32_t f, int32_t limit, int32_t* number);

    int32_t channelIndex = 0;
    int32_t modBase = 7;
    int32_t delay;
    float* sampleRing = nullptr;
    int32_t* indexRing = nullptr;
    int32_t ringLength = 0;
    int32_t ringMask = 0;
    int32_t writeCounter = 0;
    float sampleRate = 44100.0f;
    float sampleRateRec;
    // The frames a voice interpolates across, and its reciprocal.
    int32_t readSpan = 1;
    double readSpanRec = 1.0;
    CycleHost_i* host = nullptr;
    // The EQ gains a voice starts with and the compression, on their way to
    // the settings' (audio thread).
    Glide_c eqLowGlide;
    Glide_c eqHighGlide;
    Glide_c compressGlide;
    const float* modInputs[ModInputs] = {};
    bool modInputsAsked = false;
    // How many frames into the step of value 0 the sub-block starts.
    int modPhase = 0;
    static constexpr int ModSteps = ModGrid::mostCount(MaxBlockSize);
    StartMods_t startMods[ModSteps] {};
    double stepCube[ModSteps] = {};
    float stepVolume[ModSteps] = {};
    bool stepGainsKnown = false;
    bool stepGainsUniform = false;
    // Where the steps on a line start from, and a bit for each such step.
    double stepCubeFrom[ModSteps] = {};
    float stepVolumeFrom[ModSteps] = {};
    uint32_t lineSteps = 0;
    // The last step of the sub-block before, which the next goes on with or
    // starts its line from: its gains, where its line started, whether it
    // was on one, and the compression's glide at its first frame.
    struct StepCarry_t {
        double cube = 0.0, cubeFrom = 0.0;
        float volume = 1.0f, volumeFrom = 1.0f;
        bool line = false;
        double amount = 0.0;
    };
    StepCarry_t carry;
    bool carryKnown = false;
    // The step the cut bounds were last made for in this sub-block.
    int cutBoundsStep = -1;
    // Without a host, or outside the sub-block, every input reads 0.
    StartMods_t unmodulated {};
    // The set worked out last, and the inputs it came from.
    StartMods_t lastStartMods {};
    float lastStartInputs[ModInputs] = {};
    bool lastStartModsValid = false;
    // A bit for each step whose set is worked out.
    uint32_t startModsKnown = 0;
    static_assert(ModSteps <= 32);
    // checkFiltered's cycle length bounds, and the bits of what they came
    // from: the low and high cut inputs and the longest and shortest lengths.
    struct CutBoundsKey {
        uint64_t low, high;
        uint32_t longest, shortest;
        bool operator==(const CutBoundsKey&) const = default;
    };
    CutBoundsKey cutBoundsKey {};
    bool cutBoundsValid = false;
    int32_t cutLongest = 0;
    int32_t cutShortest = 0;
    CycleWaves_i* waves = nullptr;
    int32_t silenceHold = 0;
    int32_t renderedUpTo = 0;
    bool quietSeen = false;
    double halfSign = 0.0;
    float halfPeak = 0.0f;
    CycleInfo_c* records = nullptr;
    int32_t recordCount = 0;
    int32_t cycleCount = 0;
    int32_t lastClockedCycle = -1;
    // The first frame of a changed program's input, until the delayed
    // position reaches it; -1 without a change under way.
    int32_t changedAt = -1;
    PlayInfo_c* voices = nullptr;
    // Where the stretch being rendered starts in the sub-block, and the
    // sub-block's length. A voice's start frame counts from the sub-block's
    // first frame until it first renders.
    int32_t stretchStart = 0;
    int32_t subBlockLength = 0;
    // Cycles that ended before this input frame count as complete; outside
    // playback's decisions, all of them.
    int32_t knownBefore = INT32_MAX;
    // A bit for each voice the sub-block has still to render.
    uint64_t renderPending = 0;
    static_assert(Voices <= 64);
    float trackedPeriod = -1.0f;
    int32_t repeatCycle = -1;
    double repeatCounter = 0.0;
    int32_t repeatStartFrame = -1;
    bool waveEndPending = false;
    bool noBlend = false;
    double pendingOvershoot = 0.0;
};
