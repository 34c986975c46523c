#pragma once

#include "effect/Glide.h"
#include "effect/StereoPair.h"
#include "effect/VariatorInst.h"
#include "foundation/BlockSize.h"
#include "framework/Handoff.h"

#include <atomic>

class EffectHost_i;

// The chain's first module: input gain and stereo width, then three paths.
// The chain path (the input low-passed at the modulated cutoff, scaled by
// the wet share) goes to the main output; the leak path (what the low-pass
// removed) and the dry path (the raw input scaled by the dry share) go
// through lines of the latency to the second output and to the host output.
//
// Threads: cachePara publishes gain, width, the cutoff scale and the
// values the modulation starts from as one set (Handoff), which the audio
// thread takes at the start of each sub-block (takeTargets); the lines are
// replaced only behind a closed render gate once render has left.
// initBuffer, safe from any thread, leaves the clearing of the lines to
// render's next sub-block; a switch-on's restart (the lines and the
// filter) is taken where no render runs (VariatorBase_c).
class SplitDelay_c final : public VariatorInst_c {
public:
    static constexpr int Columns = 7;
    enum Column_t {
        Version = 0,
        Cutoff = 1,
        Leak = 2,
        Bypass = 3,
        InputVol = 4,
        VUMeter = 5,
        StereoWidth = 6
    };
    static constexpr float MinRate = 1000.0f; // rates up to this one are not taken
    static constexpr int Lines = 6;
    // The low-pass runs as up to this many filters taking turns frame by
    // frame (see Targets_t::strands).
    static constexpr int MostStrands = 8;

    SplitDelay_c() = default;
    ~SplitDelay_c() override;

    using VariatorInst_c::create;
    using VariatorInst_c::getParaSetPtr;
    using VariatorInst_c::render;

    // Binds the effect object, the first modulation array and the meter.
    void create(EffectHost_i* plugin, int base);
    // The host output, into which the dry path adds.
    void setOutBuf3(InBuffer2_c* b) { outBuf3 = b; }
    // The modulation array of the output volume, which the leak path takes
    // as the chain does; none (-1) leaves the leak at its own level.
    void setVolumeArray(int array) { volumeArray = array; }
    // The array of the steps the modulation voice's glides moved
    // (GlideSteps); none (-1) plays every step at the module's own pace.
    void setGlideArray(int array) { glideArray = array; }

    int getChunkId() override;
    void getParaSetPtr(ParaSet_c** slot, int sets) override;
    void setSampleRate(float rate) override;
    // The lines start again from silence at render's next sub-block.
    void initBuffer() override;
    // A loaded program keeps the lines: they hold the latency of input the
    // chain's later modules hold too, and play it out under the program
    // that took it in. Cleared, the leak and the dry path would fall silent
    // for a latency while audio plays. The shares of the three paths move
    // to the new program's frame by frame for a while (ProgramGlideSeconds):
    // moved once per modulation step, as they follow the modulation, a
    // change of a share by much would step every 8 frames.
    void handlePrgChanged() override { request(ProgramGlide); }
    void cachePara(CacheReason_t reason, int set, int column) override;
    void checkSetFlagReady() override;
    void render(int n) override;
    float getFadeTime() override { return 0.055f; }
    // Sound after silence: the glides start where they would settle.
    void startRender() override;

    void allocateBuffer();
    void freeBuffer();

    // What one sub-block works with: the unmodulated values the modulation
    // voice starts from, and what render takes as they are.
    struct Targets_t {
        double cutoff = 0.0;
        double leak = 0.0;
        double dryShare = 0.0;
        float gain = 1.0f;
        float width = 1.0f;
        // What the rate makes of the low-pass. The cutoff coefficient moves
        // towards Ks x P(x)^4 / (1 - keep), keeping `keep` of its way per
        // step.
        float cutoffScale = 0.0f; // Ks
        float keep = 0.75f;
        // At the nearest whole multiple of the reference rate the low-pass
        // runs as that many filters taking turns frame by frame, each at the
        // reference rate's frame time; `strandRatio` is the reference rate
        // over each filter's own, 1 where they meet it.
        int strands = 1;
        double strandRatio = 1.0;
    };
    // The last set published, taken now or, while a publish is under way,
    // when last taken (audio thread).
    const Targets_t& takeTargets();

