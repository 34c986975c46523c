#pragma once

// The system calls behind the Windows file chooser. Each goes through a
// function pointer, the system's own unless a test answers in its place
// (without a display the system dialogs cannot be shown, and with one they
// would wait for a user who is not there).
#include "foundation/Extension.h"

#include <string>
#include <windows.h>

#include <commdlg.h>
#include <shlobj.h>

namespace WinFileDialog {

// The common open (save false) or save dialog on the filled record: true
// when a name was chosen into record->lpstrFile. The system's open and save
// dialogs leave the process's current folder at the chosen file's folder.
using ShowFile_t = bool (*)(OPENFILENAMEW* record, bool save);
// The shell's folder browser: true when a folder was chosen and its path
// (at most MAX_PATH units with the terminator) was written into path.
using BrowseFolder_t = bool (*)(BROWSEINFOW* info, wchar_t* path);

// Null puts the system's call back.
void setShowFileHook(ShowFile_t show);
void setBrowseFolderHook(BrowseFolder_t browse);

// The filter text of the open and save dialogs, UTF-8 with its terminators:
// the type text (at most 259 bytes) and a terminator, the patterns joined by
// ';', then two terminators ("Standard FXP format\0*.fxp\0\0").
// Patterns longer than the system's usual 260 bytes are passed whole.
std::string buildFilter(const char* typeText, const Tool::Disk::Extension_c& extensions);

// The default extension of the save dialog from a pattern, without '*' and
// '.' as the system wants it ("*.fxp" gives "fxp"); empty when the pattern
// names no single extension ("*.*", "*"), and the dialog then appends none.
std::string defaultExtension(const Qua::String_c& pattern);

} // namespace WinFileDialog
