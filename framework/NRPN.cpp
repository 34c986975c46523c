/*
 * Decodes NRPN controller sequences for each MIDI channel. Each channel keeps both number halves,
 * when the number last changed, and the last data MSB, so that a later CC 38 can add its 7 bits
 * below it. The overload without a time reads the system millisecond clock.
 */
#include "framework/NRPN.h"
#include "foundation/OsLib.h"
#include "framework/Milliseconds.h"

namespace {

int clampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

NRPN_c::NRPN_c()
{
    for (int i = 0; i < Channels; ++i) {
        // -1 marks a number half not yet received, so CC 6 and CC 38 cannot complete until both CC
        // 99 and CC 98 have come.
        numberMsb[i] = -1;
        numberLsb[i] = -1;
        numberTime[i] = Milliseconds::NotSet;
        dataMsb[i] = 0;
    }
}

bool NRPN_c::decode(int channel, int* cc, int* value)
{
    return decode(channel, cc, value, OsLib_c::getMilliseconds());
}

bool NRPN_c::decode(int channel, int* cc, int* value, int now)
{
    if (channel < 0 || channel >= Channels || !cc || !value)
        return false;
    // Controller values are 7 bits; anything else is pulled in before it
    // becomes part of a number.
    const int v = clampInt(*value, 0, 127);
    switch (*cc) {
    case 99:
        numberMsb[channel] = v;
        numberTime[channel] = Milliseconds::stamp(now);
        break;
    case 98:
        numberLsb[channel] = v;
        numberTime[channel] = Milliseconds::stamp(now);
        break;
    default:
        break;
    }
    // Checked for every controller. A number byte just stored has age 0 and passes.
    if (numberTime[channel] != Milliseconds::NotSet
        && Milliseconds::since(numberTime[channel], now) >= static_cast<uint32_t>(ExpiryMs))
        return false;
    const bool complete = numberMsb[channel] >= 0 && numberLsb[channel] >= 0;
    // Example: CC 99 = 1 and CC 98 = 2 give 1 * 128 + 2 = 130.
    const int number = clampInt(numberMsb[channel] * 128 + numberLsb[channel], 0, MaxValue);
    switch (*cc) {
    case 6:
        if (!complete)
            return false;
        *cc = number;
        dataMsb[channel] = v;
        *value = v;
        // Clearing the stamp turns expiry off, so later data for the same number goes out however
        // late it comes.
        numberTime[channel] = Milliseconds::NotSet;
        return true;
    case 38:
        if (!complete)
            return false;
        *cc = number;
        *value = clampInt(v + dataMsb[channel] * 128, 0, MaxValue);
        numberTime[channel] = Milliseconds::NotSet;
        return true;
    default:
        return false;
    }
}
