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
constexpr int DestRows = static_cast<int>(std::size(DestNames));

} // namespace

void VekGlo_c::getParaSetPtr(ParaSet_c** slot, int sets)
{
    // Built once: the parameters keep pointing into the lists.
    if (sourceList.getValues() == nullptr) {
        const char* rows[3 * (SourceRows + 1)] = {};
        for (int r = 0; r < SourceRows; ++r) {
            rows[3 * r] = SourceNames[r];
            rows[3 * r + 1] = NotYetUsed;
        }
        sourceList.set(rows);
    }
    if (destList.getValues() == nullptr) {
        const char* rows[2 * (DestRows + 1)] = {};
        for (int r = 0; r < DestRows; ++r)
            rows[2 * r] = DestNames[r];
        destList.set(rows);
    }
    createParaSet(slot, sets < 1 ? 1 : sets, Columns);
    Parameter_c* p = rowToDefine();
    if (p == nullptr)
        return;
    // clang-format off
    //                  name      unit log   low high prec default width
    p[Unused].createNum("Unused", "",  0.0f, 0,  1,   0,   0,      0);
    p[InputVol].createVolume("Input Vol.", -24, 24, 0, true);
    p[OutputVol].createVolume("Output Vol.", -24, 24, 0, true);
    // clang-format on
    const int sourceWidth = sourceList.getWidth();
    const int destWidth = destList.getWidth();
    const char* sources = sourceList.getValues();
    const char* dests = destList.getValues();
    const char* const* sourcesOld = sourceList.getCompatib();
    const char* const* destsOld = destList.getCompatib();
    for (int s = 0; s < Slots; ++s) {
        // clang-format off
        // createNum:              name          unit log       low               high         prec      default  width
        // createEnu:              name          unit low       high              width        default   items    alternatives
        p[ModSource + s].createEnu("Mod.Source", "",  NoSource, Sources - 1,      sourceWidth, NoSource, sources, sourcesOld);
        p[ModAmount + s].createNum("Mod.Amount", "",  0.0f,     -10000,           10000,       4,        0,       5);
        p[ModDest + s].createEnu(  "Mod.Dest.",  "",  -1,       Destinations - 1, destWidth,   -1,       dests,   destsOld);
        // clang-format on
    }
    // clang-format off
    //                          name               unit log   low high  prec default width
    p[ArpNoteLength1].createNum("Arp Note Length", "%", 0.0f, 1,  99,   0,   50,     0);
    p[ArpNoteLength2].createNum("Arp Note Length", "%", 0.0f, 1,  99,   0,   50,     0);
    p[Osc1Sym].createNum(       "Osc 1 Sym",       "%", 0.0f, 1,  99,   2,   50,     0);
    p[FxAmount].createNum(      "Fx Amount",       "",  0.0f, 0,  1000, 3,   1000,   0);
    p[CutterOnIndicator].createOnOff("Cutter On Indicator", 0);
    p[OutHPOnIndicator].createOnOff("Out HP On Indicator", 0);
    p[OutLPOnIndicator].createOnOff("Out LP On Indicator", 0);
    // clang-format on
    paraSet->spreadPara();
}
