#pragma once

#include "platform/vstgui/CControl.h"

namespace VSTGUI {

enum CVuMeterStyle : long { kHorizontal = 1, kVertical = 2 };

// A level meter of LEDs: the dark picture whole, and over it the lit
// picture up to the value, in whole LEDs (a value of 0..1; 1 lights all).
// Horizontal meters grow to the right, vertical ones upwards.
//
// User-interface thread only.
class CVuMeter : public CControl {
public:
    CVuMeter(const CRect& size, CBitmap* onBitmap, CBitmap* offBitmap, int ledCount, long style = kVertical);
    ~CVuMeter() override;

    void setValue(float newValue) override;
    void draw(CDrawContext* context) override;
    // Lit LEDs for the value shown.
    int litLeds() const;
    int getNbLed() const { return ledCount; }
    long getStyle() const { return style; }

    bool isTypeOf(const char* type) const override
    {
        return std::strcmp(type, "CVuMeter") == 0 || CControl::isTypeOf(type);
    }

private:
    CBitmap* onBitmap = nullptr;
    CBitmap* offBitmap = nullptr;
    int ledCount;
    long style;
};

} // namespace VSTGUI
