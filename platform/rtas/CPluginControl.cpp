/*
 * Implements how controls map values and how they display them. Continuous controls map their
 * range onto control values 0..kControlMax through a position from 0 to 1, using Position and
 * FromPosition. The linear subclass snaps that position to its steps. The log subclass maps
 * through a logarithm raised to a taper exponent, and it falls back to the plain mapping when its
 * range cannot take a logarithm. Discrete controls use the state number itself as the control
 * value and show a state text where a subclass supplies one.
 */
#include "platform/rtas/CPluginControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// The entries are in ascending order of factor. GetValueString depends on this order when it walks
// a prefix range and keeps the last entry that the value reaches.
const SPrefixEntry cStandardPrefixDictionary[] = {
    { "a", 1e-18 },
    { "f", 1e-15 },
    { "p", 1e-12 },
    { "n", 1e-9 },
    { "u", 1e-6 },
    { "m", 1e-3 },
    { "", 1.0 },
    { "k", 1e3 },
    { "M", 1e6 },
    { "G", 1e9 },
    { "T", 1e12 },
    { "P", 1e15 },
    { "E", 1e18 },
};
const int cStandardPrefixCount = static_cast<int>(std::size(cStandardPrefixDictionary));

const SPrefixEntry* ficStandardPrefix(const char* text)
{
    for (const SPrefixEntry& entry : cStandardPrefixDictionary) {
        // An exact text match is needed. A null text matches nothing, so the function returns
        // null.
        if (text != nullptr && std::strcmp(entry.text, text) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

// ---- CPluginControl ----

CPluginControl::CPluginControl(OSType id, const char* name, bool automatable)
    : id(id)
    , name(name == nullptr ? "" : name)
    , automatable(automatable)
{
}

// The clamp is the subclass's own: 0..kControlMax for a continuous control, or its state range for
// a discrete one.
void CPluginControl::SetValue(long controlValue)
{
    value = Clamp(controlValue);
}

// ---- CPluginControl_Continuous ----

CPluginControl_Continuous::CPluginControl_Continuous(OSType id, const char* name, double minimum,
    double maximum, double defaultValue, bool automatable, const SPrefixEntry* firstPrefix,
    const SPrefixEntry* lastPrefix)
    : CPluginControl(id, name, automatable)
    , minimum(minimum)
    , maximum(maximum < minimum ? minimum : maximum)
    , defaultValue(defaultValue)
    , firstPrefix(firstPrefix)
    , lastPrefix(lastPrefix)
{
}

double CPluginControl_Continuous::Position(long controlValue)
{
    // Out-of-range control values are clamped first, so a negative value reads as position 0.0.
    return static_cast<double>(std::clamp(controlValue, 0L, kControlMax)) / static_cast<double>(kControlMax);
}

long CPluginControl_Continuous::FromPosition(double position)
{
    // Written as a negated comparison so that NaN as well as negative positions give 0.
    if (!(position > 0.0)) {
        return 0;
    }
    // For example, 0.5 gives lround(1073741823.5), which is 1073741824. A position of 1 or more is
    // pinned to kControlMax.
    return position >= 1.0 ? kControlMax : std::lround(position * static_cast<double>(kControlMax));
}

long CPluginControl_Continuous::Clamp(long controlValue) const
{
    return std::clamp(controlValue, 0L, kControlMax);
}

long CPluginControl_Continuous::ConvertContinuousToControl(double continuous) const
{
    const double range = maximum - minimum;
    // An empty range gives 0 for every value. The constructor produces one when the maximum is
    // below the minimum. For example, with the range 0..10, the value 2.5 gives position 0.25.
    return range > 0.0 ? FromPosition((continuous - minimum) / range) : 0;
}

double CPluginControl_Continuous::ConvertControlToContinuous(long controlValue) const
{
    return minimum + Position(controlValue) * (maximum - minimum);
}

void CPluginControl_Continuous::GetValueString(long controlValue, char* text, int size) const
{
    if (text == nullptr || size < 1) {
        return;
    }
    const double v = ConvertControlToContinuous(controlValue);
    // The largest allowed prefix that leaves at least 1 before the point.
    const SPrefixEntry* chosen = nullptr;
    // Nothing is chosen unless both ends of the prefix range are set. The first entry wins when
    // the value is below every factor. For example, 1500 over the entries from factor 1 to "k"
    // picks "k" and prints "1.50 k".
    for (const SPrefixEntry* p = firstPrefix; p != nullptr && lastPrefix != nullptr && p <= lastPrefix; ++p) {
        if (chosen == nullptr || std::fabs(v) >= p->factor) {
            chosen = p;
        }
    }
    // Zero is printed without a prefix, because otherwise it would always get the first entry of
    // the range.
    if (chosen == nullptr || v == 0.0) {
        std::snprintf(text, static_cast<size_t>(size), "%.2f", v);
    } else {
        std::snprintf(text, static_cast<size_t>(size), "%.2f %s", v / chosen->factor, chosen->text);
    }
}

// ---- CPluginControl_Linear ----

CPluginControl_Linear::CPluginControl_Linear(OSType id, const char* name, double minimum, double maximum,
    double step, double defaultValue, bool automatable, const SPrefixEntry* firstPrefix,
    const SPrefixEntry* lastPrefix)
    : CPluginControl_Continuous(
        id, name, minimum, maximum, defaultValue, automatable, firstPrefix, lastPrefix)
    , step(step)
{
}

// The continuous base is virtual, so these base arguments apply only when this class is the most
// derived one. Otherwise the most derived class's initialiser builds the base.
CPluginControl_Linear::CPluginControl_Linear(double step)
    : CPluginControl_Continuous(0, nullptr, 0.0, 0.0, 0.0, false, nullptr, nullptr)
    , step(step)
{
}

long CPluginControl_Linear::GetNumSteps() const
{
    const double range = GetMaximum() - GetMinimum();
    // For example, 0..10 in steps of 0.5 gives 20 steps. A step or range of 0 or less gives 0,
    // which means smooth.
    return step > 0.0 && range > 0.0 ? std::lround(range / step) : 0;
}

long CPluginControl_Linear::ConvertContinuousToControl(double continuous) const
{
    const double range = GetMaximum() - GetMinimum();
    if (!(range > 0.0)) {
        return 0;
    }
    double position = (continuous - GetMinimum()) / range;
    // On a stepped control the value lands on its step.
    if (const long steps = GetNumSteps(); steps > 0) {
        // Snaps to the nearest step. For example, 0..10 in steps of 1 with the value 3.4 gives
        // position 0.34, which rounds to 0.3.
        position = std::round(position * static_cast<double>(steps)) / static_cast<double>(steps);
    }
    return FromPosition(position);
}

double CPluginControl_Linear::ConvertControlToContinuous(long controlValue) const
{
    double position = Position(controlValue);
    // A control value that falls between steps reads back as the nearest stepped value.
    if (const long steps = GetNumSteps(); steps > 0) {
        position = std::round(position * static_cast<double>(steps)) / static_cast<double>(steps);
    }
    return GetMinimum() + position * (GetMaximum() - GetMinimum());
}

// ---- CPluginControl_Log ----

CPluginControl_Log::CPluginControl_Log(OSType id, const char* name, double minimum, double maximum,
    double taper, double defaultValue, bool automatable, const SPrefixEntry* firstPrefix,
    const SPrefixEntry* lastPrefix)
    : CPluginControl_Continuous(
        id, name, minimum, maximum, defaultValue, automatable, firstPrefix, lastPrefix)
    , taper(taper > 0.0 ? taper : 1.0)
{
}

long CPluginControl_Log::ConvertContinuousToControl(double continuous) const
{
    const double low = GetMinimum();
    const double high = GetMaximum();
    // With a minimum of 0 or less, or an empty range, the logarithm is undefined, so the linear
    // base mapping is used instead.
    if (!(low > 0.0) || !(high > low)) {
        return CPluginControl_Continuous::ConvertContinuousToControl(continuous);
    }
    const double v = std::clamp(continuous, low, high);
    // Clamping keeps v / low at 1 or more, so the position stays within 0..1. For example, with
    // 20..20000 and taper 1, the value 632.46 gives log(31.62) / log(1000), which is 0.5.
    return FromPosition(std::pow(std::log(v / low) / std::log(high / low), 1.0 / taper));
}

double CPluginControl_Log::ConvertControlToContinuous(long controlValue) const
{
    const double low = GetMinimum();
    const double high = GetMaximum();
    if (!(low > 0.0) || !(high > low)) {
        return CPluginControl_Continuous::ConvertControlToContinuous(controlValue);
    }
    // The inverse of the mapping above. With taper 1, position 0.5 gives 20 × 1000^0.5, which is
    // about 632.5.
    return low * std::pow(high / low, std::pow(Position(controlValue), taper));
}

// ---- CPluginControl_Discrete ----

CPluginControl_Discrete::CPluginControl_Discrete(
    OSType id, const char* name, long minimum, long maximum, long defaultValue, bool automatable)
    : CPluginControl(id, name, automatable)
    , minimum(minimum)
    , maximum(maximum < minimum ? minimum : maximum)
    , defaultValue(defaultValue)
{
}

long CPluginControl_Discrete::Clamp(long controlValue) const
{
    // std::clamp needs minimum ≤ maximum, and the constructor ensures this by raising the maximum
    // to the minimum.
    return std::clamp(controlValue, minimum, maximum);
}

void CPluginControl_Discrete::GetValueString(long controlValue, char* text, int size) const
{
    if (text == nullptr || size < 1) {
        return;
    }
    // The value is clamped before the text lookup, so a list is never indexed outside its states.
    const long state = Clamp(controlValue);
    const char* stateText = StateText(state);
    if (stateText != nullptr) {
        std::snprintf(text, static_cast<size_t>(size), "%s", stateText);
    } else {
        std::snprintf(text, static_cast<size_t>(size), "%ld", state);
    }
}

// ---- CPluginControl_OnOff ----

CPluginControl_OnOff::CPluginControl_OnOff(
    OSType id, const char* name, long defaultValue, bool automatable, const char* const* stateTexts)
    : CPluginControl_Discrete(id, name, 0, 1, defaultValue, automatable)
    , texts { stateTexts != nullptr && stateTexts[0] != nullptr ? stateTexts[0] : "off",
        stateTexts != nullptr && stateTexts[1] != nullptr ? stateTexts[1] : "on" }
{
}

const char* CPluginControl_OnOff::StateText(long state) const
{
    // Every nonzero state reads as the second text.
    return texts[state != 0 ? 1 : 0].c_str();
}

// ---- CPluginControl_List ----

CPluginControl_List::CPluginControl_List(
    OSType id, const char* name, std::vector<std::string> entries, long defaultValue, bool automatable)
    : CPluginControl_Discrete(
        id, name, 0, entries.empty() ? 0 : static_cast<long>(entries.size()) - 1, defaultValue, automatable)
    , entries(std::move(entries))
{
}

const char* CPluginControl_List::GetEntry(long index) const
{
    // Returns null for indexes outside the list, and GetValueString then prints the number. For
    // example, a list with no entries has the range 0..0, so state 0 prints "0".
    return index >= 0 && index < GetNumEntries() ? entries[static_cast<size_t>(index)].c_str() : nullptr;
}
