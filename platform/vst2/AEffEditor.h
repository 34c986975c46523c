#pragma once

#include "platform/vst2/VstRecords.h"

class AudioEffect;

// The plug-in's editor as the host sees it: a rectangle, a window to open in
// and close, idle time and keys. The effect that owns it deletes it.
class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect = nullptr)
        : effect(effect)
    {
    }
    virtual ~AEffEditor() = default;
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    virtual AudioEffect* getEffect() { return effect; }

    // The editor's size; *rect stays valid while the editor lives.
    virtual bool getRect(ERect** rect)
    {
        *rect = nullptr;
        return false;
    }
    // `window` is the host's system window to open in.
    virtual bool open(void* window)
    {
        systemWindow = window;
        return false;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual bool isOpen() { return systemWindow != nullptr; }
    virtual void idle() { }
    virtual bool onKeyDown(VstKeyCode& key)
    {
        (void)key;
        return false;
    }
    virtual bool onKeyUp(VstKeyCode& key)
    {
        (void)key;
        return false;
    }
    virtual bool onWheel(float distance)
    {
        (void)distance;
        return false;
    }
    virtual bool setKnobMode(VstInt32 mode)
    {
        (void)mode;
        return false;
    }

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
};
