/*
 * Holds one parameter's integer value with the values derived from it and formats it for display,
 * all steered by the column description that spec points to. Each create function frees old data,
 * fills the spec through def, then sets the default through setValue. setValue is the one place
 * where val, the normalised fl01, the display-unit fl, the gain vol and the point exact are
 * updated together. Hosts write through setFl01, which warps and rounds a 0..1 position to a step
 * and may keep the unrounded point in exact for getBetween. Texts and arrays sit in data, owned by
 * the parameter; changing a range first gives the parameter a private spec copy.
 */
#include "framework/Parameter.h"

#include "foundation/SafeDivision.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// High is checked before low, so with low > high the result is low: clampInt(5, 7, 3) gives 3,
// then 7.
int clampInt(int v, int low, int high)
{
    if (v > high)
        v = high;
    if (v < low)
        v = low;
    return v;
}

// A factor within ±0.01 counts as linear, which also keeps the division by logFactor in
// warpToNormalised away from zero.
bool isWarped(float logFactor)
{
    return logFactor > 0.01f || logFactor < -0.01f;
}

// Rule of the normalised mapping, value side: x in the range's 0..1 warped.
float warpToNormalised(float x, float logFactor)
{
    if (!isWarped(logFactor))
        return x;
    // With k = logFactor, f = ln((e^k − 1)x + 1)/k, so x 0 gives 0 and x 1 gives 1; with k 1, x
    // 0.5 gives about 0.62.
    float f = std::log(std::exp(logFactor) * x - x + 1.0f) / logFactor;
    // Only a value outside its range (x < 0 or x > 1) or an absurd factor
    // gets here; keep the result a number.
    if (!std::isfinite(f))
        f = x <= 0.0f ? 0.0f : 1.0f;
    // Single-precision rounding lands the top value a hair above 1 for some
    // factors; hosts get exactly 0..1. A falling curve gives the bottom as
    // -0 (0 divided by a negative factor), which hosts show with its sign.
    return f > 0.0f ? (f > 1.0f ? 1.0f : f) : 0.0f;
}

// Copies length bytes and appends two zero bytes, so the copy is terminated even if text was not
// within length. It returns null when allocation fails, and callers then store no text.
char* copyText(const char* text, size_t length)
{
    char* copy = static_cast<char*>(std::malloc(length + 2));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = 0;
    copy[length + 1] = 0;
    return copy;
}

// Index 0..11 is the pitch within an octave; printNote clamps its index into that range.
const char* const NoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

} // namespace

void Parameter_c::freeData()
{
    if (data == nullptr)
        return;
    // Frees by the spec's current type, so it must run before def changes that type, which is why
    // every create function calls it first. String data was made with new, the others with malloc
    // or calloc.
    if (spec != nullptr && spec->type == ParaType_t::String)
        delete static_cast<Qua::String_c*>(data);
    else
        std::free(data); // CharPtr and FloatArray are malloc blocks
    data = nullptr;
}

// Data is freed first, while the spec still tells its type. The spec is deleted only when it is a
// private copy (source set); a shared spec belongs to the column.
void Parameter_c::deleteParaSpecPtrDerived()
{
    freeData();
    if (spec != nullptr && spec->source != nullptr) {
        delete spec;
        spec = nullptr;
    }
}

// ---- creation ----

void Parameter_c::createNum(const char* name, const char* unit, float logFactor, int low, int high, int precision,
    int def, int displayLength)
{
    if (spec == nullptr)
        return;
    freeData();
    // The default is clamped into low..high before it is stored, so reset and the setValue below
    // start inside the range.
    spec->def(name, unit, ParaType_t::Num, low, high, clampInt(def, low, high), precision);
    spec->logFactor = logFactor;
    spec->displayLength = static_cast<int16_t>(displayLength);
    // Uses the precision def just stored; the divisor then scales fl in setValue.
    spec->setPrecisionDivisors();
    // Runs last, so fl01, fl and the other cached values come from the finished spec.
    setValue(spec->defValue);
}

void Parameter_c::createEnu(const char* name, const char* unit, int low, int high, int width, int def,
    const char* entries, const char* const* alternatives)
{
    // A width below 1 would divide by zero in every lookup.
    if (spec == nullptr || entries == nullptr || width > MaxEnuWidth || width < 1)
        return;
    freeData();
    // For Enu the precision field holds the item width, not a decimal count; enuItem steps through
    // the packed list by it.
    spec->def(name, unit, ParaType_t::Enu, low, high, clampInt(def, low, high), width);
    spec->enuValues = entries;
    // The alternatives are searched only by setEnuVal, and only when the main list has no match.
    spec->enuAlternatives = alternatives;
    setValue(spec->defValue);
}

