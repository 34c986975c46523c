#pragma once

class InBuffer2_c;
class ModuleRecords_i;

// The audio buffers a plug-in object has in use, each listed once, and the
// hand-out of input buffers to the parts of registry records. Filled during
// open; prepared by the renderer on the audio thread.
class AudioBufferList_c {
public:
    static constexpr int MaxBuffers = 128;

    // Lists buffer unless it is listed already; then, for a record of 0 or
    // more, gives it to the record's part `part` (every part when part is
    // negative) as input (setInBuf), or as second input (setInAlt) when
    // alt. False, doing nothing, for a null buffer, a record below -1 or a
    // full list.
    bool registerBuffer(ModuleRecords_i* records, int record, InBuffer2_c* buffer, bool alt, int part);
    // prepCycle (n) on every listed buffer made to be prepared before each
    // pass, or before each voice.
    void prepPerPass(int n);
    void prepPerVoice(int n);

    int getCount() const { return count; }
    InBuffer2_c* getBuffer(int i) const { return i >= 0 && i < count ? buffers[i] : nullptr; }
    bool contains(const InBuffer2_c* buffer) const;

private:
    InBuffer2_c* buffers[MaxBuffers] = {};
    int count = 0;
};
