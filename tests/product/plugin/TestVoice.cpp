/*
 * Defines a modulation matrix part and a voice that plays through it. TestMatrix holds a source,
 * an amount and a destination column for each slot, and route fills one slot of a row. bind must
 * succeed before the voice plays: it attaches the host, the matrix and the voice bus and declares
 * the sources and the level destination. prepProc loads the row's amounts and precalculates the
 * routing when a note starts. render then adds the modulated level to both bus channels until
 * NoteOff or quickFadeOut clears sounding.
 */
#include "tests/product/plugin/TestVoice.h"

#include "framework/ParaSet.h"
#include "framework/Parameter.h"

TestMatrix::TestMatrix(int rows)
{
    // The set always has at least one row, even when rows is 0 or negative.
    createParaSet(&table, rows < 1 ? 1 : rows, Columns);
    if (Parameter_c* row = rowToDefine()) {
        for (int i = 0; i < Slots; ++i) {
            row[ColSource + i].createNum("Source", "", 0.0f, -1, TestVoice::MaxSources - 1, 0, -1, 0);
            row[ColAmount + i].createNum("Amount", "%", 0.0f, -100, 100, 0, 0, 0);
            row[ColDest + i].createNum("Dest", "", 0.0f, -1, TestVoice::MaxDests - 1, 0, -1, 0);
        }
        paraSet->spreadPara();
    }
}

void TestMatrix::route(int row, int slot, int source, int percent, int dest)
{
    setParaVal(row, ColSource + slot, source);
    setParaVal(row, ColAmount + slot, percent);
    setParaVal(row, ColDest + slot, dest);
}

TestVoice::TestVoice()
    : Tone_c(false)
{
}

bool TestVoice::bind(ToneHost_i* h, TestMatrix* matrix, InBuffer2_c* voiceBus)
{
    create(h, matrix, 0, save, live, static_cast<int>(sizeof live), 0);
    // When create leaves no host, the matrix and bus stay unset and the voice never sounds.
    if (host == nullptr)
        return false;
    table = matrix;
    bus = voiceBus;
    defineModSource(SrcVelocity, &velUni, true, true, false);
    defineModSource(SrcKey, &keyBi, true, false, false);
    defineModDest(DestLevel, &live[DestLevel], true, false);
    return true;
}

void TestVoice::prepProc(int idx, NoteC_c n, bool first, bool second)
{
    Tone_c::prepProc(idx, n, first, second);
    if (table == nullptr)
        return;
    for (int i = 0; i < TestMatrix::Slots; ++i)
        modAmount[i] = static_cast<float>(table->getParaVal(idx, TestMatrix::ColAmount + i)) * 0.01f;
    precalcModulation(table, TestMatrix::ColSource, TestMatrix::ColAmount, TestMatrix::ColDest, MaxDests,
        TestMatrix::Slots, 0);
    sounding = true;
}

void TestVoice::NoteOff(int idx, NoteC_c n)
{
    Tone_c::NoteOff(idx, n);
    sounding = false;
}

void TestVoice::quickFadeOut()
{
    Tone_c::quickFadeOut();
    sounding = false;
}

bool TestVoice::render(int n)
{
    if (!sounding)
        return true;
    float* out[2] = {};
    if (bus == nullptr || !bus->wantWriteStereo(&out[0], &out[1]))
        return false;
    // The level starts each block at 0, so only what the matrix routes into it reaches the bus.
    live[DestLevel] = 0.0f;
    premodulate();
    for (int i = 0; i < n; ++i) {
        // Modulation is refreshed every 8 samples: a 64-sample block updates at i = 0, 8, ..., 56,
        // which is 8 times.
        if (i % 8 == 0)
            modulate();
        out[0][i] += live[DestLevel];
        out[1][i] += live[DestLevel];
    }
    bus->doneWriteStereo();
    return false;
}
