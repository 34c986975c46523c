/*
 * Defines the per-instrument global columns, one row per set, and builds the output-selection item
 * text one of them lists. The constructor clamps the stereo and mono counts to 0..99 and the
 * program count to at least 1, and stores the output sum in outCount. getOutSelStr builds its text
 * on the first call and keeps it until destruction, so the column description can point into it.
 * getParaSetPtr creates the set, defines the columns on the row rowToDefine returns, marks four of
 * them as run-time and then calls spreadPara.
 */
#include "framework/SynGloIns.h"

#include "framework/ParaSet.h"
#include "framework/SynGlo.h"

namespace {

// The items of "Choke" as older versions wrote them.
const char* const ChokeAlternatives[] = { "0  X  P  N  1  2  3  4  5xx6xx7xx8xx9xx", nullptr };

// Clamps into 0..hi: clampCount(120, 99) is 99 and clampCount(-3, 99) is 0.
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
    // The sum of the clamped counts, at most 198, gives the Output Selection range and the length
    // of its item text.
    outCount = stereoOuts + monoOuts;
}

SynGloIns_c::~SynGloIns_c()
{
    // Deleting null does nothing, so a part whose item text was never built is destroyed the same
    // way.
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
    // Three characters per item plus the terminator: 2 stereo and 1 mono outputs need 10 bytes.
    outSelItems = new char[static_cast<size_t>(items) * 3 + 1];
    char* w = outSelItems;
    // A letter and two digits; the clamp to 99 keeps i / 10 a single digit.
    auto put = [&w](char kind, int i) {
        *w++ = kind;
        *w++ = static_cast<char>('0' + i / 10);
        *w++ = static_cast<char>('0' + i % 10);
    };
    // Stereo items come first: with 2 stereo and 1 mono outputs the text is S01S02M01, so value 2
    // selects M01.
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
    // One row per set, each with Columns columns; the set count is passed on as given.
    createParaSet(slot, sets, Columns);
    Parameter_c* p = rowToDefine();
    if (p == nullptr)
        return;
    // clang-format off
    // Num and Note numbers count steps of 10^-precision: "Version" 200 is 2.00.
    p[0].createNum(   { .name = "Version",                                     .low = 200,       .high = 9900,             .precision = 2, .def = 200 });
    // programCount is at least 1, so the high end is never below 0.
    p[1].createNum(   { .name = "Program",                                     .low = 0,         .high = programCount - 1, .precision = 0, .def = 0 });
    p[2].createOnOff( { .name = "Unused",                                                                                                  .def = 1 });
    p[3].createNum(   { .name = "Unused",                                      .low = 0,         .high = 99,               .precision = 0, .def = 0 });
    p[4].createOnOff( { .name = "Mute",                                                                                                    .def = 0 });
    p[5].createOnOff( { .name = "Solo",                                                                                                    .def = 0 });
    p[6].createNum(   { .name = "NotesOn",                                     .low = 0,         .high = 8,                .precision = 0, .def = 0 });
    // Width 3 splits the text into 13 items, matching the values 0 to 12; the alternatives list
    // ends with null.
    p[7].createEnu(   { .name = "Choke",                                       .low = 0,         .high = 12,               .width = 3,     .def = 0,  .entries = " - me prvnxt 1  2  3  4  5  6  7  8  9 ", .alternatives = ChokeAlternatives });
    p[8].createChannel("InsChIdx", 0, 16, 16);
    p[9].createNum(   { .name = "Unused",                                      .low = -99999999, .high = 99999999,         .precision = 0, .def = 0 });
    p[10].createOnOff({ .name = "Edited",                                                                                                  .def = 0 });
    p[11].createOnOff({ .name = "Legato",                                                                                                  .def = 0 });
    p[12].createNum(  { .name = "Pitch Bend Up Amount",   .unit = "semitones", .low = 0,         .high = 24,               .precision = 0, .def = 2 });
    p[13].createCharPtr("Unused", false, false, nullptr);
    p[14].createCharPtr("Preset Load Path", false, false, nullptr);
    p[15].createCharPtr("Preset Save Path", false, false, nullptr);
    p[16].createCharPtr("Global Display", false, false, nullptr);
    p[17].createNote( { .name = "Trigger",                                     .low = 0,         .high = 127,              .precision = 0, .def = 36 });
    p[18].createNum(  { .name = "Bank",                                        .low = 0,         .high = programCount - 1, .precision = 0, .def = 0 });
    p[19].createNote( { .name = "Note Lo",                                     .low = 0,         .high = 127,              .precision = 0, .def = 0 });
    // Same name as column 19: stored files and hosts know it by it.
    p[20].createNote( { .name = "Note Lo",                                     .low = 0,         .high = 127,              .precision = 0, .def = 127 });
    // Velocity bounds start at 1; the defaults 1 and 127 cover every nonzero velocity.
    p[21].createNum(  { .name = "Velo Lo",                                     .low = 1,         .high = 127,              .precision = 0, .def = 1 });
    p[22].createNum(  { .name = "Velo Hi",                                     .low = 1,         .high = 127,              .precision = 0, .def = 127 });
    p[23].createNum(  { .name = "Unused",                                      .low = -24,       .high = 24,               .precision = 0, .def = 0 });
    p[24].createNum(  { .name = "Unused",                                      .low = -127,      .high = 127,              .precision = 0, .def = 0 });
    p[25].createEnu(  { .name = "Pitch Bend Down Amount", .unit = "semitones", .low = -1,        .high = 24,               .width = 4,     .def = -1, .entries = SynGlo_c::pitchBendDownItems() });
    // clang-format on
    for (int c = 26; c <= 29; ++c)
        p[c].createOnOff({ .name = "Unused", .def = 1 });
    p[30].createVolume("Master Vol", -24, 6, 0, true);
    // With no outputs the range is 0 to 0, matching the single blank item getOutSelStr builds
    // then.
    const int lastOut = outCount > 0 ? outCount - 1 : 0;
    // clang-format off
    p[31].createEnu(  { .name = "Output Selection",            .low = 0, .high = lastOut, .width = 3,     .def = 0, .entries = getOutSelStr() });
    p[32].createNum(  { .name = "MIDI Mod Wheel",              .low = 0, .high = 127,     .precision = 0, .def = 0 });
    p[33].createOnOff({ .name = "Usage Velocity",                                                         .def = 0 });
    p[34].createOnOff({ .name = "Usage ModWheel",                                                         .def = 0 });
    p[35].createOnOff({ .name = "Usage PitWheel",                                                         .def = 0 });
    p[36].createOnOff({ .name = "Usage AT/Pressure",                                                      .def = 0 });
    p[37].createOnOff({ .name = "Indicator Any-MIDI-Received",                                            .def = 0 });
    p[38].createOnOff({ .name = "Glo Display Active",                                                     .def = 0 });
    // clang-format on
    // What the notes, the MIDI lamp and the global display leave here is
    // no state of the instrument: a bank stores their defaults.
    for (int column : { NotesOn, GlobalDisplay, AnyMidiReceived, GloDisplayActive })
        paraSet->markRunTime(column);
    paraSet->spreadPara();
}
