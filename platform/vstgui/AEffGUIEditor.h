#pragma once

#include "platform/vst2/AEffEditor.h"
#include "platform/vstgui/CFrame.h"

// The VST 2 editor drawn with the toolkit: it holds the frame that the
// subclass creates in its open, passes the frame's idle pass on from the
// host's idle calls, and forwards the begin and end of a user's edit to the
// host as automation gestures. The subclass creates and forgets the frame.
class AEffGUIEditor : public AEffEditor, public VSTGUI::VSTGUIEditorInterface {
public:
    explicit AEffGUIEditor(AudioEffect* effect);

    bool getRect(ERect** rect) override;
    // The windowing system's answer (PlatformWindow_i::isParentWindow).
    bool isParentWindow(void* window) override;
    bool open(void* window) override;
    void close() override;
    void idle() override;
    // The frame drawn whole into its picture; a click is a press and a
    // release of the left button at the point.
    void draw(ERect* area) override;
    bool mouse(VstInt32 x, VstInt32 y) override;
    // The toolkit's own key handling: the frame's focus view.
    bool onKeyDown(VstKeyCode& key) override;
    bool onKeyUp(VstKeyCode& key) override;
    // A host's mouse wheel: the view under the mouse, where the window last
    // saw it, takes the distance; false when none does.
    bool onWheel(float distance) override;

    void beginEdit(long index) override;
    void endEdit(long index) override;

    VSTGUI::CFrame* getFrame() const { return frame; }

protected:
    ERect rect {};
    VSTGUI::CFrame* frame = nullptr;
};
