#pragma once

// The plug-in object's view of its editor: the editor registers itself
// when it is made and leaves when it goes, so the framework reaches it
// without knowing its classes.
//
// setDirty runs on whichever thread changed a parameter (audio thread
// included) and must neither wait nor allocate; the others run on the
// user-interface thread.
class EditorLink_i {
public:
    virtual ~EditorLink_i() = default;
    // Entry local needs a redraw (now: at once, user-interface thread only);
    // local -1: every control.
    virtual void markDirty(int local, bool now) = 0;
    virtual void linkUpdateDepMod(int which) = 0;
    virtual void linkSwitchToOptions() = 0;
    virtual void linkSwitchResolution(int resolution) = 0;
    virtual int linkResIdx() = 0;
};
