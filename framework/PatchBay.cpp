/*
 * Keeps two tables of audio routes, fixed and conditional, and hands each route's buffers to the
 * parts that a registry record lists for it. registerRouteInd puts a route in the fixed table when
 * its row range and condition parameter are all -1, and in the conditional table otherwise. A
 * fixed route is applied to its parts at once. A conditional route is applied later, by doRoute
 * for a whole row or by setRoute for one part.
 */
#include "framework/PatchBay.h"

#include "framework/ModuleRecords.h"
#include "framework/Part.h"

#include <climits>
#include <new>

namespace {

bool fitsShort(int v)
{
    // Route fields are int16_t, so a value such as 40000 is refused here instead of wrapping when
    // it is stored.
    return v >= INT16_MIN && v <= INT16_MAX;
}

} // namespace

bool PatchBay_c::coversRow(int row) const
{
    // A -1 at either end leaves that end open: lowest 3 and highest -1 covers row 3 and every row
    // above it.
    return (lowest == -1 || row >= lowest) && (highest == -1 || row <= highest);
}

bool PatchBay_c::overlaps(const PatchBay_c& other) const
{
    // Open ends widen to the int limits before comparing. For example, 2..5 against -1..1 compares
    // INT_MIN..1, and 2 <= 1 fails, so the two do not overlap.
    const int lo = lowest == -1 ? INT_MIN : lowest;
    const int hi = highest == -1 ? INT_MAX : highest;
    const int otherLo = other.lowest == -1 ? INT_MIN : other.lowest;
    const int otherHi = other.highest == -1 ? INT_MAX : other.highest;
    return lo <= otherHi && otherLo <= hi;
}

bool PatchBay_c::holdsFor(int row) const
{
    if (!coversRow(row))
        return false;
    if (condParam == -1)
        return true;
    // A conditional route with a parameter but no condPart never holds.
    return condPart != nullptr && condPart->getParaVal(row, condParam) == condValue;
}

AudioPatchBay_c::AudioPatchBay_c(int fixedCap, int condCap, ModuleRecords_i* records)
    : fixedCapacity(fixedCap > 0 ? fixedCap : 0)
    , condCapacity(condCap > 0 ? condCap : 0)
    , registry(records)
{
    // The constructor's records hold the empty values.
    fixedTable = new (std::nothrow) PatchBay_c[static_cast<size_t>(fixedCapacity) + 1];
    condTable = new (std::nothrow) PatchBay_c[static_cast<size_t>(condCapacity) + 1];
    // When either table or the registry is missing, every route call below does nothing and
    // registration returns false.
    valid = registry != nullptr && fixedTable != nullptr && condTable != nullptr;
}

AudioPatchBay_c::~AudioPatchBay_c()
{
    delete[] fixedTable;
    delete[] condTable;
}

bool AudioPatchBay_c::registerRoute(
    const char* name, int record, InBuffer2_c* first, InBuffer2_c* second, Part_c* part, int param, int value)
{
    return registerRouteInd(name, record, -1, -1, first, second, part, param, value);
}

bool AudioPatchBay_c::registerRouteInd(const char* name, int record, int lowest, int highest,
    InBuffer2_c* first, InBuffer2_c* second, Part_c* part, int param, int value)
{
    // Negative records are refused, including -1.
    if (!valid || record < 0 || !fitsShort(record) || !fitsShort(lowest) || !fitsShort(highest)
        || !fitsShort(param) || !fitsShort(value))
        return false;
    PatchBay_c route;
    route.name = name;
    route.module = static_cast<int16_t>(record);
    route.first = first;
    route.second = second;
    route.lowest = static_cast<int16_t>(lowest);
    route.highest = static_cast<int16_t>(highest);
    route.condPart = part;
    route.condParam = static_cast<int16_t>(param);
    route.condValue = static_cast<int16_t>(value);
    if (lowest == -1 && highest == -1 && param == -1) {
        if (!registerRouteInd(fixedTable, &fixedCount, fixedCapacity, route))
            return false;
        // The route just appended is the last one; row -1 makes its parts take the buffers through
        // setOutBufFixed.
        doRouteModule(fixedTable, -1, fixedCount - 1);
        return true;
    }
    return registerRouteInd(condTable, &condCount, condCapacity, route);
}

bool AudioPatchBay_c::registerRouteInd(PatchBay_c* table, int* count, int capacity, const PatchBay_c& route)
{
    // A capacity of 0 accepts no routes.
    if (table == nullptr || count == nullptr || *count < 0 || *count >= capacity)
        return false;
    for (int i = 0; i < *count; ++i) {
        const PatchBay_c& r = table[i];
        // The second buffer is not compared, so a route differing from an existing one only in it
        // is still refused.
        if (r.module == route.module && r.first == route.first && r.overlaps(route)
            && r.condPart == route.condPart && r.condParam == route.condParam
            && r.condValue == route.condValue)
            return false;
    }
    table[(*count)++] = route;
    return true;
}

void AudioPatchBay_c::doRouteModule(PatchBay_c* table, int row, int index)
{
    if (!valid || table == nullptr || index < 0)
        return;
    // A table that is neither member gives a count of 0, so nothing is routed.
    const int count = table == fixedTable ? fixedCount : table == condTable ? condCount : 0;
    if (index >= count)
        return;
    const PatchBay_c& r = table[index];
    for (int i = registry->getRecordPartCount(r.module) - 1; i >= 0; --i) {
        Part_c* p = registry->getRecordPart(r.module, i);
        if (p == nullptr)
            continue;
        if (row == -1)
            p->setOutBufFixed(r.first, r.second);
        else
            p->setOutBuf(row, r.first, r.second);
    }
}

void AudioPatchBay_c::doRoute(int row)
{
    if (!valid)
        return;
    // Every holding route is applied in table order, unlike setRoute, which stops at the first.
    for (int i = 0; i < condCount; ++i)
        if (condTable[i].holdsFor(row))
            doRouteModule(condTable, row, i);
}

bool AudioPatchBay_c::recordHolds(int record, Part_c* part) const
{
    for (int i = registry->getRecordPartCount(record) - 1; i >= 0; --i)
        if (registry->getRecordPart(record, i) == part)
            return true;
    return false;
}

void AudioPatchBay_c::setRoute(Part_c* part, int row)
{
    if (!valid || part == nullptr)
        return;
    for (int i = 0; i < condCount; ++i) {
        const PatchBay_c& r = condTable[i];
        // Only the asking part is given buffers, and only when the route's record lists it.
        if (r.holdsFor(row) && recordHolds(r.module, part)) {
            part->setOutBuf(row, r.first, r.second);
            return;
        }
    }
}

const PatchBay_c* AudioPatchBay_c::getFixedRoute(int i) const
{
    return valid && i >= 0 && i < fixedCount ? &fixedTable[i] : nullptr;
}

const PatchBay_c* AudioPatchBay_c::getCondRoute(int i) const
{
    return valid && i >= 0 && i < condCount ? &condTable[i] : nullptr;
}
