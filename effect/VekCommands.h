#pragma once

// The effect's own numbered commands to the idle side (Vek_c::processGUICmd),
// next to the framework's (framework/GuiCommands.h): the editor's layout
// table sends them and the effect runs them.
namespace VekCommand {

enum : int {
    NextWave = 2, // b: the touched control; 4 and above step the second wave
    PreviousWave = 3,
    Snapshot = 11,
};

} // namespace VekCommand
