/*
 * Turns a window back-end's raw input into the toolkit's: held buttons into a button word, that
 * word into key modifiers, and reported keys into VstKeyCode records delivered to the editor
 * first. It also sizes pop-up menu columns and packs RGBA pixels into the form a window shows.
 */
#include "platform/vstgui/WindowInput.h"

#include "platform/vstgui/CFrame.h"

namespace VSTGUI {

long buttonWord(const HeldKeys& held)
{
    return (held.left ? long(kLButton) : 0L) | (held.right ? long(kRButton) : 0L)
        | (held.shift ? long(kShift) : 0L) | (held.control ? long(kControl) : 0L)
        | (held.alt ? long(kAlt) : 0L);
}

unsigned char keyModifiers(long buttons)
{
    unsigned char modifier = 0;
    if ((buttons & kShift) != 0)
        modifier |= kVstModifierShift;
    if ((buttons & kAlt) != 0)
        modifier |= kVstModifierAlt;
    if ((buttons & kControl) != 0)
        modifier |= kVstModifierControl;
    return modifier;
}

bool translateKey(unsigned char named, int typed, long buttons, VstKeyCode& code)
{
    // Return, tab, escape and backspace type control characters on some
    // systems and nothing on others: their names say it for all.
    const int character = typed >= 32 && typed != 127 ? typed : 0;
    if (character == ' ')
        named = kVstKeySpace;
    if (named == kVstKeyNone && character == 0)
        return false;
    code.character = named == kVstKeySpace ? ' ' : character;
    code.virt = named;
    code.modifier = keyModifiers(buttons);
    return true;
}

void deliverKey(CFrame* frame, VstKeyCode& code, bool down)
{
    if (frame == nullptr)
        return;
    VSTGUIEditorInterface* editor = frame->getEditor();
    if (down) {
        // The frame sees the key only when there is no editor or the editor returns false.
        if (editor == nullptr || !editor->onKeyDown(code))
            frame->onKeyDown(code);
    } else if (editor == nullptr || !editor->onKeyUp(code)) {
        frame->onKeyUp(code);
    }
}

int menuColumnRows(int entries, int itemsPerColumn, int screenRows)
{
    // A count per column at or above the entry count means one column of all entries: 30 entries
    // with 40 per column gives 30, with 10 gives 10, and both are then capped by the screen rows.
    int rows = itemsPerColumn > 0 && itemsPerColumn < entries ? itemsPerColumn : entries;
    if (rows > screenRows)
        rows = screenRows;
    return rows > 1 ? rows : 1;
}

void toWindowPixels(const RgbaImage& image, std::vector<uint32_t>& pixels)
{
    const size_t count = image.width > 0 && image.height > 0 ? size_t(image.width) * size_t(image.height) : 0;
    pixels.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &image.pixels[i * 4];
        const uint32_t a = p[3];
        // Each channel is scaled by alpha over 255: red 200 at alpha 128 gives 200 * 128 / 255 =
        // 100.
        pixels[i]
            = (uint32_t(p[0]) * a / 255) << 16 | (uint32_t(p[1]) * a / 255) << 8 | (uint32_t(p[2]) * a / 255);
    }
}

} // namespace VSTGUI
