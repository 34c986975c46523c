#pragma once

#include "effect/CycleShaperChannel.h"
#include "effect/VariatorInst.h"
#include "framework/Handoff.h"

#include <atomic>

class CycleHost_i;
class WaveROM3C2_c;

// The chain's cycle shaper: two channels (left, right) cut their input into
// single waveform cycles and replay them 0.05 s later, pitched, compressed,
// repeated, replaced by a wavetable cycle, equalised and filtered by cycle
// length. Seven settings are scaled by the effect's amount on every
// sub-block, so that at amount 0 every cycle plays unchanged.
//
// Below the rate the shaping needs, the stage passes its input through
// unchanged, as late as the shaping would play it, so that the rest of the
// chain keeps working and in time.
//
// Threads: cachePara and setFxAmount run where parameters change and
// publish the channels' working values as one set (Handoff), the amount
// applied; render takes it at the start of each sub-block and writes the
// channels' working values there, those of a new amount one latency later.
// The rings are replaced by a new sample rate only behind a closed render
// gate.
class CycleShaper_c : public VariatorInst_c {
public:
    static constexpr int Columns = 20;
    enum Column_t {
        Version = 0,
        Repeat = 1,
        Compress = 2,
        Pitch = 3,
        WaveReplace = 4,
        Fix = 5,
        FixNote = 6,
        Track = 7,
        SpeedUp = 8,
        EqLowFreq = 9,
        EqLowGain = 10,
        EqHighFreq = 11,
        EqHighGain = 12,
        Polyphony = 13,
        PlayMode = 14,
        DryWet = 15,
        LowCut = 16,
        HighCut = 17,
        WetCtrl = 18,
        SpeedDown = 19,
    };
    // Rates at or below this are ignored; shaping needs more than ReadyRate.
    // In between the stage passes its input through, one latency later.
    static constexpr float MinRate = 1000.0f;
    static constexpr float ReadyRate = 22000.0f;
    // The channels' modulation inputs start at this destination.
    static constexpr int ModBase = 7;

    CycleShaper_c() = default;
    ~CycleShaper_c() override = default;

    using VariatorInst_c::create;
    using VariatorInst_c::getParaSetPtr;
    using VariatorInst_c::prepProc;
    using VariatorInst_c::render;

    // Binds the effect object, the wave part of the replacement oscillators
    // and the first modulation destination; nothing without an effect object.
    void create(CycleHost_i* plugin, WaveROM3C2_c* waves, int32_t base);

    int getChunkId() override;
    void getParaSetPtr(ParaSet_c** slot, int sets) override;
    void cachePara(CacheReason_t reason, int set, int column) override;
    void setSampleRate(float rate) override;
    void checkSetFlagReady() override;
    void prepProc(int idx, Note_c n, bool first) override;
    void resume() override;
    // Switched off, the rings and voices start again from silence at
    // render's next sub-block: switched on again, nothing from before plays.
    void initBuffer() override;
    // A loaded program plays out the cycles it has, as the splitter's lines
    // do theirs, and under the settings that took them in: its own settings
    // wait a latency, as its modulated ones and the output filter's do.
    // Played at once, the new pitch or fixed note would sound through the
    // program before's output filter, which may cut it away.
    void handlePrgChanged() override { request(HoldSettings); }
    void setInactive() override;
    void render(int n) override;
    // Sound after silence: the settings' glides start where they settle.
    void startRender() override;
    float getFadeTime() override { return 1.0f; }

    // Adds both channels' pitch-follow and volume-follow values of n frames.
    void getModInfo(int32_t n, float pitch[], float volume[]);

    // The effect's amount, 0..1, taken at the next sub-block.
    void setFxAmount(float a);
    float getFxAmount() const { return fxAmount.load(std::memory_order_relaxed); }

    CycleShaperChannel_c& getChannel(int i) { return i == 0 ? left : right; }
    // The left channel's ring of samples, then the right's.
    std::span<float> getLine(int i) override;
    WaveROM3C2_c* getWaves() const { return waves; }

protected:
    // A switch-on: the rings, the cycles and the voices start from silence,
    // and the settings are taken as they come.
    void restart() override;

private:
    enum Request_t : unsigned { ClearChannels = ClearRequest, HoldSettings = 2 };
    // Works the targets out of the parameters and the amount, and publishes
    // them; nothing until the module is ready.
    void publishTargets();
    // Takes the last targets published for the next n frames: into both
    // channels' settings, at once or, for a new amount, one latency later.
    void takeTargets(int n);
    // Both channels play with these settings from now on.
    void applySettings(const CycleSettings_t& s);

    // What a publish hands over: the channels' settings, the amount they
    // were worked out with, and the publish's number.
    struct Published_t {
        CycleSettings_t settings;
        float amount = -1.0f;
        uint32_t serial = 0;
    };
    // The amount reaches the splitter's and the output filter's values
    // through the modulation, whose sound follows one latency later; so do
    // the channels' settings of a new amount, or, heard at once, the
    // shaping would meet the filter of the amount before for a latency. A
    // host's ramp of the amount waits so, one set per sub-block at most.
    struct Waiting_t {
        CycleSettings_t settings;
        uint32_t due; // the frame count at which it plays
    };
    static constexpr int WaitingSets = 64;

    std::atomic<float> fxAmount { 0.0f };
    std::atomic<uint32_t> publishSerial { 0 };
    Handoff<Published_t> targets;
    Published_t taken;
    // The sets on their way, oldest first (audio thread): a ring, and a
    // count of the frames rendered since the shaper was made.
    Waiting_t waiting[WaitingSets];
    int waitingFirst = 0;
    int waitingCount = 0;
    uint32_t frameCount = 0;
    uint32_t takenSerial = 0;
    // The amount of the newest set taken; the next set is played at once,
    // whatever its amount (audio thread).
    float newestAmount = -1.0f;
    bool takeAtOnce = true;

    CycleShaperChannel_c left;
    CycleShaperChannel_c right;
    WaveROM3C2_c* waves = nullptr;
    // Render may use the rings: set and cleared with `ready`.
    std::atomic<bool> renderReady { false };
    // Frames left that the settings taken stay after a program change, and
    // whether the shaper played since it started from silence (audio
    // thread).
    int holdLeft = 0;
    bool played = false;
    // The next sub-block starts the channels' glides where they settle
    // (audio thread).
    bool settle = true;
    // Render may pass the input through the rings: the rings are there,
    // but the rate is too low for the shaping.
    std::atomic<bool> passReady { false };
};
