#pragma once

// Message boxes of the Windows build. Every box goes through one function
// pointer, the system's MessageBoxW unless a test answers in its place (a
// box without a display returns at once, but under a display it would wait
// for a user who is not there).
namespace WinMessageBox {

// The form of MessageBoxW without its owner window: caption, body, the MB_
// style; returns the identifier of the button pressed (IDOK, IDYES, ...), or
// 0 or less when no box could be shown.
using Show_t = int (*)(const wchar_t* caption, const wchar_t* text, unsigned int style);

// Null puts the system's box back.
void setHook(Show_t show);

} // namespace WinMessageBox

// A box without owner window: with question false an error box with one OK
// button, with question true the buttons Yes and No, and Cancel as well with
// withCancel. Returns the identifier of the button pressed; 0 when the box
// cannot be shown (null or unconvertible texts included).
int ErrorAlert(const char* caption, const char* text, bool question, bool withCancel);
