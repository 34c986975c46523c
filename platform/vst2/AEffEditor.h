#pragma once

#include "platform/vst2/VstRecords.h"

class AudioEffect;

// The plug-in's editor as the host sees it: a rectangle, a window to open in
// and close, idle time, keys, and the drawing and clicks of a host's view. The effect that owns it deletes it.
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
    // Whether `window` can be the editor's parent: a window of the host's
    // that exists. The host's open with one that is not (none, or one the
    // host has taken away) is refused.
    virtual bool isParentWindow(void* window) { return window != nullptr; }
    // `window` is the host's system window to open in.
    virtual bool open(void* window)
    {
        systemWindow = window;
        return false;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual bool isOpen() { return systemWindow != nullptr; }
    virtual void idle() { }
    // Hosts that show the editor in a view of their own (RTAS) ask for it
    // to be drawn and hand it their clicks, at points of the editor.
    virtual void draw(ERect* area) { (void)area; }
    virtual bool mouse(VstInt32 x, VstInt32 y)
    {
        (void)x;
        (void)y;
        return false;
    }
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
