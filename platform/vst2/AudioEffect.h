#pragma once

#include "platform/vst2/AEffEditor.h"
#include "platform/vst2/AEffect.h"

// The plug-in object's base: owns the AEffect record handed to the host,
// turns the host's calls on that record into virtual calls, and keeps the
// host callback. A plug-in derives from AudioEffectX (below it, this class),
// sets itself up in its constructor with the set-up calls and overrides what
// it does. The host's effClose closes the object and deletes it.
//
// Texts a subclass writes into the buffers it is given may be up to 256
// bytes; the dispatcher hands the host at most what the host's buffer is
// known to hold, always terminated.
class AudioEffect {
public:
    static constexpr int kTextScratchSize = 256;

    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    // Deletes the editor.
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // Every host request arrives here; the default routes the ones the base
    // knows and answers 0 to the rest.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    // Life cycle.
    virtual void open() { }
    virtual void close() { }
    virtual void suspend() { }
    virtual void resume() { }
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(VstInt32 size) { blockSize = size; }

    // Audio. `processReplacing` writes the outputs; `process` adds to them.
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
    virtual void process(float** inputs, float** outputs, VstInt32 sampleFrames);
    virtual void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames);

    // Parameters, normalised to 0..1. The base passes only indexes below
    // numParams and finite values, clamped to 0..1.
    virtual void setParameter(VstInt32 index, float value);
    virtual float getParameter(VstInt32 index);
    // Sets the parameter and tells the host, which records it as automation.
    virtual void setParameterAutomated(VstInt32 index, float value);

    // Programs. The base passes only program numbers below numPrograms.
    virtual VstInt32 getProgram() { return curProgram; }
    virtual void setProgram(VstInt32 program) { curProgram = program; }
    virtual void setProgramName(char* name) { (void)name; }
    virtual void getProgramName(char* name) { name[0] = '\0'; }
    virtual void getParameterLabel(VstInt32 index, char* label);
    virtual void getParameterDisplay(VstInt32 index, char* text);
    virtual void getParameterName(VstInt32 index, char* text);

    // Chunks: `*data` points to memory the object keeps until the next call;
    // the result is its size in bytes. `isPreset` chooses the current program
    // over the whole bank. setChunk answers 1 when it took the data.
    virtual VstInt32 getChunk(void** data, bool isPreset);
    virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset);

    // Set-up calls, for the subclass's constructor.
    virtual void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    virtual void setNumInputs(VstInt32 inputs) { cEffect.numInputs = inputs; }
    virtual void setNumOutputs(VstInt32 outputs) { cEffect.numOutputs = outputs; }
    virtual void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    virtual void canDoubleReplacing(bool state = true) { setFlag(effFlagsCanDoubleReplacing, state); }
    virtual void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }
    virtual void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }
    // The base deletes the editor (and the one it replaces).
    virtual void setEditor(AEffEditor* newEditor);
    virtual AEffEditor* getEditor() { return editor; }

    virtual float getSampleRate() { return sampleRate; }
    virtual VstInt32 getBlockSize() { return blockSize; }
    virtual AEffect* getAeffect() { return &cEffect; }
    audioMasterCallback getAudioMaster() const { return audioMaster; }

    // Host services.
    virtual VstInt32 getMasterVersion();
    virtual VstInt32 getCurrentUniqueId();
    virtual void masterIdle();

protected:
    void setFlag(VstInt32 flag, bool state);
    // The host callback, or 0 when there is no host. A notification that
    // carries no pointer may be kept by the subclass for later
    // (holdBackHostCall); it then answers 1.
    VstIntPtr callHost(
        VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);
    // The host callback at once.
    VstIntPtr callHostNow(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    // Whether the host's window may hold the editor (effEditOpen): by
    // default the editor's answer (AEffEditor::isParentWindow).
    virtual bool isEditorParent(void* window) { return editor != nullptr && editor->isParentWindow(window); }
    // True when the subclass keeps the call to make it later itself.
    virtual bool holdBackHostCall(VstInt32 opcode, VstInt32 index, VstIntPtr value, float opt)
    {
        (void)opcode;
        (void)index;
        (void)value;
        (void)opt;
        return false;
    }
    // Runs `write` into a scratch buffer and gives the host at most `limit`
    // bytes of it, terminated; 0 for a null target.
    template <typename Write> static VstIntPtr writeHostText(void* target, int limit, Write write);

    audioMasterCallback audioMaster;
    AEffEditor* editor = nullptr;
    float sampleRate = 44100.0f;
    VstInt32 blockSize = 1024;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 curProgram = 0;
    AEffect cEffect;
};

#include "platform/vst2/VstText.h"

template <typename Write> VstIntPtr AudioEffect::writeHostText(void* target, int limit, Write write)
{
    if (target == nullptr) {
        return 0;
    }
    char scratch[kTextScratchSize] = {};
    VstIntPtr result = write(scratch);
    scratch[kTextScratchSize - 1] = '\0';
    copyVstText(static_cast<char*>(target), scratch, static_cast<std::size_t>(limit));
    return result;
}
