#pragma once

// How the stand-in's Navigation Services dialogs and its alerts of one button
// show themselves when no hook answers: a file chooser or a message box of
// the desktop, run as a child program.

#include "platform/macos/StandIn.h"

#include <string>

namespace MacStandIn {

// Runs the chooser program for the dialog (see StandIn.h: which program, how
// long it may take) and returns the path the user chose, checked as a Mac's
// dialog would have it: for a file to open an existing file the dialog's
// filter lists, for a folder an existing folder, for a file to save a name
// in an existing folder. Empty when the user cancels or anything fails; the
// reason goes to the standard error stream. Blocks the calling thread while
// the chooser is open, as a modal dialog does.
std::string runChooserProgram(const NavChooser& shown);

// Shows an alert of one button (the message as the window's title, the
// explanation as its text) through the same program, started without a
// shell and left to itself: nobody waits for the person to close it. False,
// with the reason in why, when there is no program or display, or it cannot
// be started.
bool showMessageProgram(const Alert& shown, std::string& why);

} // namespace MacStandIn
