#pragma once

// What every window back-end of the frame does alike, once it has named the
// system's own key codes: the key code hosts and the toolkit read, its way
// to the editor and the frame, and the frame's pixels as a window shows
// them. One rule for all, so that the same keys type the same text on every
// system.
#include "platform/vst2/VstRecords.h"
#include "platform/vstgui/PngCodec.h"

#include <cstdint>
#include <vector>

namespace VSTGUI {

class CFrame;

// The mouse buttons and modifier keys the window system says are held.
struct HeldKeys {
    bool left = false;
    bool right = false;
    bool shift = false;
    bool control = false;
    bool alt = false;
};

// As the toolkit's button word (kLButton, kRButton, kShift, kControl,
// kAlt).
long buttonWord(const HeldKeys& held);

// The toolkit's modifier bits (kShift, kControl, kAlt) as VstKeyCode's.
unsigned char keyModifiers(long buttons);

// A key as the window system reports it: `named` the key it names
// (kVstKeyNone for a key that only types), `typed` the character it typed
// (0 for none; control characters count as none, the named key stands for
// them) and `buttons` the toolkit's modifier bits held. The space bar is
// named and types ' ', whichever of the two the system reports. False,
// with code untouched, for a key that neither is named nor types.
bool translateKey(unsigned char named, int typed, long buttons, VstKeyCode& code);

// The key to the frame's editor first, then, when the editor leaves it,
// to the frame's focus view.
void deliverKey(CFrame* frame, VstKeyCode& code, bool down);

// How many entries one column of a pop-up menu holds: the menu's own count
// per column where it sets one (above 0), and never more than the screen
// holds (at least 1), so that a long menu wraps into columns rather than
// run off the screen.
int menuColumnRows(int entries, int itemsPerColumn, int screenRows);

// The image as 32-bit 0x00RRGGBB pixels, row after row, each colour
// blended over black by its alpha (a page has no transparent pixels; a
// window has no alpha).
void toWindowPixels(const RgbaImage& image, std::vector<uint32_t>& pixels);

} // namespace VSTGUI