    // The unmodulated values last published (not on the audio thread).
    double getCutoff() const { return targets.read().cutoff; }
    double getLeak() const { return targets.read().leak; }
    double getDryShare() const { return targets.read().dryShare; }
    int getLineLength() const { return lineLength; }
    // The lines of the paths and the meter, Lines of them.
    std::span<float> getLine(int i) override;

protected:
    // A switch-on: the lines and the filter start from silence, and the
    // shares where they settle.
    void restart() override;

private:
    enum Request_t : unsigned { ClearLines = ClearRequest, ProgramGlide = 4 };
    static constexpr float ProgramGlideSeconds = 0.025f;
    // The time constant of that glide.
    static constexpr float ProgramGlideTimeConstant = 0.001f;
    void clearLines();
    void clearFilter();

    // What a sub-block works out frame by frame, stage by stage, before the
    // outputs and the lines take it.
    struct Frames_t {
        float in[2][MaxBlockSize]; // the input, a sample that is not a number as silence
        float x[2][MaxBlockSize]; // widened and amplified
        double low[2][MaxBlockSize]; // low-passed
        float wet[MaxBlockSize], leak[MaxBlockSize], dry[MaxBlockSize]; // the paths' shares
    };
    // The modulated values of a sub-block, one per step, and the steps the
    // voice's glides moved (null for none).
    struct Mods_t {
        const float *cutoff, *leak, *dry, *volume, *glided;
    };
    // The shares of the three paths over one step, and where a step on a
    // line starts from.
    struct Shares_t {
        float dry = 0.0f, leak = 0.0f;
    };

    // The entrance: the input made finite, widened and amplified.
    void entrance(const float* inL, const float* inR, int n, Frames_t& f);
    // Moves the low-pass coefficient and the shares to step j's values.
    void takeStep(const Mods_t& m, int j, const Targets_t& t);
    // The low-pass and the shares over frames from..to of the sub-block,
    // `phase` frames into the modulation's grid; `starts` where the stretch
    // starts a step.
    void chainStretch(int from, int to, int phase, bool starts, const Targets_t& t, Frames_t& f);
    // The largest level the meter lines hold over n frames from the line
    // position, read before the sub-block overwrites them.
    float meterPeak(int n) const;
    // Adds the chain path to the main output and the lines' to the second
    // output and the host output; writes the sub-block into the lines.
    void writePaths(float* mainL, float* mainR, float* leakL, float* leakR, float* dryL, float* dryR, int n,
        const Frames_t& f);

    InBuffer2_c* outBuf3 = nullptr;
    EffectHost_i* plugin = nullptr;
    Handoff<Targets_t> targets;
    Targets_t taken;
    // leak left, leak right, dry left, dry right, meter left, meter right
    float* lines[Lines] = {};
    int lineLength = -1;
    int linePos = -1;
    int modBase = -1;
    int volumeArray = -1;
    int glideArray = -1;
    // The low-pass's gliding step size (audio thread).
    float smoothCut = 1.0f;
    float smoothLeak = 0.0f;
    float smoothDry = 0.0f;
    // The step's shares, those it moves from on a line, and whether it is
    // on one (audio thread).
    Shares_t stepShares;
    Shares_t lineFrom;
    bool onLine = false;
    // The input gain and the width, on their way to the last ones published
    // (audio thread).
    Glide_c gain;
    Glide_c width;
    // The rate, for cachePara to publish what it makes of the low-pass.
    std::atomic<float> rateForCache { 0.0f };
    float blockPeak = 0.0f;
    // The next sub-block sets the glides to where they settle (audio thread).
    bool settle = true;
    // After a program change: frames left of the glide frame by frame, the
    // dry share and the leak's gain it has reached, and its pace per frame
    // (audio thread).
    int glideLeft = 0;
    float glidingDry = 0.0f;
    float glidingLeak = 0.0f;
    float glidePace = 1.0f;
    // The glide's length and pace at the rate, set where the rate is, for
    // render to take: render leaves the part's rate alone, which another
    // thread may write meanwhile.
    std::atomic<int> programGlideFrames { 0 };
    std::atomic<float> programGlidePace { 1.0f };
    // The low-pass's two states and its last difference, both channels side
    // by side (audio thread): its output, and the step by which the output
    // moves, which gathers the difference between the input and both; one
    // pair of states for each strand, and the strand of the next frame.
    StereoPair lowOut[MostStrands] {}, lowSlope[MostStrands] {}, lastDiff {};
    int strand = 0;
    std::atomic<bool> linesReady { false };
};
