#include "framework/CCAss.h"

// Default member values make the free record with full ranges.
CCAss_c CCAss_c::empty()
{
    return CCAss_c {};
}
