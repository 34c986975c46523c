#include "framework/HoldData.h"

bool HoldData_c::isEqual(const HoldData_c& other) const
{
    if (command != other.command)
        return false;
    if (command == 'I')
        return true;
    // A newer reading of the same meter replaces the pending one.
    if (command == MeterCommand)
        return a == other.a && b == other.b && p == other.p;
    return a == other.a && b == other.b && p == other.p && q == other.q && message[0] == other.message[0]
        && message[1] == other.message[1] && message[2] == other.message[2] && message[3] == other.message[3]
        && value == other.value;
}