void Parameter_c::createOnOff(const char* name, int def)
{
    if (spec == nullptr)
        return;
    freeData();
    // Items are three characters wide, so value 0 reads "Off" and value 1 reads "On " from the
    // packed text.
    spec->def(name, "", ParaType_t::OnOff, 0, 1, clampInt(def, 0, 1), 3);
    spec->enuValues = "OffOn ";
    setValue(spec->defValue);
}

void Parameter_c::createVolume(const char* name, int lowDb, int highDb, int def, bool minusInf)
{
    if (spec == nullptr)
        return;
    freeData();
    // Values count fifth-dB steps: lowDb −60 and highDb 6 give −300..30; with minusInf one more
    // step, −301, is added below and stands for silence.
    const int low = 5 * lowDb - (minusInf ? 1 : 0);
    const int high = 5 * highDb;
    spec->def(name, "dB", ParaType_t::Volume, low, high, clampInt(def, low, high), 0);
    spec->logFactor = 0.0f;
    spec->enuValues = nullptr;
    // Precision 0 gives divisor 1, so fl equals the step count.
    spec->setPrecisionDivisors();
    if (minusInf)
        spec->flags.set(ParaSpec_c::MinusInfinity);
    else
        spec->flags.clear(ParaSpec_c::MinusInfinity);
    spec->flags.clear(ParaSpec_c::Infinity);
    setValue(spec->defValue);
}

void Parameter_c::createNote(const char* name, int low, int high, int precision, int def)
{
    if (spec == nullptr)
        return;
    freeData();
    // With precision 2 the value carries hundredths of a note (divisor 100), which printNote shows
    // as cents; precision 0 is whole notes.
    spec->def(name, "", ParaType_t::Note, low, high, clampInt(def, low, high), precision);
    spec->flags.set(ParaSpec_c::NoteName);
    spec->enuValues = nullptr;
    spec->setPrecisionDivisors();
    setValue(spec->defValue);
}

void Parameter_c::createChannel(const char* name, int low, int high, int def)
{
    if (spec == nullptr)
        return;
    freeData();
    spec->def(name, "", ParaType_t::Channel, low, high, clampInt(def, low, high), 0);
    spec->setPrecisionDivisors();
    setValue(spec->defValue);
}

// Requires a spec: both callers return earlier when it is null. The flags change on whatever spec
// the parameter points to, the shared one unless a private copy exists.
void Parameter_c::setPathDisplayFlags(bool leafOnly, bool stripExtension)
{
    if (leafOnly)
        spec->flags.set(ParaSpec_c::LeafOnly);
    else
        spec->flags.clear(ParaSpec_c::LeafOnly);
    if (stripExtension)
        spec->flags.set(ParaSpec_c::StripExtension);
    else
        spec->flags.clear(ParaSpec_c::StripExtension);
}

void Parameter_c::createCharPtr(const char* name, bool leafOnly, bool stripExtension, const char* text)
{
    if (spec == nullptr)
        return;
    freeData();
    spec->def(name, "", ParaType_t::CharPtr, 0, 0, 0, 0);
    // enuValues keeps the reset text; reset copies it into data again.
    spec->enuValues = text;
    setPathDisplayFlags(leafOnly, stripExtension);
    // The value stays 0 in the range 0..0; the text lives in data.
    if (text != nullptr)
        setCharPtr(text);
    setValue(spec->defValue);
}

void Parameter_c::createString(const char* name, bool leafOnly, bool stripExtension)
{
    if (spec == nullptr)
        return;
    freeData();
    spec->def(name, "", ParaType_t::String, 0, 0, 0, 0);
    setPathDisplayFlags(leafOnly, stripExtension);
    // No text object exists until the first setString; until then data is null and readers see no
    // text.
    setValue(spec->defValue);
}

void Parameter_c::createFloatArray(const char* name, int count)
{
    if (spec == nullptr)
        return;
    freeData();
    // Clamped to 0..INT16_MAX because the count is kept in the 16-bit precision field.
    count = clampInt(count, 0, INT16_MAX);
    spec->def(name, "", ParaType_t::FloatArray, 0, 0, 0, count);
    spec->flags.clear(ParaSpec_c::LeafOnly);
    // One spare element, so an empty array still has an element to clamp to;
    // cleared, so nothing unset is ever written into a chunk.
    data = std::calloc(static_cast<size_t>(count) + 1, sizeof(float));
    setValue(spec->defValue);
}

