#include "framework/SynGloIns.h"

#include "framework/ParaSet.h"
#include "framework/SynGlo.h"

namespace {

// The items of "Choke" as older versions wrote them.
const char* const ChokeAlternatives[] = { "0  X  P  N  1  2  3  4  5xx6xx7xx8xx9xx", nullptr };

int clampCount(int v, int hi)
{
    return v < 0 ? 0 : (v > hi ? hi : v);
}

} // namespace

// Output numbers have two digits in the items, so each kind stops at 99.
SynGloIns_c::SynGloIns_c(int stereoOuts_, int monoOuts_, int programCount_)
    : stereoOuts(clampCount(stereoOuts_, 99))
    , monoOuts(clampCount(monoOuts_, 99))
    , programCount(programCount_ < 1 ? 1 : programCount_)
{
    outCount = stereoOuts + monoOuts;
}

SynGloIns_c::~SynGloIns_c()
{
    delete[] outSelItems;
}

const char* SynGloIns_c::getOutSelStr()
{
    // Built once: the table's description points into the text, and the
    // output counts are fixed at construction.
    if (outSelItems != nullptr)
        return outSelItems;
    // Never empty: without outputs the one item is blank, so the column
    // still has an item to show.
    const int items = outCount > 0 ? outCount : 1;
    outSelItems = new char[static_cast<size_t>(items) * 3 + 1];
    char* w = outSelItems;
    auto put = [&w](char kind, int i) {
        *w++ = kind;
        *w++ = static_cast<char>('0' + i / 10);
        *w++ = static_cast<char>('0' + i % 10);
    };
    for (int i = 1; i <= stereoOuts; ++i)
        put('S', i);
    for (int j = 1; j <= monoOuts; ++j)
        put('M', j);
    if (outCount < 1) {
        for (int k = 0; k < 3; ++k)
            *w++ = ' ';
    }
    *w = 0;
    return outSelItems;
}

void SynGloIns_c::getParaSetPtr(ParaSet_c** slot, int sets)
{
    createParaSet(slot, sets, Columns);
    Parameter_c* p = rowToDefine();
    if (p == nullptr)
        return;
    // clang-format off
    // createNum:   name                      unit         log   low        high              prec    default width
    // createEnu:   name                      unit         low   high       width             default items   alternatives
    p[0].createNum( "Version",                "",          0.0f, 200,       9900,             2,      200,    0);
    p[1].createNum( "Program",                "",          0.0f, 0,         programCount - 1, 0,      0,      0);
    p[2].createOnOff("Unused", 1);
    p[3].createNum( "Unused",                 "",          0.0f, 0,         99,               0,      0,      0);
    p[4].createOnOff("Mute", 0);
    p[5].createOnOff("Solo", 0);
    p[6].createNum( "NotesOn",                "",          0.0f, 0,         8,                0,      0,      0);
    p[7].createEnu( "Choke",                  "",          0,    12,        3,                0,      " - me prvnxt 1  2  3  4  5  6  7  8  9 ", ChokeAlternatives);
    p[8].createChannel("InsChIdx", 0, 16, 16);
    p[9].createNum( "Unused",                 "",          0.0f, -99999999, 99999999,         0,      0,      0);
    p[10].createOnOff("Edited", 0);
    p[11].createOnOff("Legato", 0);
    p[12].createNum("Pitch Bend Up Amount",   "semitones", 0.0f, 0,         24,               0,      2,      0);
    p[13].createCharPtr("Unused", false, false, nullptr);
    p[14].createCharPtr("Preset Load Path", false, false, nullptr);
    p[15].createCharPtr("Preset Save Path", false, false, nullptr);
    p[16].createCharPtr("Global Display", false, false, nullptr);
    p[17].createNote("Trigger", 0, 127, 0, 36);
    p[18].createNum("Bank",                   "",          0.0f, 0,         programCount - 1, 0,      0,      0);
    p[19].createNote("Note Lo", 0, 127, 0, 0);
    // Same name as column 19: stored files and hosts know it by it.
    p[20].createNote("Note Lo", 0, 127, 0, 127);
    p[21].createNum("Velo Lo",                "",          0.0f, 1,         127,              0,      1,      0);
    p[22].createNum("Velo Hi",                "",          0.0f, 1,         127,              0,      127,    0);
    p[23].createNum("Unused",                 "",          0.0f, -24,       24,               0,      0,      0);
    p[24].createNum("Unused",                 "",          0.0f, -127,      127,              0,      0,      0);
    p[25].createEnu("Pitch Bend Down Amount", "semitones", -1,   24,        4,                -1,     SynGlo_c::pitchBendDownItems(), nullptr);
    // clang-format on
    for (int c = 26; c <= 29; ++c)
        p[c].createOnOff("Unused", 1);
    p[30].createVolume("Master Vol", -24, 6, 0, true);
    const int lastOut = outCount > 0 ? outCount - 1 : 0;
    // clang-format off
    // createNum:   name                unit log   low      high  prec    default         width
    // createEnu:   name                unit low   high     width default items           alternatives
    p[31].createEnu("Output Selection", "",  0,    lastOut, 3,    0,      getOutSelStr(), nullptr);
    p[32].createNum("MIDI Mod Wheel",   "",  0.0f, 0,       127,  0,      0,              0);
    p[33].createOnOff("Usage Velocity", 0);
    p[34].createOnOff("Usage ModWheel", 0);
    p[35].createOnOff("Usage PitWheel", 0);
    p[36].createOnOff("Usage AT/Pressure", 0);
    p[37].createOnOff("Indicator Any-MIDI-Received", 0);
    p[38].createOnOff("Glo Display Active", 0);
    // clang-format on
    // What the notes, the MIDI lamp and the global display leave here is
    // no state of the instrument: a bank stores their defaults.
    for (int column : { NotesOn, GlobalDisplay, AnyMidiReceived, GloDisplayActive })
        paraSet->markRunTime(column);
    paraSet->spreadPara();
}
