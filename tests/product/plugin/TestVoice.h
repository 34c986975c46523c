#pragma once

#include "framework/InBuffer2.h"
#include "framework/Part.h"
#include "framework/Tone.h"

// The table of the test voice's modulation matrix: a source, an amount
// (percent) and a destination per slot, one row per instrument memory.
class TestMatrix : public Part_c {
public:
    static constexpr int Slots = 2;
    static constexpr int ColSource = 0;
    static constexpr int ColAmount = ColSource + Slots;
    static constexpr int ColDest = ColAmount + Slots;
    static constexpr int Columns = ColDest + Slots;

    explicit TestMatrix(int rows);
    ~TestMatrix() override { }
    int getChunkId() override { return 0x4d54584d; } // 'MTXM'
    void route(int row, int slot, int source, int percent, int dest);

private:
    ParaSet_c* table = nullptr;
};

// A voice with two sources (velocity, key) and one destination (the level
// it adds into the voice bus while its note sounds). The level is only what
// the matrix routes into it: without a route the voice adds silence.
class TestVoice : public Tone_c {
public:
    enum Source { SrcVelocity, SrcKey };
    enum Dest { DestLevel };

    TestVoice();
    // False when the voice could not be bound.
    bool bind(ToneHost_i* host, TestMatrix* matrix, InBuffer2_c* voiceBus);
    void prepProc(int idx, NoteC_c n, bool first, bool second) override;
    void NoteOff(int idx, NoteC_c n) override;
    void quickFadeOut() override;
    bool render(int n) override;
    using Tone_c::NoteOff;
    using Tone_c::prepProc;

private:
    TestMatrix* table = nullptr;
    InBuffer2_c* bus = nullptr;
    bool sounding = false;
    float live[1] = {};
    float save[1] = {};
};