// ---- reading ----

float Parameter_c::getDef() const
{
    if (spec == nullptr)
        return 0.5f;
    // Computed like fl01 in setValue, but a range below 1 or a missing spec gives the middle, 0.5,
    // where setValue uses 0. Low 0, high 100, default 25 without warp gives 0.25.
    const int64_t range = int64_t(spec->highValue) - spec->lowValue;
    if (range < 1)
        return 0.5f;
    const float x = static_cast<float>(int64_t(spec->defValue) - spec->lowValue) / static_cast<float>(range);
    return warpToNormalised(x, spec->logFactor);
}

// When size is at least 1, dst is emptied first and then gets at most size − 1 characters, so it
// always ends in a zero.
void Parameter_c::getName(char* dst, int size) const
{
    if (dst == nullptr || size < 1)
        return;
    dst[0] = 0;
    if (spec == nullptr || spec->name == nullptr)
        return;
    std::strncat(dst, spec->name, static_cast<size_t>(size - 1));
}

void Parameter_c::getUnit(char* dst, int size) const
{
    // Unlike getName, dst is left untouched when there is no unit.
    if (dst == nullptr || size < 1 || spec == nullptr || spec->unit == nullptr)
        return;
    dst[0] = 0;
    std::strncat(dst, spec->unit, static_cast<size_t>(size - 1));
}

// Zero-based position of a value in the packed list: value 5 in range 3..9 is item 2. Needs a
// spec.
int Parameter_c::enuItemIndex(int value) const
{
    return clampInt(value, spec->lowValue, spec->highValue) - spec->lowValue;
}

// The item of a value (clamped into the range). The packed list covers the
// range: that is the promise of whoever defined the column.
const char* Parameter_c::enuItem(int value) const
{
    // The byte offset is index times width: width 3, index 2 starts at byte 6.
    return spec->enuValues + static_cast<std::ptrdiff_t>(enuItemIndex(value)) * spec->precision;
}

void Parameter_c::getEnuVal(char* dst, int size) const
{
    copyEnuItem(val, dst, size);
}

void Parameter_c::copyEnuItem(int value, char* dst, int size) const
{
    if (dst == nullptr || size < 1)
        return;
    dst[0] = 0;
    if (spec == nullptr || spec->enuValues == nullptr || spec->precision < 1)
        return;
    // One item, cut to fit dst: width 8 into a 5-byte dst copies 4 characters. strncat also stops
    // at a zero inside the item.
    const int width = spec->precision < size - 1 ? spec->precision : size - 1;
    std::strncat(dst, enuItem(value), static_cast<size_t>(width));
}

namespace {

// The value of text in one packed list: only the first occurrence counts,
// and only when it starts an item.
bool findItem(const char* list, const char* text, int width, int low, int* value)
{
    if (list == nullptr || text == nullptr)
        return false;
    const char* hit = std::strstr(list, text);
    if (hit == nullptr)
        return false;
    const std::ptrdiff_t offset = hit - list;
    // strstr needs the packed list to end in a zero. A hit that starts inside an item rejects the
    // text rather than searching on: "f" in "OffOn " hits offset 1, not a multiple of 3.
    if (offset % width != 0)
        return false;
    // Item number plus the range's low end gives the value; the 64-bit sum is capped at INT32_MAX.
    const int64_t v = int64_t(offset / width) + low;
    *value = v > INT32_MAX ? INT32_MAX : static_cast<int>(v);
    return true;
}

} // namespace

// 0 stands for no match as well as for a matching value of 0.
int Parameter_c::getEnuIdx(const char* text) const
{
    if (spec == nullptr || spec->enuValues == nullptr || spec->precision < 1)
        return 0;
    int v = 0;
    return findItem(spec->enuValues, text, spec->precision, spec->lowValue, &v) ? v : 0;
}

void Parameter_c::getCharPtr(char* dst, int size) const
{
    if (dst == nullptr || size < 1)
        return;
    dst[0] = 0;
    const char* text = getCharPtrText();
    if (text != nullptr)
        std::strncat(dst, text, static_cast<size_t>(size - 1));
}

