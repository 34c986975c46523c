// A stand-in for the plug-in file: its load notification keeps the module
// handle as the plug-in's does, and it asks for the data folder as the
// plug-in object does, with a pointer to itself.
#include "foundation/Disk.h"
#include "windows/WinModule.h"

#include <cstring>
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD, LPVOID)
{
    WinModule::keep(module);
    return TRUE;
}

// Copies the data folder (UTF-8) into out; its absolute flag is the result's
// sign: 1 absolute, 0 relative, -1 when it does not fit.
extern "C" __declspec(dllexport) int probePlugDir(char* out, int size)
{
    static int pluginObject = 0;
    const Tool::Disk::Path_c folder = Disk_c::getPlugDir(&pluginObject);
    if (out == nullptr || size <= 0 || folder.size() >= static_cast<size_t>(size))
        return -1;
    std::memcpy(out, folder.c_str(), folder.size() + 1);
    return folder.isAbsolute() ? 1 : 0;
}
