#pragma once

#include "platform/vst2/AudioEffect.h"

// The 2.4 extensions of the plug-in base: events, transport, identity texts,
// pin properties, canDo and the rest of the host's requests, and the host
// services a plug-in calls. Every virtual answers as a plug-in that does not
// support the feature; a subclass overrides what it does.
class AudioEffectX : public AudioEffect {
public:
    // Host texts are read into buffers of at least this size.
    static constexpr int kHostTextSize = 256;

    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // Asks for MIDI events when the object is an instrument, or when its own
    // canDo answers "receiveVstMidiEvent" with 1.
    void resume() override;

    // Set-up.
    virtual void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }
    virtual void noTail(bool state = true) { setFlag(effFlagsNoSoundInStop, state); }

    // Requests from the host, with the answer of a plug-in that lacks the feature.
    virtual VstInt32 processEvents(VstEvents* events);
    virtual bool canParameterBeAutomated(VstInt32 index);
    virtual bool string2parameter(VstInt32 index, char* text);
    virtual VstInt32 getNumCategories() { return 1; }
    virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text);
    virtual bool getInputProperties(VstInt32 index, VstPinProperties* properties);
    virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties);
    // An instrument by its flag, else unknown.
    virtual VstPlugCategory getPlugCategory();
    virtual bool setBypass(bool onOff);
    virtual bool getEffectName(char* name);
    virtual bool getVendorString(char* text);
    virtual bool getProductString(char* text);
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstIntPtr vendorSpecific(VstInt32 lArg, VstIntPtr lArg2, void* ptrArg, float floatArg);
    // 1 yes, -1 no, 0 don't know.
    virtual VstInt32 canDo(char* text);
    virtual VstInt32 getTailSize() { return 0; }
    virtual VstInt32 fxIdle() { return 0; }
    virtual VstInt32 getVstVersion() { return kVstVersion; }
    virtual VstInt32 getNumMidiInputChannels() { return 0; }
    virtual VstInt32 getNumMidiOutputChannels() { return 0; }
    virtual bool beginSetProgram() { return false; }
    virtual bool endSetProgram() { return false; }
    virtual VstInt32 startProcess() { return 0; }
    virtual VstInt32 stopProcess() { return 0; }
    virtual bool setProcessPrecision(VstInt32 precision);

    // Host services.
    // The host's transport, asked with the flags wanted; null when it has none.
    virtual VstTimeInfo* getTimeInfo(VstInt32 filter);
    virtual bool wantEvents(VstInt32 filter = 1);
    // True when the host took the events.
    virtual bool sendVstEventsToHost(VstEvents* events);
    // Tells the host that inputs, outputs or the initial delay changed.
    virtual bool ioChanged();
    virtual bool updateDisplay();
    virtual bool sizeWindow(VstInt32 width, VstInt32 height);
    virtual bool beginEdit(VstInt32 index);
    virtual bool endEdit(VstInt32 index);
    // True when the host has connected that pin (it answers 0 then).
    virtual bool isInputConnected(VstInt32 index);
    virtual bool isOutputConnected(VstInt32 index);
    // The host's answer: 1 yes, -1 no, 0 don't know.
    virtual VstInt32 canHostDo(char* text);
    // The host's texts, copied into `text` (`size` bytes), always terminated;
    // false with an empty text when the host gives none.
    virtual bool getHostVendorString(char* text, int size);
    virtual bool getHostProductString(char* text, int size);
    virtual VstInt32 getHostVendorVersion();
    virtual VstIntPtr hostVendorSpecific(VstInt32 lArg1, VstIntPtr lArg2, void* ptrArg, float floatArg);
    virtual VstInt32 getCurrentProcessLevel();
    virtual VstInt32 getAutomationState();
    virtual VstInt32 getInputLatency();
    virtual VstInt32 getOutputLatency();
    // Asks the host for its rate and block size and keeps them.
    virtual float updateSampleRate();
    virtual VstInt32 updateBlockSize();

private:
    bool readHostText(VstInt32 opcode, char* text, int size);
};