// Text only for a CharPtr column; null for every other type and when no text is set, which is how
// an empty text is stored.
const char* Parameter_c::getCharPtrText() const
{
    if (spec == nullptr || spec->type != ParaType_t::CharPtr)
        return nullptr;
    return static_cast<const char*>(data);
}

const Qua::String_c* Parameter_c::getStringPtr() const
{
    if (spec == nullptr || spec->type != ParaType_t::String)
        return nullptr;
    return static_cast<const Qua::String_c*>(data);
}

// Gives text for Enu (the current item), String and CharPtr; every other type leaves out empty.
void Parameter_c::getString(Qua::String_c* out) const
{
    if (out == nullptr)
        return;
    out->clear();
    if (spec == nullptr)
        return;
    switch (spec->type) {
    case ParaType_t::Enu: {
        // Holds the widest item and its zero, since createEnu takes no width above MaxEnuWidth.
        char item[MaxEnuWidth + 1];
        getEnuVal(item, sizeof item);
        out->assign(item);
        break;
    }
    case ParaType_t::String:
        if (data != nullptr)
            *out = *static_cast<const Qua::String_c*>(data);
        break;
    case ParaType_t::CharPtr:
        if (data != nullptr)
            out->assign(static_cast<const char*>(data));
        break;
    default:
        break;
    }
}

void Parameter_c::getPath(Tool::Disk::Path_c* out) const
{
    if (out == nullptr)
        return;
    Qua::String_c text;
    getString(&text);
    *out = Tool::Disk::Path_c(text);
}

// The count lives in the precision field (see createFloatArray); 0 while no array is allocated.
int Parameter_c::getFloatCount() const
{
    if (spec == nullptr || spec->type != ParaType_t::FloatArray || data == nullptr)
        return 0;
    return spec->precision > 0 ? spec->precision : 0;
}

float* Parameter_c::getFloatArrayPtr()
{
    if (getFloatCount() <= 0)
        return nullptr;
    return static_cast<float*>(data);
}

// The index is clamped into 0..count − 1; with count 0 it reads the spare element createFloatArray
// allocates.
float Parameter_c::getFloatArray(int i) const
{
    if (spec == nullptr || spec->type != ParaType_t::FloatArray || data == nullptr)
        return 0.0f;
    const int count = getFloatCount();
    return static_cast<const float*>(data)[clampInt(i, 0, count > 0 ? count - 1 : 0)];
}

// ---- display ----

void Parameter_c::getDisplay(Qua::String_c& out)
{
    // "Error!" stays when the spec is missing or a branch cannot print; the Enu and number
    // branches also use it as the sign that no infinity text was chosen.
    out = "Error!";
    if (spec == nullptr || spec->precision < 0)
        return;
    char text[64];
    switch (spec->type) {
    case ParaType_t::Enu:
    case ParaType_t::OnOff: {
        if (spec->enuValues == nullptr || spec->precision < 1)
            return;
        // One value for the whole text. Automation may write while a host
        // asks for the text: only a value out of range is stored back, and
        // only if it is still there.
        const int read = val;
        const int v = clampInt(read, spec->lowValue, spec->highValue);
        if (v != read)
            val.replace(read, v);
        if (spec->flags.isSet(ParaSpec_c::MinusInfinity) && v == spec->lowValue)
            out = "-oo";
        if (spec->flags.isSet(ParaSpec_c::Infinity) && v == spec->highValue)
            out = "oo";
        if (out == "Error!") {
            copyEnuItem(v, text, sizeof text);
            out = text;
        }
        return;
    }
    case ParaType_t::Channel:
        // Values are zero-based and 16 means every channel: 0 shows "01", 15 shows "16".
        if (val == 16)
            out = "all";
        else {
            std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(val) + 1);
            out = text;
        }
        return;
    case ParaType_t::Note:
        printNote(out);
        return;
    case ParaType_t::Volume:
        printVolume(out);
        return;
    case ParaType_t::CharPtr:
        printText(out, static_cast<const char*>(data));
        return;
    case ParaType_t::Pan:
        // Negative values are a share to the left, positive to the right: −30 shows "30% L", 25
        // shows "  25% R", 0 the centre.
        if (val < 0)
            std::snprintf(text, sizeof text, "%lld%% L", -static_cast<long long>(val));
        else if (val > 0)
            std::snprintf(text, sizeof text, "  %d%% R", val.load());
        else
            std::snprintf(text, sizeof text, "< C >");
        out = text;
        return;
    case ParaType_t::String: {
        const Qua::String_c* s = static_cast<const Qua::String_c*>(data);
        printText(out, s != nullptr ? s->c_str() : nullptr);
        return;
    }
    default:
        printNumber(out);
        return;
    }
}

