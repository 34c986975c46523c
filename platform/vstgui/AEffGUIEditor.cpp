/*
 * Connects the host's editor calls to the toolkit frame that the subclass creates. Each call that
 * needs the frame checks for it first, so with no frame it answers false or does nothing. A host
 * click becomes a left-button press followed by a release. Edit gestures reach the host only when
 * the effect is an `AudioEffectX`.
 */
#include "platform/vstgui/AEffGUIEditor.h"

#include "platform/vst2/AudioEffectX.h"
#include "platform/vstgui/PlatformWindow.h"

AEffGUIEditor::AEffGUIEditor(AudioEffect* effect)
    : AEffEditor(effect)
{
}

bool AEffGUIEditor::getRect(ERect** out)
{
    if (out == nullptr)
        return false;
    *out = &rect;
    return true;
}

bool AEffGUIEditor::isParentWindow(void* window)
{
    return VSTGUI::PlatformWindow_i::isParentWindow(window);
}

bool AEffGUIEditor::open(void* window)
{
    AEffEditor::open(window);
    return true;
}

void AEffGUIEditor::close()
{
    AEffEditor::close();
}

void AEffGUIEditor::idle()
{
    if (frame != nullptr)
        frame->doIdleStuff();
}

void AEffGUIEditor::draw(ERect*)
{
    if (frame != nullptr)
        frame->redraw();
}

bool AEffGUIEditor::mouse(VstInt32 x, VstInt32 y)
{
    if (frame == nullptr)
        return false;
    const VSTGUI::CPoint where(x, y);
    const bool handled = frame->mouseDown(where, VSTGUI::kLButton) != VSTGUI::kMouseEventNotHandled;
    // The release is sent even when the press went unhandled, so the frame is never left with the
    // button held.
    frame->mouseUp(where, VSTGUI::kLButton);
    return handled;
}

bool AEffGUIEditor::onKeyDown(VstKeyCode& key)
{
    return frame != nullptr && frame->onKeyDown(key) > 0;
}

bool AEffGUIEditor::onKeyUp(VstKeyCode& key)
{
    return frame != nullptr && frame->onKeyUp(key) > 0;
}

bool AEffGUIEditor::onWheel(float distance)
{
    return frame != nullptr && frame->mouseWheel(frame->getMouseLocation(), distance, 0);
}

void AEffGUIEditor::beginEdit(long index)
{
    // For an effect that is not an `AudioEffectX`, the cast gives null and the gesture is dropped.
    if (auto* host = dynamic_cast<AudioEffectX*>(effect))
        host->beginEdit(VstInt32(index));
}

void AEffGUIEditor::endEdit(long index)
{
    if (auto* host = dynamic_cast<AudioEffectX*>(effect))
        host->endEdit(VstInt32(index));
}
