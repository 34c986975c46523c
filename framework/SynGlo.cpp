#include "framework/SynGlo.h"

#include "framework/ParaSet.h"

#include <cstdio>

SynGlo_c::SynGlo_c(int outCount_)
    : outCount(outCount_ < 0 ? 0 : outCount_)
{
}

const char* SynGlo_c::pitchBendDownItems()
{
    // "link" and 25 items of four characters, built once.
    static const char* const items = [] {
        static char text[4 + 25 * 4 + 1] = "link";
        for (int i = 0; i <= 24; ++i)
            std::snprintf(text + 4 + 4 * i, 5, "%3d ", i);
        return text;
    }();
    return items;
}

void SynGlo_c::getParaSetPtr(ParaSet_c** slot)
{
    createParaSet(slot, 1, Columns);
    Parameter_c* p = rowToDefine();
    if (p == nullptr)
        return;
    // clang-format off
    // createNum:   name                        unit         log   low   high      prec    default     width
    // createEnu:   name                        unit         low   high  width     default items       alternatives
    p[0].createNum( "Version",                  "",          0.0f, 200,  9900,     2,      200,        0);
    p[1].createNum( "Edit Ins",                 "",          0.0f, 0,    64,       0,      0,          0);
    p[2].createOnOff("Undo/Redo", 0);
    p[3].createNum( "Glo Tune",                 "",          0.0f, 4153, 4662,     1,      4400,       0);
    p[4].createOnOff("Unused CCAssignActive", 0);
    p[5].createOnOff("Saved or Loaded Presets", 0);
    p[6].createNum( "Unused CPU Load",          "%",         0.0f, 0,    1000,     1,      0,          0);
    p[7].createNum( "Unused",                   "",          0.0f, 10,   100,      2,      100,        0);
    p[8].createNum( "VelCurve",                 "",          0.0f, 0,    9,        0,      5,          0);
    p[9].createOnOff("Unused", 0);
    p[10].createNum("keyboard",                 "",          0.0f, 0,    1000000,  0,      0,          0);
    p[11].createNum("Unused Stereo Outs",       "",          0.0f, 0,    outCount, 0,      1,          0);
    p[12].createNum("Unused Mono Outs",         "",          0.0f, 0,    outCount, 0,      0,          0);
    p[13].createEnu("Unused Slider Mode",       "",          0,    2,    5,        0,      "Pan  LevelTune ", nullptr);
    p[14].createEnu("Unused",                   "",          0,    2,    8,        0,      "Circular Linear  Random ", nullptr);
    p[15].createOnOff("Unused", 0);
    p[16].createNum("Generation Range",         "%",         0.0f, 0,    100,      2,      5,          0);
    p[17].createCharPtr("ECS Save Path", false, false, nullptr);
    p[18].createCharPtr("ECS Load Path", false, false, nullptr);
    p[19].createCharPtr("Unused Version string to display", false, false, nullptr);
    p[20].createNum("Unused System Error Code", "",          0.0f, 0,    65535,    0,      0,          0);
    p[21].createOnOff("Unused SynthEdited", 0);
    p[22].createOnOff("Choke", 1);
    p[23].createEnu("Sample Display",           "",          0,    1,    4,        0,      "Off Norm", nullptr);
    p[24].createCharPtr("Kit Name Display", true, true, nullptr);
    p[25].createNum("Edit Page",                "",          0.0f, 0,    99,       0,      0,          0);
    p[26].createNum("Unused Multi Program",     "",          0.0f, 0,    207,      0,      0,          0);
    p[27].createNum("Unused Multi Bank",        "",          0.0f, 0,    207,      0,      0,          0);
    p[28].createVolume("Master Vol", -24, 6, 0, true);
    p[29].createCharPtr("Unused Multi Save", false, false, nullptr);
    p[30].createCharPtr("Unused Multi Load", false, false, nullptr);
    p[31].createNum("Pitch Bend Up Amount",     "semitones", 0.0f, 0,    24,       0,      2,          0);
    p[32].createEnu("Pitch Bend Down Amount",   "semitones", -1,   24,   4,        -1,     pitchBendDownItems(), nullptr);
    p[33].createEnu("MIDI CC Mode",             "",          0,    1,    12,       1,      "receive onlyreceive+send", nullptr);
    p[34].createOnOff("Lock Arp to Song Position", 1);
    // clang-format on
    paraSet->spreadPara();
}

void SynGlo_c::getParaSetPtr(ParaSet_c** slot, int /*sets*/)
{
    getParaSetPtr(slot);
}