// With neither display flag the text shows as stored; otherwise it is taken as a path, the leaf
// first, then the extension stripped from it.
void Parameter_c::printText(Qua::String_c& out, const char* text) const
{
    out.clear();
    if (text == nullptr)
        return;
    const bool leaf = spec->flags.isSet(ParaSpec_c::LeafOnly);
    const bool strip = spec->flags.isSet(ParaSpec_c::StripExtension);
    if (!leaf && !strip) {
        out = text;
        return;
    }
    Tool::Disk::Path_c path(text);
    if (leaf)
        path = path.getLeaf();
    if (strip)
        path = path.getExtStripped();
    out = path;
}

void Parameter_c::printNumber(Qua::String_c& out) const
{
    // Relies on out still holding "Error!" from getDisplay; an infinity text replaces it and ends
    // the function.
    if (spec->flags.isSet(ParaSpec_c::MinusInfinity) && val == spec->lowValue)
        out = "-oo";
    if (spec->flags.isSet(ParaSpec_c::Infinity) && val == spec->highValue)
        out = "oo";
    if (out != "Error!")
        return;
    char text[64];
    const int p = spec->precision;
    // Precision 0 prints whole numbers, with a thousands point from 1001 up: 12345 shows "12.345",
    // while 1000 shows "1000".
    if (p == 0) {
        if (val >= 1001)
            std::snprintf(text, sizeof text, "%d.%03d", val.load() / 1000, val.load() % 1000);
        else
            std::snprintf(text, sizeof text, "%d", val.load());
        out = text;
        return;
    }
    // Precision 2 with a unit beginning with '%' prints the raw value, not value / 100.
    if (p == 2 && spec->unit != nullptr && spec->unit[0] == '%') {
        std::snprintf(text, sizeof text, "%d", val.load());
        out = text;
        return;
    }
    // Guards the divisions below; out then stays "Error!".
    if (spec->divisor < 1)
        return;
    // Division truncates toward zero, so −50 / 100 gives q 0 and m −50; the minus branch prints
    // "-0.50", and −150 prints "-1.50".
    const long long q = val / spec->divisor;
    const long long m = val % spec->divisor;
    // Built as the format of the stored displays was: a quotient, a point and
    // a remainder with leading zeros; values between -1 and 0 keep their sign.
    char format[32];
    if (m < 0) {
        // The format is built at run time to put the precision into the remainder's zero-padded
        // width.
        std::snprintf(format, sizeof format, "-%%lld.%%0%dlld", p);
        std::snprintf(text, sizeof text, format, -q, -m);
    } else {
        std::snprintf(format, sizeof format, "%%lld.%%0%dlld", p);
        std::snprintf(text, sizeof text, format, q, m);
    }
    out = text;
    const int n = spec->displayLength;
    // displayLength cuts the text to that many characters, not counting a leading minus: length 4
    // turns "3.14159" into "3.14".
    if (n >= 1) {
        const size_t keep = static_cast<size_t>(n) + (out[0] == '-' ? 1 : 0);
        if (out.size() > keep)
            out.resize(keep);
    }
}

// Each step is 0.2 dB: 7 prints "1.4", −7 prints "-1.4"; below −49 only whole dB are printed, −63
// showing "-12".
void Parameter_c::printVolume(Qua::String_c& out) const
{
    if (spec->flags.isSet(ParaSpec_c::MinusInfinity) && val == spec->lowValue) {
        out = "-oo";
        return;
    }
    char text[64];
    const long long v = val;
    if (v >= 0)
        std::snprintf(text, sizeof text, "%lld.%lld", v / 5, (v % 5) * 2);
    else if (v >= -49)
        std::snprintf(text, sizeof text, "-%lld.%lld", -v / 5, (-v % 5) * 2);
    else
        std::snprintf(text, sizeof text, "-%lld", -v / 5);
    out = text;
}

