/*
 * Draws a meter as two pictures: the dark one whole, then a share of the lit one sized by litLeds.
 * setValue clamps to 0..1 and marks the view dirty only when the value changes; draw clears the
 * mark.
 */
#include "platform/vstgui/CVuMeter.h"

#include "platform/vstgui/CBitmap.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

CVuMeter::CVuMeter(const CRect& size, CBitmap* on, CBitmap* off, int ledCount, long style)
    : CControl(size, nullptr, 0, nullptr)
    , ledCount(std::max(ledCount, 1))
    , style(style)
{
    exchangeReference(onBitmap, on);
    exchangeReference(offBitmap, off);
}

CVuMeter::~CVuMeter()
{
    if (onBitmap != nullptr)
        onBitmap->forget();
    if (offBitmap != nullptr)
        offBitmap->forget();
}

void CVuMeter::setValue(float newValue)
{
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0.
    if (!(newValue >= 0.0f))
        newValue = 0.0f;
    newValue = std::min(newValue, 1.0f);
    if (newValue != value)
        setDirty();
    value = newValue;
}

int CVuMeter::litLeds() const
{
    // Rounds to the nearest LED: with 10 LEDs, 0.25 gives floor(3.0) = 3 and 0.24 gives floor(2.9)
    // = 2.
    return std::clamp(int(std::floor(value * float(ledCount) + 0.5f)), 0, ledCount);
}

void CVuMeter::draw(CDrawContext* context)
{
    setDirty(false);
    if (context == nullptr)
        return;
    // Pictures larger or smaller than the meter draw only their overlap
    // with it, from their top-left corner.
    const auto part = [this](const CBitmap* bitmap) {
        return CRect(size.left, size.top, size.left + std::min(size.width(), bitmap->getWidth()),
            size.top + std::min(size.height(), bitmap->getHeight()));
    };
    if (offBitmap != nullptr && offBitmap->isLoaded())
        offBitmap->draw(context, part(offBitmap));
    if (onBitmap == nullptr || !onBitmap->isLoaded())
        return;
    const CRect whole = part(onBitmap);
    const int lit = litLeds();
    if (lit == 0)
        return;
    if ((style & kHorizontal) != 0) {
        const CRect shown(whole.left, whole.top, whole.left + whole.width() * lit / ledCount, whole.bottom);
        onBitmap->draw(context, shown);
    } else {
        // The lit part is the bottom share of the picture, drawn from the same offset inside it: a
        // height of 100 with 3 of 10 LEDs lit gives from = 70, so rows 70 to 99 show.
        const int from = whole.height() - whole.height() * lit / ledCount;
        onBitmap->draw(
            context, CRect(whole.left, whole.top + from, whole.right, whole.bottom), CPoint(0, from));
    }
}

} // namespace VSTGUI
