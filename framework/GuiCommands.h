#pragma once

// The numbered commands to the plug-in object's idle side that the framework
// runs itself (Synth::processGUICmd). The editor's controls send them and
// the editor's layout table names them; that table is also read by the
// picture tool, which is built without the framework, so the numbers stand
// here on their own and every side takes them from here.
enum GuiCommand_t : int {
    CmdKeyDown = 5, // b: the key's virtual key, its modifiers above
    CmdKeyUp = 6,
    CmdPresetPathToText = 13, // a: the entry of a path parameter
    CmdNextPreset = 15, // a: the instrument, -1 the edit instrument
    CmdPreviousPreset = 16,
    CmdOptionsPage = 51,
    CmdPlayNote = 61, // a: the instrument, p: the Note_c
    CmdReserved = 62, // accepted and does nothing: nothing here sends it
    CmdModWheel = 91, // a: the channel, b: the wheel's value; shows nothing here
};