void Parameter_c::printNote(Qua::String_c& out) const
{
    if (spec->divisor == 0)
        return;
    char text[64];
    // 128 stands for every note.
    if (val == 128) {
        out = "all";
        return;
    }
    // n is the note number; subtracting 2 from the octave makes note 60 print as C3 (60 / 12 = 5).
    // For a negative n truncating division leaves pitch negative, hence the clamps.
    const long long n = val / spec->divisor;
    const long long octave = n / 12;
    long long pitch = n - 12 * octave;
    if (pitch < 0)
        pitch = 0;
    if (pitch > 11)
        pitch = 11;
    // Precision 2: the remainder is cents, so 6025 with divisor 100 prints "C3 25c".
    if (spec->precision == 2) {
        std::snprintf(text, sizeof text, "%s%lld %02lldc", NoteNames[pitch], octave - 2,
            static_cast<long long>(val) % spec->divisor);
    } else if (spec->precision == 0) {
        if (spec->flags.isSet(ParaSpec_c::NoteName))
            std::snprintf(text, sizeof text, "%s%lld", NoteNames[pitch], octave - 2);
        else
            std::snprintf(text, sizeof text, "%d", val.load());
    } else {
        // Other precisions leave out as "Error!".
        return;
    }
    out = text;
}

// ---- writing ----

void Parameter_c::setValue(int v)
{
    if (spec == nullptr)
        return;
    // Stores v as given; callers that need the range enforced clamp first, as setVal does.
    val = v;
    const int64_t range = int64_t(spec->highValue) - spec->lowValue;
    // fl01 is v's place in the range, then warped: low 0, high 200, v 50 gives 0.25 without warp.
    const float x = range < 1 ? 0.0f
                              : static_cast<float>(int64_t(v) - spec->lowValue) / static_cast<float>(range);
    fl01 = warpToNormalised(x, spec->logFactor);
    // fl is the value in display units: v 314 with precision 2 (divisor 100) gives 3.14.
    fl = so_fdiv(static_cast<float>(v), static_cast<float>(spec->divisor));
    // Only Volume columns get a gain; every other type reads 0.
    vol = spec->type == ParaType_t::Volume ? stepVol(v) : 0.0f;
    // exact is reset to the step itself; setFl01 may then replace it with the point between steps.
    exact = static_cast<float>(v);
}

// The silent bottom gives 0; otherwise v 0 gives gain 1 and each step multiplies by the constant,
// so 30 steps give about 2.0.
float Parameter_c::stepVol(int v) const
{
    if (v == spec->lowValue && spec->flags.isSet(ParaSpec_c::MinusInfinity))
        return 0.0f;
    return std::pow(1.0233738422393799f, static_cast<float>(v));
}

// Clamps into the current range before storing, unlike setValue.
void Parameter_c::setVal(int v)
{
    if (spec == nullptr)
        return;
    setValue(clampInt(v, spec->lowValue, spec->highValue));
}

void Parameter_c::setFl01(float x)
{
    if (spec == nullptr)
        return;
    // A NaN must never reach the integer conversion below.
    if (std::isnan(x))
        x = 0.0f;
    // Keeps x within 0..1, so the warp and the range product stay inside the range.
    if (x < 0.0f)
        x = 0.0f;
    if (x > 1.0f)
        x = 1.0f;
    const float logFactor = spec->logFactor;
    if (isWarped(logFactor)) {
        // The inverse of warpToNormalised, in double: (e^(xk) − 1)/(e^k − 1); with k 1, x 0.62
        // maps back to about 0.5.
        const double w = (std::exp(double(x) * logFactor) - 1.0) / (std::exp(double(logFactor)) - 1.0);
        x = std::isfinite(w) ? static_cast<float>(w) : (x < 0.5f ? 0.0f : 1.0f);
    }
    const int low = spec->lowValue;
    const int high = spec->highValue;
    // An empty or inverted range (low ≥ high) leaves v at low.
    int v = low;
    // The point itself, before the rounding bias below.
    float at = static_cast<float>(low);
    if (low < high) {
        const float range = static_cast<float>(int64_t(high) - low);
        at = range * x + static_cast<float>(low);
        // The +0.1 lifts a product just under a whole step over it before truncation: 2.9999
        // becomes 3.0999 and gives 3, not 2.
        float t = range * x + 0.1f + static_cast<float>(low);
        // Truncation goes toward zero, so a negative t moves 0.2 lower to undo the bias on that
        // side: at −3.0 gives t −2.9, then −3.1, so v −3.
        if (t < 0.0f)
            t -= 0.2f;
        // Float rounding of a wide range can land outside it, where the
        // conversion would be undefined.
        if (double(t) >= double(high))
            v = high;
        else if (double(t) <= double(low))
            v = low;
        else
            v = static_cast<int>(t);
    }
    setValue(v);
    val = clampInt(val, low, high);
    // exact keeps the unrounded point when it lies 0.001 or more from the step: on 0..9, x 0.55
    // gives at 4.95 while val is 5.
    if (std::fabs(at - static_cast<float>(val)) >= 0.001f)
        exact = at;
}

