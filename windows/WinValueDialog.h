#pragma once

// The editor's value-entry dialog of the Windows builds: a small modal
// dialog in which the user types a parameter value, either as a plain
// number or in the time form 'whole:hundredths' (the value times 48).
#include <string>

namespace WinValueDialog {

// The dialog's controls: the edit field and the OK button (IDOK).
constexpr int EditId = 1001;
constexpr int OkId = 1;
// The most characters read from the edit field when OK is pressed.
constexpr int MaxTypedChars = 19;

// Shows the dialog without owner window, modally on the calling
// (user-interface) thread, and returns the value the user confirmed with
// OK, or value when the dialog was closed, could not be shown, or another
// one is open already (the dialog keeps its state process-wide).
float query(float value, bool timeForm);

// The text the dialog opens with: "%d:%02d" of the whole and hundredths of
// value x 48 in the time form, "%1.4f" of value otherwise.
std::string formatValue(float value, bool timeForm);
// The value of a typed text: "%f:%f" (a:b gives (a + b/100) / 48, b counting
// away from zero) in the time form, "%f" otherwise; 0 for text that does not
// give the numbers, or gives no finite value.
float parseValue(const char* text, bool timeForm);

// Answers the dialog in the place of a user: gets the text the dialog opened
// with and returns true for OK with the typed text (at most capacity units
// with the terminator) in typed, or false for closing the dialog.
using Answer_t = bool (*)(const wchar_t* shown, wchar_t* typed, int capacity);
// Null puts the system's dialog back.
void setHook(Answer_t answer);

} // namespace WinValueDialog
