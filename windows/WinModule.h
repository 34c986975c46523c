#pragma once

#include <windows.h>

// The plug-in library's own module handle, process-wide. The library's load
// notification keeps it; the plug-in folder lookup reads it. Until a load
// notification keeps one (a program linked with the code itself) it is null,
// which the system takes for the program's own module.
//
// Threads: kept on the loader's thread, read from any thread afterwards.
namespace WinModule {

void keep(HINSTANCE module);
HINSTANCE get();

} // namespace WinModule
