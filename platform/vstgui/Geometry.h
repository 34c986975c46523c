#pragma once

#include <algorithm>
#include <cstdint>

namespace VSTGUI {

// Pixel coordinates of the editor window, y growing downwards. Every view's
// rectangle is in window coordinates, also inside nested containers.
using CCoord = int;

struct CPoint {
    CCoord x = 0;
    CCoord y = 0;

    CPoint() = default;
    CPoint(CCoord x, CCoord y)
        : x(x)
        , y(y)
    {
    }
    bool operator==(const CPoint&) const = default;
};

// Left and top inside, right and bottom outside.
struct CRect {
    CCoord left = 0;
    CCoord top = 0;
    CCoord right = 0;
    CCoord bottom = 0;

    CRect() = default;
    CRect(CCoord left, CCoord top, CCoord right, CCoord bottom)
        : left(left)
        , top(top)
        , right(right)
        , bottom(bottom)
    {
    }
    bool operator==(const CRect&) const = default;

    CCoord width() const { return right - left; }
    CCoord height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool pointInside(const CPoint& p) const
    {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    CRect& offset(CCoord dx, CCoord dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    CRect intersection(const CRect& other) const
    {
        return { std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
            std::min(bottom, other.bottom) };
    }
    // The smallest rectangle holding both; an empty one adds nothing.
    CRect united(const CRect& other) const
    {
        if (isEmpty())
            return other;
        if (other.isEmpty())
            return *this;
        return { std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom) };
    }
};

struct CColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;

    bool operator==(const CColor&) const = default;
};

inline constexpr CColor kBlackCColor { 0, 0, 0, 255 };
inline constexpr CColor kWhiteCColor { 255, 255, 255, 255 };
inline constexpr CColor kRedCColor { 255, 0, 0, 255 };
inline constexpr CColor kTransparentCColor { 0, 0, 0, 0 };

// The button word of mouse events.
enum CButton : long {
    kLButton = 2,
    kRButton = 8,
    kShift = 16,
    kControl = 32,
    kAlt = 64,
    kDoubleClick = 1024,
};

enum CMouseEventResult {
    kMouseEventHandled = 1,
    kMouseEventNotHandled = 2,
    // Handled; the view wants no moved or up events of this press.
    kMouseDownEventHandledButDontNeedMovedOrUpEvents = 3,
};

enum CHoriTxtAlign { kLeftText = 0, kCenterText = 1, kRightText = 2 };

enum CLineStyle { kLineSolid = 0 };

} // namespace VSTGUI
