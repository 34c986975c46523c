#include "effect/VekGlo.h"

#include "framework/ParaSet.h"

namespace {

// Older program files stored this text for every source.
constexpr const char* NotYetUsed = "  NOT YET USED  ";

// Row 0 is the "none" item (raw -1); row r is source r - 1.
const char* const SourceRows[] = {
    "      - - -     ",
    NotYetUsed,
    nullptr, //
    "Pitch-follow    ",
    NotYetUsed,
    nullptr, //
    "Volume-follow   ",
    NotYetUsed,
    nullptr, //
    "MIDI Note Number",
    NotYetUsed,
    nullptr, //
    "Pitch Wheel     ",
    NotYetUsed,
    nullptr, //
    "Modulation Wheel",
    NotYetUsed,
    nullptr, //
    "BreathController",
    NotYetUsed,
    nullptr, //
    "Foot Controller ",
    NotYetUsed,
    nullptr, //
    "ExpressionContr ",
    NotYetUsed,
    nullptr, //
    "LFO 1           ",
    NotYetUsed,
    nullptr, //
    "LFO 2           ",
    NotYetUsed,
    nullptr, //
    "Step Mod 1      ",
    NotYetUsed,
    nullptr, //
    "Step Mod 2      ",
    NotYetUsed,
    nullptr, //
    "Constant        ",
    NotYetUsed,
    nullptr, //
    nullptr,
    nullptr,
    nullptr,
};

// Group and item joined by '$'; row 0 is "none" (raw -1).
const char* const DestRows[] = {
    "      - - -         ",
    nullptr, //
    "Compress $Ratio     ",
    nullptr, //
    "In Filter$Freq      ",
    nullptr, //
    "In Filter$Leak      ",
    nullptr, //
    "CutFilter$High Cut  ",
    nullptr, //
    "CutFilter$Low Cut   ",
    nullptr, //
    "Pitch    $Pitch     ",
    nullptr, //
    "Pitch    $Fix       ",
    nullptr, //
    "Pitch    $Note      ",
    nullptr, //
    "Pitch    $Track     ",
    nullptr, //
    "Pitch    $Speed Up  ",
    nullptr, //
    "Pitch    $Speed Down",
    nullptr, //
    "Wave     $Repeat    ",
    nullptr, //
    "Wave     $Replace   ",
    nullptr, //
    "EQ Low   $Frequency ",
    nullptr, //
    "EQ Low   $Gain      ",
    nullptr, //
    "EQ High  $Frequency ",
    nullptr, //
    "EQ High  $Gain      ",
    nullptr, //
    "HP Filter$Cutoff    ",
    nullptr, //
    "HP Filter$Resonance ",
    nullptr, //
    "LP Filter$Cutoff    ",
    nullptr, //
    "LP Filter$Resonance ",
    nullptr, //
    "Output   $Volume    ",
    nullptr, //
    "Output   $Wet       ",
    nullptr, //
    "ModMatrix$Depth 1   ",
    nullptr, //
    "ModMatrix$Depth 2   ",
    nullptr, //
    "ModMatrix$Depth 3   ",
    nullptr, //
    nullptr,
    nullptr,
};

} // namespace

void VekGlo_c::getParaSetPtr(ParaSet_c** slot, int sets)
{
    if (sourceList.getValues() == nullptr)
        sourceList.set(SourceRows);
    if (destList.getValues() == nullptr)
        destList.set(DestRows);
    createParaSet(slot, sets < 1 ? 1 : sets, Columns);
    Parameter_c* p = rowToDefine();
    if (p == nullptr)
        return;
    p[Unused].createNum("Unused", "", 0.0f, 0, 1, 0, 0, 0);
    p[InputVol].createVolume("Input Vol.", -24, 24, 0, true);
    p[OutputVol].createVolume("Output Vol.", -24, 24, 0, true);
    for (int s = 0; s < Slots; ++s) {
        p[ModSource + s].createEnu("Mod.Source", "", NoSource, Sources - 1, sourceList.getWidth(), NoSource,
            sourceList.getValues(), sourceList.getCompatib());
        p[ModAmount + s].createNum("Mod.Amount", "", 0.0f, -10000, 10000, 4, 0, 5);
        p[ModDest + s].createEnu("Mod.Dest.", "", -1, Destinations - 1, destList.getWidth(), -1,
            destList.getValues(), destList.getCompatib());
    }
    p[ArpNoteLength1].createNum("Arp Note Length", "%", 0.0f, 1, 99, 0, 50, 0);
    p[ArpNoteLength2].createNum("Arp Note Length", "%", 0.0f, 1, 99, 0, 50, 0);
    p[Osc1Sym].createNum("Osc 1 Sym", "%", 0.0f, 1, 99, 2, 50, 0);
    p[FxAmount].createNum("Fx Amount", "", 0.0f, 0, 1000, 3, 1000, 0);
    p[CutterOnIndicator].createOnOff("Cutter On Indicator", 0);
    p[OutHPOnIndicator].createOnOff("Out HP On Indicator", 0);
    p[OutLPOnIndicator].createOnOff("Out LP On Indicator", 0);
    paraSet->spreadPara();
}