Parameter_c::Between_t Parameter_c::getBetween() const
{
    if (spec == nullptr)
        return { 0, 0.0f };
    const int v = val;
    const float at = exact;
    // A read between a write's stores of the step and the point sees the
    // step alone.
    if (!(std::fabs(at - static_cast<float>(v)) < 1.0f))
        return { v, 0.0f };
    // A silent Volume bottom is never blended from; the step above it is the lowest start.
    const bool silentBottom
        = spec->type == ParaType_t::Volume && spec->flags.isSet(ParaSpec_c::MinusInfinity);
    if (silentBottom && v == spec->lowValue)
        return { v, 0.0f };
    const int lowest = silentBottom ? spec->lowValue + 1 : spec->lowValue;
    // exact 4.95 gives step 4 and share 0.95; exact equal to the step gives share 0.
    const int step = static_cast<int>(std::floor(at));
    if (step < lowest)
        return { lowest, 0.0f };
    // At or above the top there is no next step to blend toward.
    if (step >= spec->highValue)
        return { spec->highValue, 0.0f };
    return { step, at - static_cast<float>(step) };
}

// Blends the gains of the two steps around the point linearly: share 0.95 between steps 4 and 5
// takes 5% of step 4's gain and 95% of step 5's.
float Parameter_c::getVolBetween() const
{
    if (spec == nullptr || spec->type != ParaType_t::Volume)
        return getVol();
    const Between_t b = getBetween();
    const float g = stepVol(b.step);
    return b.share > 0.0f ? g + (stepVol(b.step + 1) - g) * b.share : g;
}

// The same point in display units: step 4, share 0.95 and divisor 1 give 4.95.
float Parameter_c::getFlBetween() const
{
    if (spec == nullptr)
        return 0.0f;
    const Between_t b = getBetween();
    return so_fdiv(static_cast<float>(b.step) + b.share, static_cast<float>(spec->divisor));
}

void Parameter_c::setEnuVal(const char* text)
{
    if (spec == nullptr || text == nullptr || spec->enuValues == nullptr || spec->precision < 1)
        return;
    const int width = spec->precision;
    int v = 0;
    if (findItem(spec->enuValues, text, width, spec->lowValue, &v)) {
        setVal(v);
        return;
    }
    // Without alternatives, a text not in the main list sets the default.
    if (spec->enuAlternatives == nullptr) {
        setVal(spec->defValue);
        return;
    }
    // The alternatives are searched in order; when none matches, the value is left as it was.
    for (const char* const* list = spec->enuAlternatives; *list != nullptr; ++list) {
        if (findItem(*list, text, width, spec->lowValue, &v)) {
            setVal(v);
            return;
        }
    }
}

void Parameter_c::setCharPtr(const char* text)
{
    if (spec == nullptr || text == nullptr)
        return;
    switch (spec->type) {
    case ParaType_t::String:
        setString(Qua::String_c(text));
        return;
    case ParaType_t::CharPtr: {
        // Texts are cut to MaxCharPtrLength characters; an empty text is stored as null.
        const size_t length = strnlen(text, MaxCharPtrLength);
        // The copy is made before the old text is freed, so text may point into data itself.
        char* copy = length == 0 ? nullptr : copyText(text, length);
        std::free(data);
        data = copy;
        return;
    }
    case ParaType_t::Enu:
        setEnuVal(text);
        return;
    default:
        return;
    }
}

// Non-String columns take the text through setCharPtr. For String, a new object replaces the old
// only when allocation succeeds; otherwise the old text stays.
void Parameter_c::setString(const Qua::String_c& text)
{
    if (spec == nullptr)
        return;
    if (spec->type != ParaType_t::String) {
        setCharPtr(text.c_str());
        return;
    }
    Qua::String_c* copy = new (std::nothrow) Qua::String_c(text);
    if (copy == nullptr)
        return;
    delete static_cast<Qua::String_c*>(data);
    data = copy;
}

void Parameter_c::setPath(const Tool::Disk::Path_c& path)
{
    setString(path);
}

