/*
 * Builds the global part's parameter set. The matrix's source and destination name lists are made
 * once, then every column is defined: the two volumes, three parameters for each of the 24 matrix
 * slots, the arpeggiator note lengths, "Osc 1 Sym", "Fx Amount" and three on/off indicators.
 * spreadPara completes the set. Because the enumerated parameters keep pointers into the lists,
 * the lists are never rebuilt once their values exist.
 */
#include "effect/VekGlo.h"

#include "framework/ParaSet.h"

#include <iterator>

namespace {

// Row 0 is the "none" item (raw -1); row r is source r - 1.
constexpr const char* SourceNames[] = {
    "      - - -     ",
    "Pitch-follow    ",
    "Volume-follow   ",
    "MIDI Note Number",
    "Pitch Wheel     ",
    "Modulation Wheel",
    "BreathController",
    "Foot Controller ",
    "ExpressionContr ",
    "LFO 1           ",
    "LFO 2           ",
    "Step Mod 1      ",
    "Step Mod 2      ",
    "Constant        ",
};
// 14 rows: the "none" row plus the 13 sources counted by Sources.
constexpr int SourceRows = static_cast<int>(std::size(SourceNames));

// Older program files stored this text for every source.
constexpr const char* NotYetUsed = "  NOT YET USED  ";

// Group and item joined by '$'; row 0 is "none" (raw -1).
constexpr const char* DestNames[] = {
    "      - - -         ",
    "Compress $Ratio     ",
    "In Filter$Freq      ",
    "In Filter$Leak      ",
    "CutFilter$High Cut  ",
    "CutFilter$Low Cut   ",
    "Pitch    $Pitch     ",
    "Pitch    $Fix       ",
    "Pitch    $Note      ",
    "Pitch    $Track     ",
    "Pitch    $Speed Up  ",
    "Pitch    $Speed Down",
    "Wave     $Repeat    ",
    "Wave     $Replace   ",
    "EQ Low   $Frequency ",
    "EQ Low   $Gain      ",
    "EQ High  $Frequency ",
    "EQ High  $Gain      ",
    "HP Filter$Cutoff    ",
    "HP Filter$Resonance ",
    "LP Filter$Cutoff    ",
    "LP Filter$Resonance ",
    "Output   $Volume    ",
    "Output   $Wet       ",
    "ModMatrix$Depth 1   ",
    "ModMatrix$Depth 2   ",
    "ModMatrix$Depth 3   ",
};
// 27 rows: the "none" row plus the 26 destinations counted by Destinations.
constexpr int DestRows = static_cast<int>(std::size(DestNames));

} // namespace

void VekGlo_c::getParaSetPtr(ParaSet_c** slot, int sets)
{
    // Built once: the parameters keep pointing into the lists.
    if (sourceList.getValues() == nullptr) {
        // Three pointers per source row (the name, the older files' text, and a third left null),
        // plus one all-null group after the last row. With 14 rows that makes 45 entries.
        const char* rows[3 * (SourceRows + 1)] = {};
        for (int r = 0; r < SourceRows; ++r) {
            rows[3 * r] = SourceNames[r];
            rows[3 * r + 1] = NotYetUsed;
        }
        sourceList.set(rows);
    }
    if (destList.getValues() == nullptr) {
        // Two pointers per row, the second left null, plus one all-null pair after the last row.
        // With 27 rows that makes 56 entries.
        const char* rows[2 * (DestRows + 1)] = {};
        for (int r = 0; r < DestRows; ++r)
            rows[2 * r] = DestNames[r];
        destList.set(rows);
    }
    // A request for fewer than one set still creates one.
    createParaSet(slot, sets < 1 ? 1 : sets, Columns);
    // With no row to define, the parameters stay as they are and spreadPara is not run.
    Parameter_c* p = rowToDefine();
    if (p == nullptr)
        return;
    // clang-format off
    p[Unused].createNum({ .name = "Unused", .low = 0, .high = 1, .precision = 0, .def = 0 });
    p[InputVol].createVolume("Input Vol.", -24, 24, 0, true);
    p[OutputVol].createVolume("Output Vol.", -24, 24, 0, true);
    // clang-format on
    const int sourceWidth = sourceList.getWidth();
    const int destWidth = destList.getWidth();
    const char* sources = sourceList.getValues();
    const char* dests = destList.getValues();
    const char* const* sourcesOld = sourceList.getCompatib();
    const char* const* destsOld = destList.getCompatib();
    // Each of the 24 slots gets the same three definitions, even though the voice reads only the
    // first seven.
    for (int s = 0; s < Slots; ++s) {
        // clang-format off
        // Num numbers count steps of 10^-precision: an amount of 10000 is 1.0000.
        p[ModSource + s].createEnu({ .name = "Mod.Source", .low = NoSource, .high = Sources - 1,      .width = sourceWidth, .def = NoSource, .entries = sources, .alternatives = sourcesOld });
        p[ModAmount + s].createNum({ .name = "Mod.Amount", .low = -10000,   .high = 10000,            .precision = 4,       .def = 0,        .displayLength = 5 });
        // Raw -1 is the "none" row and 25 is the last destination, "ModMatrix$Depth 3".
        p[ModDest + s].createEnu(  { .name = "Mod.Dest.",  .low = -1,       .high = Destinations - 1, .width = destWidth,   .def = -1,       .entries = dests,   .alternatives = destsOld });
        // clang-format on
    }
    // clang-format off
    // Num numbers count steps of 10^-precision: "Fx Amount" 1000 is 1.000.
    p[ArpNoteLength1].createNum(     { .name = "Arp Note Length",     .unit = "%", .low = 1, .high = 99,   .precision = 0, .def = 50 });
    p[ArpNoteLength2].createNum(     { .name = "Arp Note Length",     .unit = "%", .low = 1, .high = 99,   .precision = 0, .def = 50 });
    p[Osc1Sym].createNum(            { .name = "Osc 1 Sym",           .unit = "%", .low = 1, .high = 99,   .precision = 2, .def = 50 });
    // The default of 1000 means the full effect amount.
    p[FxAmount].createNum(           { .name = "Fx Amount",                        .low = 0, .high = 1000, .precision = 3, .def = 1000 });
    p[CutterOnIndicator].createOnOff({ .name = "Cutter On Indicator",                                                      .def = 0 });
    p[OutHPOnIndicator].createOnOff( { .name = "Out HP On Indicator",                                                      .def = 0 });
    p[OutLPOnIndicator].createOnOff( { .name = "Out LP On Indicator",                                                      .def = 0 });
    // clang-format on
    paraSet->spreadPara();
}
