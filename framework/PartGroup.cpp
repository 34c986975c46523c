/*
 * Forwards each group call to the child parts stored in the slot array, scanning slots 0 up to
 * partCount and skipping empty ones. Sample rate, suspend, resume and resets reach every stored
 * child, while note start, note end and quick fade-out reach only the children whose isActive is
 * true. definePart fills the slots and moves partCount up to one past the highest slot filled.
 */
#include "framework/PartGroup.h"

#include "foundation/SafeDivision.h"
#include "framework/Part.h"

void PartGroup_c::setSampleRate(float sr)
{
    sampleRate = sr;
    // sampleTime is the reciprocal of the rate; for example, 48000 gives about 2.08e-5.
    sampleTime = so_fdiv(1.0f, sr);
    for (int i = 0; i < partCount; ++i)
        if (parts[i] != nullptr)
            parts[i]->setSampleRate(sr);
}

void PartGroup_c::suspend()
{
    for (int i = 0; i < partCount; ++i)
        if (parts[i] != nullptr)
            parts[i]->suspend();
}

void PartGroup_c::resume()
{
    for (int i = 0; i < partCount; ++i)
        if (parts[i] != nullptr)
            parts[i]->resume();
}

void PartGroup_c::resetPara()
{
    for (int i = 0; i < partCount; ++i)
        if (parts[i] != nullptr)
            parts[i]->resetPara();
}

void PartGroup_c::postprocessParaChangeGroup(int set)
{
    for (int i = 0; i < partCount; ++i)
        if (parts[i] != nullptr)
            parts[i]->postprocessParaChange(set, -1);
}

// Inactive children miss the note start entirely.
void PartGroup_c::prepProc(int idx, Note_c n, bool first, bool second)
{
    for (int i = 0; i < partCount; ++i)
        if (parts[i] != nullptr && parts[i]->isActive())
            parts[i]->prepProc(idx, n, first, second);
}

void PartGroup_c::NoteOff(int idx, Note_c n)
{
    for (int i = 0; i < partCount; ++i)
        if (parts[i] != nullptr && parts[i]->isActive())
            parts[i]->NoteOff(idx, n);
}

void PartGroup_c::quickFadeOut()
{
    for (int i = 0; i < partCount; ++i)
        if (parts[i] != nullptr && parts[i]->isActive())
            parts[i]->quickFadeOut();
}

void PartGroup_c::definePart(int i, Part_c* p)
{
    // A group inside itself would forward every call to itself for ever.
    if (p != nullptr && static_cast<PartGroup_c*>(p) == this)
        return;
    // An out-of-range index is clamped rather than refused, so -3 lands in slot 0 and 200 lands in
    // slot 127, replacing whatever was there.
    i = i < 0 ? 0 : (i >= MaxParts ? MaxParts - 1 : i);
    parts[i] = p;
    // partCount only grows, so storing null in the last slot leaves the count as it was.
    if (partCount < i + 1)
        partCount = i + 1;
    if (p != nullptr)
        p->setParentPartGroupPtr(this);
}
