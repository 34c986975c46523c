/*
 * Builds the plug-in's single row of global columns and supplies the shared pitch-bend-down item
 * text that both this row and the per-instrument row list. The constructor clamps the output count
 * that bounds columns 11 and 12. getParaSetPtr creates the set through createParaSet, defines each
 * column on the row rowToDefine returns, then calls spreadPara. The two-argument overload forwards
 * to it, so callers asking for several sets still get one.
 */
#include "framework/SynGlo.h"

#include "framework/ParaSet.h"

#include <cstdio>

// A negative count becomes 0, so columns 11 and 12, built from it, never get a high end below
// their low end of 0.
SynGlo_c::SynGlo_c(int outCount_)
    : outCount(outCount_ < 0 ? 0 : outCount_)
{
}

const char* SynGlo_c::pitchBendDownItems()
{
    // "link" and 25 items of four characters, built once.
    static const char* const items = [] {
        // 4 bytes for link, 25 items of 4 and the terminator make 105. Each snprintf has size 5
        // and writes four characters and a null; the next item overwrites that null, and the last
        // one lands in the final byte. For i = 7 it writes "  7 " at offset 32.
        static char text[4 + 25 * 4 + 1] = "link";
        for (int i = 0; i <= 24; ++i)
            std::snprintf(text + 4 + 4 * i, 5, "%3d ", i);
        return text;
    }();
    // The static is initialised once, even when first calls race, and the text lives for the whole
    // program, so column descriptions may keep the pointer.
    return items;
}

void SynGlo_c::getParaSetPtr(ParaSet_c** slot)
{
    createParaSet(slot, 1, Columns);
    // Without a row nothing is defined and spreadPara is not called.
    Parameter_c* p = rowToDefine();
    if (p == nullptr)
        return;
    // clang-format off
    // Num and Note numbers count steps of 10^-precision: "Version" 200 is 2.00.
    p[0].createNum(   { .name = "Version",                                        .low = 200,  .high = 9900,     .precision = 2, .def = 200 });
    p[1].createNum(   { .name = "Edit Ins",                                       .low = 0,    .high = 64,       .precision = 0, .def = 0 });
    p[2].createOnOff( { .name = "Undo/Redo",                                                                                     .def = 0 });
    // Precision 1: 4400 stands for 440.0, and the range runs from 415.3 to 466.2.
    p[3].createNum(   { .name = "Glo Tune",                                       .low = 4153, .high = 4662,     .precision = 1, .def = 4400 });
    p[4].createOnOff( { .name = "Unused CCAssignActive",                                                                         .def = 0 });
    p[5].createOnOff( { .name = "Saved or Loaded Presets",                                                                       .def = 0 });
    p[6].createNum(   { .name = "Unused CPU Load",           .unit = "%",         .low = 0,    .high = 1000,     .precision = 1, .def = 0 });
    p[7].createNum(   { .name = "Unused",                                         .low = 10,   .high = 100,      .precision = 2, .def = 100 });
    p[8].createNum(   { .name = "VelCurve",                                       .low = 0,    .high = 9,        .precision = 0, .def = 5 });
    p[9].createOnOff( { .name = "Unused",                                                                                        .def = 0 });
    p[10].createNum(  { .name = "keyboard",                                       .low = 0,    .high = 1000000,  .precision = 0, .def = 0 });
    p[11].createNum(  { .name = "Unused Stereo Outs",                             .low = 0,    .high = outCount, .precision = 0, .def = 1 });
    p[12].createNum(  { .name = "Unused Mono Outs",                               .low = 0,    .high = outCount, .precision = 0, .def = 0 });
    // Enu items are packed at the given width: five characters each give Pan, Level and Tune for
    // the values 0 to 2.
    p[13].createEnu(  { .name = "Unused Slider Mode",                             .low = 0,    .high = 2,        .width = 5,     .def = 0,   .entries = "Pan  LevelTune " });
    p[14].createEnu(  { .name = "Unused",                                         .low = 0,    .high = 2,        .width = 8,     .def = 0,   .entries = "Circular Linear  Random " });
    p[15].createOnOff({ .name = "Unused",                                                                                        .def = 0 });
    // Precision 2 with unit %: the default 5 shows as 0.05 %, and the range runs from 0.00 to 1.00
    // %.
    p[16].createNum(  { .name = "Generation Range",          .unit = "%",         .low = 0,    .high = 100,      .precision = 2, .def = 5 });
    p[17].createCharPtr("ECS Save Path", false, false, nullptr);
    p[18].createCharPtr("ECS Load Path", false, false, nullptr);
    p[19].createCharPtr("Unused Version string to display", false, false, nullptr);
    p[20].createNum(  { .name = "Unused System Error Code",                       .low = 0,    .high = 65535,    .precision = 0, .def = 0 });
    p[21].createOnOff({ .name = "Unused SynthEdited",                                                                            .def = 0 });
    p[22].createOnOff({ .name = "Choke",                                                                                         .def = 1 });
    p[23].createEnu(  { .name = "Sample Display",                                 .low = 0,    .high = 1,        .width = 4,     .def = 0,   .entries = "Off Norm" });
    p[24].createCharPtr("Kit Name Display", true, true, nullptr);
    p[25].createNum(  { .name = "Edit Page",                                      .low = 0,    .high = 99,       .precision = 0, .def = 0 });
    p[26].createNum(  { .name = "Unused Multi Program",                           .low = 0,    .high = 207,      .precision = 0, .def = 0 });
    p[27].createNum(  { .name = "Unused Multi Bank",                              .low = 0,    .high = 207,      .precision = 0, .def = 0 });
    p[28].createVolume("Master Vol", -24, 6, 0, true);
    p[29].createCharPtr("Unused Multi Save", false, false, nullptr);
    p[30].createCharPtr("Unused Multi Load", false, false, nullptr);
    p[31].createNum(  { .name = "Pitch Bend Up Amount",      .unit = "semitones", .low = 0,    .high = 24,       .precision = 0, .def = 2 });
    // The values -1 to 24 are 26, one for each four-character item of pitchBendDownItems, whose
    // first is link.
    p[32].createEnu(  { .name = "Pitch Bend Down Amount",    .unit = "semitones", .low = -1,   .high = 24,       .width = 4,     .def = -1,  .entries = pitchBendDownItems() });
    // Both items, receive only and receive+send, are exactly 12 characters, the width given.
    p[33].createEnu(  { .name = "MIDI CC Mode",                                   .low = 0,    .high = 1,        .width = 12,    .def = 1,   .entries = "receive onlyreceive+send" });
    p[34].createOnOff({ .name = "Lock Arp to Song Position",                                                                     .def = 1 });
    // clang-format on
    paraSet->spreadPara();
}

void SynGlo_c::getParaSetPtr(ParaSet_c** slot, int /*sets*/)
{
    // The set count is dropped: the global part always has one row.
    getParaSetPtr(slot);
}
