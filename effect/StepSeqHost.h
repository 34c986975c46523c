#pragma once

#include "framework/CmdBuffer.h"
#include "framework/Note.h"

class Part_c;

// What a step sequencer needs of the plug-in object beyond PartHost_i. The
// effect object implements it over Synth; a sequencer bound to a plug-in
// object without it keeps still (no step starts, no parameter caching).
class StepSeqHost_i {
public:
    virtual ~StepSeqHost_i() = default;

    // The editor's step display of sequencer `slot` shows `step`.
    virtual void updateActiveStep(int slot, int step) = 0;
    // The offset in frames that brings a starting sequencer of `instrument`
    // in line with a running one of another instrument, or 0.
    virtual float getOtherSeqSync(int instrument, int resolution) = 0;
    // Load, save, copy, paste or initialise part's settings of `set` as a
    // module file of `kind`.
    virtual void handlePartFileIO(Part_c* part, int set, int mode, const char* kind) = 0;
    // Queues a command for the audio thread; false when the ring dropped it.
    virtual bool holdCmdtoRT(int command, int a, int b, void* p, void* q, tHD_RemoveDouble mode) = 0;
    // The flags of the plug-in object's copy of the host's time information
    // (kVstTempoValid, kVstPpqPosValid, ...); audio thread.
    virtual int getTimeInfoFlags() = 0;
};

// What a step sequencer needs of the instrument it plays: the instrument's
// notes and rendering (used by the sequencer in slot 0 only) and its step
// modulation sources (used by every slot). Every call comes from the audio
// thread, except the step text hold, which the parameter side takes too.
class StepSeqInstrument_i {
public:
    virtual ~StepSeqInstrument_i() = default;

    virtual void noteOnCore(NoteC_c n, NoteC_c incoming) = 0;
    virtual void noteOffCore(NoteC_c n) = 0;
    virtual void renderBSLC(int n) = 0;
    // v is the step's mode / 127; the instrument maps it to the slot's source.
    virtual void setArpModSource(int slot, float v, bool modOnly) = 0;
    // The step text may only be written in place while no program load
    // replaces it, and only be replaced while no one writes into it: holds
    // off program loads (and the other holders). The audio thread never
    // waits (wait false); the parameter side may. Each true is followed by
    // one release.
    virtual bool holdStepText(bool wait) = 0;
    virtual void releaseStepText() = 0;
};
