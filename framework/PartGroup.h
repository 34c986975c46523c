#pragma once

#include "framework/Note.h"

class Part_c;
class PartHost_i;

// A container of up to 128 child parts. Sample rate, suspend, resume and
// parameter resets go to every child; note start, note end and the quick
// fade-out only to the children that are active. Empty slots are skipped.
class PartGroup_c {
public:
    static constexpr int MaxParts = 128;

    PartGroup_c() = default;
    PartGroup_c(const PartGroup_c&) = delete;
    PartGroup_c& operator=(const PartGroup_c&) = delete;
    virtual ~PartGroup_c() { }

    // Stores sampleRate and sampleTime, then tells every child.
    virtual void setSampleRate(float sr);
    virtual void suspend();
    virtual void resume();
    virtual void resetPara();
    // postprocessParaChange (set, -1) on every child.
    virtual void postprocessParaChangeGroup(int set);
    virtual void prepProc(int idx, Note_c n, bool first, bool second);
    virtual void NoteOff(int idx, Note_c n);
    virtual void quickFadeOut();

    // i is clamped to 0..127; p learns this group as its parent.
    void definePart(int i, Part_c* p);

    Part_c* getPart(int i) const { return i >= 0 && i < partCount ? parts[i] : nullptr; }
    int getPartCount() const { return partCount; }
    float getSampleRate() const { return sampleRate; }
    float getSampleTime() const { return sampleTime; }

protected:
    PartHost_i* synth = nullptr;
    float sampleRate = -1.0f;
    float sampleTime = -1.0f;
    Part_c* parts[MaxParts] = {};
    int partCount = 0;
};
