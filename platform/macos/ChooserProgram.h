#pragma once

// How the stand-in's Navigation Services dialogs show themselves when no hook
// answers: a file chooser of the desktop, run as a child program.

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

} // namespace MacStandIn
