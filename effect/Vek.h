#pragma once

#include "editor/WaveDisplayOwner.h"
#include "effect/CycleHost.h"
#include "effect/EffectHost.h"
#include "effect/StepSeqHost.h"
#include "effect/VekCommands.h"
#include "effect/VekEntries.h"
#include "effect/VekGlo.h"
#include "effect/VekHost.h"
#include "effect/VekInst.h"
#include "effect/VekTone.h"
#include "framework/InBuffer2.h"
#include "framework/Synth.h"

class WaveROM3C2_c;

// The effect's plug-in object: the framework's plug-in object with one
// stereo effect instrument (the five-module chain) and its one modulation
// voice. It owns the chain's five buffers, the global part and the
// wavetable part, serves the instrument, the voice, the modules and the
// sequencers through their host interfaces, reports the chain's 50 ms
// latency and resynchronises the sequencers and LFOs to the song. Its host
// parameter table (111 entries, 49 of them shown to the host) is what the
// host, the editor and MIDI learn address; the parameter coupling keeps the
// chorus's two voices, the cutter lamp, the effect amount and the LFOs'
// tempo sync in step with the parameters.
//
// Threads: as Synth; syncMod runs on the audio thread (command 92 and the
// transport start); postprocessParaChange on whichever thread wrote the
// parameter, under the instrument's parameter lock; open, makeSure and
// snapshot on the host's or the editor's thread.
class Vek_c : public Synth,
              public VekHost_i,
              public VekToneHost_i,
              public StepSeqHost_i,
              public WaveDisplayOwner_i {
public:
    // The unique id, as the framework keeps it and as the host sees it.
    static constexpr char UniqueIdText[] = "QmV0";
    static constexpr VstInt32 UniqueId = vstFourCC(UniqueIdText);
    static constexpr char Version[] = "1.0.3";
    static constexpr int Programs = 128;
    static constexpr int SyncCommand = 92;
    // The latency reported before any sample rate is known (50 ms at 44.1 kHz).
    static constexpr int DefaultLatency = 2205;
    // The LFOs follow the song only at rates above this one.
    static constexpr float LowestSyncRate = 10000.0f;
    // The modulation voice's arrays: one per destination, and its glides'.
    static constexpr int ModArrays = VekTone_c::Arrays;
    // Values of the wave display's table.
    static constexpr int WaveDisplayLength = 1024;

    explicit Vek_c(audioMasterCallback audioMaster);
    ~Vek_c() override;

    void open() override;
    void resume() override;
    VstPlugCategory getPlugCategory() override { return kPlugCategEffect; }
    bool shouldWeIgnore(int id, int order) override;
    int setChunkPreset(int instrument, void* data, int size, const Tool::Disk::Path_c& path) override;
    void handlePrgChanged(int instrument) override;
    void setSyncStepUp() override;
    // Next (2) and previous (3) wave of a wave control; the rest as Synth.
    bool processGUICmd(int command, int a, int b, void* p) override;
    void AllNotesOff(int /*instrument*/) override { }
    void initECS() override { }
    void hardNoteOff(int /*instrument*/) override { }
    void updateOutBuf() override;
    void prepareInput(float** inputs, int frames) override;
    void processRTCmd(HoldData_c cmd) override;
    void PlaybackStarted() override;
    void PlaybackFollowSong() override;
    // On the audio thread (a MIDI system reset) the internal note, ended
    // with every other, starts again as after a load.
    void MidiReset() override;
    void initProcess() override;
    // The chorus's voice A follows voice B, the cutter lamp, the effect
    // amount into the modules, the LFOs' tempo sync and restart, the wave
    // display; param -1 runs them all.
    void postprocessParaChange(int set, Part_c* part, int param) override;
    // The settings a program may not change, forced after every load.
    void makeSure(int instrument) override;
    void makeSure(int from, int to) override;
    // Bakes "Fx Amount" into the module parameters and sets it to 1.
    void snapshot();
    // The tail of the whole chain in seconds.
    virtual float getFadeTime();

    // Under the program lock, only tried: while a load holds it, the next
    // block runs it.
    void syncMod();
    void processAll(int frames) override;
    // The framework's idle work, then a wave blend that the audio thread
    // left pending: without a lookup (the audio stopped, no oscillator
    // playing) it would wait, and the wave display with it.
    void SynthIdle() override;
    // Steps "Wave 1" (control below 4) or "Wave 2" of the instrument (-1:
    // the edit instrument) by direction, within the wave range.
    void switchWaveform(int instrument, int control, int direction);
    // The wave display follows "Wave 1" of the wavetable part (param 1), or
    // any part on request (param -1).
    virtual void postprocessWaveDisplay(int instrument, Part_c* part, int param);
    const float* getWaveDisplay() const { return waveDisplay; }
    // WaveDisplayOwner_i: the editor's wave display reads the table of the
    // first wave through this pointer at every draw, in its calls (under
    // the host exclusion).
    const float* const* getWaveDisplayTable() override { return &waveDisplay; }
    int getWaveDisplayLength() override { return WaveDisplayLength; }

    // VekHost_i
    InstrumentHost_i* getInstrumentHost() override { return this; }
    EffectHost_i* getEffectHost() override { return &effectLink; }
    CycleHost_i* getCycleHost() override { return &cycleLink; }
    WaveROM3C2_c* getWavePart() override { return wavePart; }
    InBuffer2_c* getChainInBuf() override { return &inBuf; }
    InBuffer2_c* getChainOutBuf() override { return &outBuf; }
    void raiseAudioEntry() override { audioEntryCounter.fetch_add(1); }
    void lowerAudioEntry() override { audioEntryCounter.fetch_sub(1); }

    // VekToneHost_i
    ToneHost_i* getToneHost() override { return this; }
    VekInst_c* getVekInstrument(int i) override { return i == 0 ? &ins[0] : nullptr; }

    // StepSeqHost_i
    void updateActiveStep(int slot, int step) override { Synth::updateActiveStep(slot, step); }
    // One instrument: no other sequencer to line up with.
    float getOtherSeqSync(int /*instrument*/, int /*resolution*/) override { return 0.0f; }
    void handlePartFileIO(Part_c* part, int set, int mode, const char* kind) override
    {
        Synth::handlePartFileIO(part, set, mode, kind);
    }
    bool holdCmdtoRT(int command, int a, int b, void* p, void* q, tHD_RemoveDouble mode) override
    {
        return Synth::holdCmdtoRT(command, a, b, p, q, mode);
    }
    int getTimeInfoFlags() override { return hostTime.flags; }

    VekGlo_c& getGlo() { return glo; }
    VekTone_c& getModVoice() { return tone[0]; }
    WaveROM3C2_c* getWaveROM() { return wavePart; }

private:
    // The modules' view of the modulation value arrays and the meter; a
    // class of its own because the cycle shaper's host asks for the delayed
    // arrays with the same call.
    class EffectLink : public EffectHost_i {
    public:
        explicit EffectLink(Vek_c* v)
            : vek(v)
        {
        }
        float getVUSampleRate() override { return vek->getSynthSampleRate(); }
        bool holdVUCmdtoGUI(int command, int a, int b, void* p, float value, tHD_RemoveDouble mode) override
        {
            if (command != HoldData_c::MeterCommand)
                return vek->holdCmdtoGUI(command, a, b, p, nullptr, mode);
            return vek->holdMeterToGUI(a, b, static_cast<Part_c*>(p), value, mode);
        }
        float* getModValues(int source) override { return vek->getModValues(source); }
        float* getModSamplesDelayed(int source) override { return vek->ins[0].getModSamplesDelayed(source); }
        int getModPhase() override { return vek->ins[0].getModPhase(); }

    private:
        Vek_c* vek;
    };
    class CycleLink : public CycleHost_i {
    public:
        explicit CycleLink(Vek_c* v)
            : vek(v)
        {
        }
        const float* getModSamplesDelayed(int destination) override
        {
            return vek->ins[0].getModSamplesDelayed(destination);
        }
        void getModSamplesDelayedRange(int first, int count, const float* values[]) override
        {
            vek->ins[0].getModSamplesDelayedRange(first, count, values);
        }
        int getModPhase() override { return vek->ins[0].getModPhase(); }
        int getNoteNr(float hz) override { return vek->getNoteFreqTable()->getNoteNr(hz); }

    private:
        Vek_c* vek;
    };

    VekInst_c ins[1];
    VekTone_c tone[1];
    InBuffer2_c inBuf;
    InBuffer2_c effBuf1;
    InBuffer2_c effBuf2;
    InBuffer2_c effBuf3;
    InBuffer2_c outBuf;
    // What the editor's wave display draws: a copy of the blend's table,
    // written only on the idle side (waveDisplay is null until the first).
    float waveShown[WaveDisplayLength] = {};
    const float* waveDisplay = nullptr;
    std::atomic<bool> waveDisplayStale { false };
    WaveROM3C2_c* wavePart = nullptr;
    VekGlo_c glo;
    EffectLink effectLink { this };
    CycleLink cycleLink { this };
    void fillParameterTable();
    void syncModLocked();
    // Step modulator 1 or 2 (sequencer slots 1 and 2).
    StepSeq_c* getStepMod(int i) { return ins[0].getSeq(1 + i); }

    // The chain is set up once; a reopened object registers it again.
    bool buffersMade = false;
    std::atomic<bool> resyncPending { false };
    // A load asks the audio thread to stop the internal note before the
    // next resynchronisation starts it again.
    std::atomic<bool> restartArps { false };
};
