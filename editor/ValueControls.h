#pragma once

#include "editor/CControlQx.h"

#include <array>

class ControlHost_i;

namespace VSTGUI {
class CBitmap;
}

// The editor's value controls: each draws its value and, where it can be
// dragged, turns a mouse point into a value. Drags are relative: the
// movement since the last drag step, times a step per pixel, is added to
// the value held; shift drags finely. Pictures come from the editor's
// shared store; a control holds a reference of its own for as long as it
// lives. Everything else (press, gesture, stepping, wheel) is CControlQx's.
//
// User-interface thread only, as CControlQx.

// A text label (the shown text) that may take its colour from a second
// parameter: with a colour edit index, slot 1 carries it and picks one of
// four colours. Its mouse is off unless enabled; a click then toggles its
// own parameter between 0 and 1.
class CLabelQx : public CControlQx {
public:
    // colours: four colours with a colour parameter, else at least one.
    CLabelQx(const VSTGUI::CRect& size, CControlListenerQx* listener, int tag, int colourEditIdx,
        VSTGUI::CFontDesc* font, const VSTGUI::CColor* colours, VSTGUI::CHoriTxtAlign align);

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    // Colour 0 and the base draw colour.
    void setDrawColor(VSTGUI::CColor color) override;

    const VSTGUI::CColor& getColour(int index) const { return colours[size_t(index & 3)]; }

private:
    std::array<VSTGUI::CColor, 4> colours {};
    int colourEditIdx;
};

enum tCMIKBitmapType { kCMIKStacked = 0, kCMIKSideBySide = 1 };

// A knob drawn from a film of frames (stacked, or side by side for type 1);
// dragging up by twice the way crosses the whole range, ten times that
// finely. With wrap the value runs round from the top to the bottom.
class CMIKnob : public CControlQx {
public:
    static constexpr float DefaultWay = 120.0f;

    CMIKnob(const VSTGUI::CRect& size, CControlListenerQx* listener, int tag, VSTGUI::CBitmap* bitmap,
        int frameCount, bool wrap, tCMIKBitmapType bitmapType);
    ~CMIKnob() override;

    virtual void setWay(float pixels) { way = pixels; }
    float getWay() const { return way; }

    void draw(VSTGUI::CDrawContext* context) override;
    using CControlQx::valueFromPoint;
    float valueFromPoint(VSTGUI::CPoint& where, bool fine) override;

private:
    tCMIKBitmapType bitmapType;
    float way = DefaultWay;
    VSTGUI::CBitmap* bitmap = nullptr;
    bool wrap;
    int frameCount;
};

// Answers the value dialog of a modulation-amount display: the number the
// user typed for the shown amount, or false when cancelled.
class ValueQuery_i {
public:
    virtual ~ValueQuery_i() = default;
    virtual bool queryValue(float shown, bool integer, float& answer) = 0;
};

// A modulation amount, shown as -1..+1 with four decimals. Dragging away
// from the middle line changes it faster the farther the mouse goes;
// control-click and double-click toggle between a reset value and the
// value held before it.
class CModDepthDisp : public CControlQx {
public:
    CModDepthDisp(const VSTGUI::CRect& size, CControlListenerQx* listener, int tag, ControlHost_i* host);

    void draw(VSTGUI::CDrawContext* context) override;
    // An outside change of the value forgets the value held for the toggle.
    void setValue(float value) override;
    void setValue(int editIdx, float value) override;
    void handleCtrlClick(const long& buttons, float value) override;
    void handleDoubleClick() override;
    void handleAltClick() override;
    using CControlQx::valueFromPoint;
    float valueFromPoint(VSTGUI::CPoint& where, bool fine) override;

    void setValueQuery(ValueQuery_i* query) { valueQuery = query; }
    // -1 when no value is held for the toggle.
    float getRemembered() const { return remembered; }

    // The accelerating map of pixels from the middle line to amount steps.
    static float accelerate(float pixels);

private:
    ValueQuery_i* valueQuery = nullptr;
    float remembered = -1.0f;
};

// An indicator lamp (two frames stacked: off, on). Mode % 4 picks when it
// is lit; modes 4 and above put their parameter back to rest 500 ms after
// the last value away from rest.
class COnLightQx : public CControlQx {
public:
    static constexpr int ResetMilliseconds = 500;

    COnLightQx(
        const VSTGUI::CRect& size, CControlListenerQx* listener, int tag, VSTGUI::CBitmap* bitmap, int mode);
    ~COnLightQx() override;

    VSTGUI::CMessageResult notify(VSTGUI::CBaseObject* sender, const char* message) override;
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    void setValue(float value) override;
    void setValue(int editIdx, float value) override;

    bool isLit();
    bool isResetPending() const { return resetTimer != nullptr && resetTimer->isRunning(); }

private:
    void restartReset(float before);

    VSTGUI::CBitmap* bitmap = nullptr;
    VSTGUI::CVSTGUITimer* resetTimer = nullptr;
    int mode;
};

// A button of n states (one frame per state, stacked): the left button
// goes to the next state, the other to the previous one, both running
// round at the ends.
class COnOffButtonQx : public CControlQx {
public:
    COnOffButtonQx(const VSTGUI::CRect& size, CControlListenerQx* listener, int tag, VSTGUI::CBitmap* bitmap,
        int stateCount);
    ~COnOffButtonQx() override;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;

private:
    VSTGUI::CBitmap* bitmap = nullptr;
    int stateCount;
};

// A slider whose handle picture moves along the longer side of the control.
class CSliderQx : public CControlQx {
public:
    CSliderQx(const VSTGUI::CRect& size, CControlListenerQx* listener, int tag, VSTGUI::CBitmap* handle);
    ~CSliderQx() override;

    void draw(VSTGUI::CDrawContext* context) override;
    using CControlQx::valueFromPoint;
    float valueFromPoint(VSTGUI::CPoint& where, bool fine) override;

    bool isHorizontal() const { return horizontal; }

private:
    VSTGUI::CBitmap* handle = nullptr;
    bool horizontal;
    int handleWidth = 0;
    int handleHeight = 0;
};

// A numeric field: the parameter's display text when it has one, else the
// value formatted from the parameter's range and decimals.
class CVarDisplay : public CControlQx {
public:
    // The most characters the field shows; longer texts are cut.
    static constexpr int MaxText = 23;

    CVarDisplay(const VSTGUI::CRect& size, CControlListenerQx* listener, int tag, ControlHost_i* host);

    void draw(VSTGUI::CDrawContext* context) override;
    using CControlQx::valueFromPoint;
    float valueFromPoint(VSTGUI::CPoint& where, bool fine) override;

    // What draw shows, at most MaxText characters.
    std::string displayText();

private:
    int paraType = 0;
    int lowValue = 0;
    int highValue = 0;
    int16_t precision = 0;
};
