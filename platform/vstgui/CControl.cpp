/*
 * A view holding a value in a range, which shares its background bitmap by reference count. The
 * constructor and setBackground take a reference, the copy constructor takes one more for the
 * shared bitmap, and the destructor gives its reference back.
 */
#include "platform/vstgui/CControl.h"

#include "platform/vstgui/CBitmap.h"

namespace VSTGUI {

CControl::CControl(const CRect& size, CControlListener* listener, long tag, CBitmap* background)
    : CView(size)
    , listener(listener)
    , tag(tag)
{
    // The background starts null, so the exchange only takes a reference to the new bitmap.
    CControl::setBackground(background);
}

CControl::CControl(const CControl& other)
    : CView(other)
    , listener(other.listener)
    , tag(other.tag)
    , value(other.value)
    , vmin(other.vmin)
    , vmax(other.vmax)
    , oldValue(other.oldValue)
    , defaultValue(other.defaultValue)
    , wheelInc(other.wheelInc)
    , background(other.background)
{
    // The copy shares the pointer, so it needs its own reference to balance the forget in its
    // destructor.
    if (background != nullptr)
        background->remember();
}

CControl::~CControl()
{
    if (background != nullptr)
        background->forget();
}

void CControl::bounceValue()
{
    // For example, 1.3 with max 1 becomes 1. NaN fails both comparisons and stays as it is.
    if (value > vmax)
        value = vmax;
    else if (value < vmin)
        value = vmin;
}

void CControl::setBackground(CBitmap* bitmap)
{
    exchangeReference(background, bitmap);
    setDirty();
}

} // namespace VSTGUI
