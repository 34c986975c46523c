/*
 * Fills and queries the host parameter table: set stores one entry's fields, and the table maps a
 * local index to its entry, to the part, parameter and instrument behind it, to its link slots and
 * to the texts shown to the host. All links sit in one flat vector with LinkSlots slots per entry,
 * filled front to back, so the first FreeLink ends an entry's list. The storeInEPASAdd calls only
 * add links and never remove or deduplicate them. Every text passes through copyText, which cuts
 * it to the buffer and terminates it.
 */
#include "framework/EPAS.h"

#include "framework/Part.h"

#include <algorithm>
#include <cstring>

void EPAS_c::set(int index_, const char* name_, bool globalDisplay_, int instrumentCode_, int selectorGroup_,
    Part_c* part_, int parameter_, bool readOnly_, int groupType_, EPASReaction_t reaction_)
{
    if (name_ == nullptr)
        return;
    index = index_;
    // strnlen stops after MaxNameLength bytes, so a name with no terminator in its first 32 bytes
    // is never read past them.
    name.assign(name_, strnlen(name_, MaxNameLength));
    globalDisplay = globalDisplay_;
    // C++ keeps the sign under %, so -1 (CallerInstrument) stays -1 and counts as specific; 1003
    // gives code 3, not specific; 5 gives 5, specific.
    instrumentCode = instrumentCode_ % 1000;
    instrumentSpecific = instrumentCode_ < 1000;
    selectorGroup = selectorGroup_;
    part = part_;
    parameter = parameter_;
    readOnly = readOnly_;
    groupType = groupType_;
    reaction = reaction_;
}

EPASTable_c::EPASTable_c(int count)
    : entries(size_t(std::max(count, 0)))
    , links(size_t(std::max(count, 0)) * LinkSlots, FreeLink)
{
}

EPAS_c* EPASTable_c::getEntry(int local)
{
    if (local < 0 || local >= getCount())
        return nullptr;
    return &entries[size_t(local)];
}

bool EPASTable_c::isSet(int local) const
{
    // An entry counts as set only when its stored index equals its position.
    return local >= 0 && local < getCount() && entries[size_t(local)].index == local;
}

void EPASTable_c::splitHostIndex(int h, int stride, int instruments, int* instrument, int* local)
{
    if (stride < 1)
        stride = 1;
    // Division truncates toward zero: h 130, stride 100 gives instrument 1 and local 30; h -5
    // gives instrument 0 and local -5, which no range check accepts.
    int ins = h / stride;
    ins = std::clamp(ins, 0, std::max(instruments - 1, 0));
    if (instrument != nullptr)
        *instrument = ins;
    if (local != nullptr)
        *local = h % stride;
}

bool EPASTable_c::resolve(
    int local, int callerInstrument, int instruments, Part_c** part, int* parameter, int* instrument) const
{
    Part_c* p = nullptr;
    int para = -1;
    int ins = -1;
    if (isSet(local)) {
        const EPAS_c& e = entries[size_t(local)];
        p = e.part;
        para = e.parameter;
        ins = e.instrumentCode;
        // For example, callerInstrument 7 with 4 instruments resolves to instrument 3.
        if (ins == EPAS_c::CallerInstrument)
            ins = std::clamp(callerInstrument, 0, std::max(instruments - 1, 0));
    }
    if (part != nullptr)
        *part = p;
    if (parameter != nullptr)
        *parameter = para;
    if (instrument != nullptr)
        *instrument = ins;
    // A part with parameter -1 still gives false.
    return p != nullptr && para != -1;
}

void EPASTable_c::storeInEPASAdd(int a, int b)
{
    if (a < 0 || a >= getCount() || b < 0 || b >= getCount())
        return;
    int16_t* slots = &links[size_t(a) * LinkSlots];
    // A link past the 16th is dropped without notice, and storing the same b twice takes two
    // slots.
    for (int i = 0; i < LinkSlots; ++i)
        if (slots[i] == FreeLink) {
            slots[i] = static_cast<int16_t>(b);
            return;
        }
}

void EPASTable_c::storeInEPASAdd(Part_c* part, int instrumentCode, int parameter, int local)
{
    for (int j = 0; j < getCount(); ++j) {
        const EPAS_c& e = entries[size_t(j)];
        // For example, when entries 2 and 5 match local 7, link 7 is appended to entries 2 and 5.
        if (j != local && e.part == part && e.instrumentCode == instrumentCode && e.parameter == parameter)
            storeInEPASAdd(j, local);
    }
}

void EPASTable_c::storeInEPASAddMut(int a, int b)
{
    storeInEPASAdd(a, b);
    storeInEPASAdd(b, a);
}

void EPASTable_c::storeInEPASAddMut3(int a, int b, int c)
{
    // Stores all three pairs both ways, six links in all.
    storeInEPASAddMut(a, b);
    storeInEPASAddMut(a, c);
    storeInEPASAddMut(b, c);
}

void EPASTable_c::storeInEPASAddMutX(const int* list)
{
    if (list == nullptr)
        return;
    // Every ordered pair of distinct list positions: {3, 4, -1} stores 3 to 4 and 4 to 3.
    for (const int* a = list; *a >= 0; ++a)
        for (const int* b = list; *b >= 0; ++b)
            if (a != b)
                storeInEPASAdd(*a, *b);
}

EPASTable_c::Links_c EPASTable_c::getLinks(int local) const
{
    Links_c out;
    if (local < 0 || local >= getCount())
        return out;
    const int16_t* slots = &links[size_t(local) * LinkSlots];
    // Stops at the first FreeLink or after 16 slots.
    while (out.count < LinkSlots && slots[out.count] != FreeLink) {
        out.slots[out.count] = slots[out.count];
        ++out.count;
    }
    return out;
}

void EPASTable_c::copyText(const char* src, char* text, int size)
{
    if (text == nullptr || size < 1)
        return;
    // Bounded by size - 1, so size 1 yields only the terminator, and a null src yields an empty
    // text.
    const size_t n = src != nullptr ? strnlen(src, size_t(size) - 1) : 0;
    if (n > 0)
        std::memcpy(text, src, n);
    text[n] = 0;
}

void EPASTable_c::getName(int local, char* text, int size) const
{
    // A name beginning with '-' is hidden like a missing one.
    const bool named = local >= 0 && local < getCount() && !entries[size_t(local)].name.empty()
        && entries[size_t(local)].name[0] != '-';
    copyText(named ? entries[size_t(local)].name.c_str() : HiddenName, text, size);
}

void EPASTable_c::getLabel(int local, int instrument, char* text, int size) const
{
    const EPAS_c* e = local >= 0 && local < getCount() ? &entries[size_t(local)] : nullptr;
    if (e == nullptr || e->part == nullptr || e->parameter == -1) {
        copyText("-", text, size);
        return;
    }
    // The part's unit fills at most 24 bytes.
    char unit[64] = {};
    e->part->getParaUnit(instrument, e->parameter, unit);
    // Terminates the unit even when the part filled every byte.
    unit[sizeof unit - 1] = 0;
    copyText(unit, text, size);
}

void EPASTable_c::getDisplay(int local, int instrument, Qua::String_c& out) const
{
    const EPAS_c* e = local >= 0 && local < getCount() ? &entries[size_t(local)] : nullptr;
    if (e == nullptr || e->part == nullptr || e->parameter == -1) {
        out = "-";
        return;
    }
    e->part->getDisplay(instrument, e->parameter, out);
}
