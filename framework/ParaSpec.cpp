/*
 * Fills in the description of one parameter column: a private copy takes over every field of its
 * shared source, def sets the basic fields, and setPrecisionDivisors derives the integer divisor.
 */
#include "framework/ParaSpec.h"

#include <cmath>

ParaSpec_c::ParaSpec_c(ParaSpec_c* src)
{
    if (src != nullptr)
        *this = *src;
    // Assigned after the copy, because the copy brings along src's own source.
    source = src;
}

void ParaSpec_c::def(const char* name_, const char* unit_, ParaType_t type_, int low, int high, int def_,
    int precision_)
{
    type = type_;
    name = name_;
    unit = unit_;
    lowValue = low;
    highValue = high;
    defValue = def_;
    precision = static_cast<int16_t>(precision_);
}

void ParaSpec_c::setPrecisionDivisors()
{
    if (precision < 0)
        precision = 0;
    if (precision > 8)
        precision = 8;
    // Single precision as stored tables were computed; exact for 10^0..10^8.
    divisor = static_cast<int32_t>(std::pow(10.0f, static_cast<float>(precision)) + 0.5f);
}