// An index out of range writes the nearest end element; with count 0 it writes the spare element.
void Parameter_c::setFloatArray(int i, float v)
{
    if (data == nullptr || spec == nullptr || spec->type != ParaType_t::FloatArray)
        return;
    const int count = getFloatCount();
    static_cast<float*>(data)[clampInt(i, 0, count > 0 ? count - 1 : 0)] = v;
}

// A spec without source is the column's shared one, so it is copied before ranges change and the
// other sets keep theirs; a private copy is changed in place. Needs a spec.
void Parameter_c::makePrivateSpec()
{
    if (spec->source == nullptr)
        spec = new ParaSpec_c(spec);
}

void Parameter_c::setLoVal(int v)
{
    if (spec == nullptr || v == spec->lowValue || v > spec->highValue)
        return;
    const bool enu = spec->type == ParaType_t::Enu;
    // An Enu low end can only rise. The list pointer moves forward by the dropped items, so item 0
    // still belongs to the new low value: raising low by 2 at width 3 advances it 6 bytes.
    if (enu && v <= spec->lowValue)
        return;
    makePrivateSpec();
    if (enu && spec->enuValues != nullptr)
        spec->enuValues += static_cast<std::ptrdiff_t>(int64_t(v) - spec->lowValue) * spec->precision;
    spec->lowValue = v;
    // The default and the value are pulled up into the new range.
    if (spec->defValue < v)
        spec->defValue = v;
    setValue(val < v ? v : val);
}

// The default and the value are pulled down under the new top. The Enu list is not moved, so its
// items must still cover any higher top.
void Parameter_c::setHiVal(int v)
{
    if (spec == nullptr || v == spec->highValue || v < spec->lowValue)
        return;
    makePrivateSpec();
    spec->highValue = v;
    if (spec->defValue > v)
        spec->defValue = v;
    setValue(val > v ? v : val);
}

// Steps the value down (or up at the bottom) to see how far fl01 moves, then restores it; the
// restore resets exact to the step. The difference is made 0.1% larger and given direction's sign:
// linear 0..100 gives ±0.01001.
float Parameter_c::getStepChangeFl(int direction)
{
    if (spec == nullptr)
        return 0.0f;
    const int oldVal = val;
    const float oldFl01 = fl01;
    float difference;
    if (val != spec->lowValue && val != INT32_MIN) {
        setValue(val - 1);
        difference = oldFl01 - fl01;
    } else {
        setValue(val == INT32_MAX ? val : val + 1);
        difference = fl01 - oldFl01;
    }
    setValue(oldVal);
    difference *= 1.001f;
    return direction > 0 ? difference : -difference;
}

// The value goes back to the default; CharPtr gets its reset text again or none, a String is
// emptied in place, and a FloatArray has its count floats zeroed.
void Parameter_c::reset()
{
    if (spec == nullptr)
        return;
    setValue(spec->defValue);
    switch (spec->type) {
    case ParaType_t::CharPtr:
        std::free(data);
        data = nullptr;
        if (spec->enuValues != nullptr)
            setCharPtr(spec->enuValues);
        break;
    case ParaType_t::String:
        if (data != nullptr)
            static_cast<Qua::String_c*>(data)->clear();
        break;
    case ParaType_t::FloatArray:
        if (data != nullptr)
            std::memset(data, 0, static_cast<size_t>(getFloatCount()) * sizeof(float));
        break;
    default:
        break;
    }
}

// For a parameter whose fields were copied from another set's: the borrowed spec and data are
// replaced with copies of its own, so each set frees only what it owns.
void Parameter_c::spreadString()
{
    if (spec != nullptr && spec->source != nullptr)
        spec = new ParaSpec_c(*spec); // keeps `source`: still a private copy
    if (spec == nullptr || data == nullptr)
        return;
    switch (spec->type) {
    case ParaType_t::CharPtr: {
        const char* text = static_cast<const char*>(data);
        // The old pointer is not freed: it still belongs to the parameter it was copied from.
        data = copyText(text, std::strlen(text));
        break;
    }
    case ParaType_t::String:
        data = new (std::nothrow) Qua::String_c(*static_cast<const Qua::String_c*>(data));
        break;
    case ParaType_t::FloatArray: {
        // The spare element is copied too.
        const size_t bytes = (static_cast<size_t>(getFloatCount()) + 1) * sizeof(float);
        void* copy = std::malloc(bytes);
        if (copy != nullptr)
            std::memcpy(copy, data, bytes);
        data = copy;
        break;
    }
    default:
        break;
    }
}
