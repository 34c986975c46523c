#pragma once

#include "platform/vstgui/CControl.h"

class CControlQx;

// What a control of the editor tells its listener besides a changed value:
// that the user took hold of it (touched, at every press) and let go of it
// (untouched), and where the mouse is over it. scale turns a pixel size at
// 100 % into one at the editor's current resolution.
class CControlListenerQx : public VSTGUI::CControlListener {
public:
    virtual void touched(VSTGUI::CControl* control, bool rightButton)
    {
        (void)control;
        (void)rightButton;
    }
    virtual void untouched(VSTGUI::CControl* control) { (void)control; }
    virtual void tracedMouseOver(CControlQx* control, VSTGUI::CPoint& where)
    {
        (void)control;
        (void)where;
    }
    virtual int scale(int value) { return value; }
};
