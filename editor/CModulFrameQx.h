#pragma once

#include "platform/vstgui/CViewContainer.h"

// A page or sub-frame of the editor: a container at (x, y) of the given
// size with a background bitmap and a name (not owned) to tell it by.
class CModulFrameQx : public VSTGUI::CViewContainer {
public:
    CModulFrameQx(int x, int y, int width, int height, VSTGUI::CFrame* frame, VSTGUI::CBitmap* background,
        const char* name);

    const char* getName() const { return name; }
    // True when view is reached walking up from this container through
    // parents that each hold the one before as a child.
    bool isAttached(VSTGUI::CView* view) const;
    // A null view is ignored.
    bool addView(VSTGUI::CView* view) override;

private:
    const char* name;
};
