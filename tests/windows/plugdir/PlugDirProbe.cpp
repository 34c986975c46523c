// A stand-in for the plug-in file: it keeps its module handle from its entry
// function and reports the data folder found from it.
#include "foundation/Disk.h"

#include <cstring>
#include <windows.h>

namespace {
HINSTANCE sModule = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        sModule = module;
    return TRUE;
}

// Copies the data folder (UTF-8) into out; its absolute flag is the result's
// sign: 1 absolute, 0 relative, -1 when it does not fit.
extern "C" __declspec(dllexport) int probePlugDir(char* out, int size)
{
    const Tool::Disk::Path_c folder = Disk_c::getPlugDir(sModule);
    if (out == nullptr || size <= 0 || folder.size() >= static_cast<size_t>(size))
        return -1;
    std::memcpy(out, folder.c_str(), folder.size() + 1);
    return folder.isAbsolute() ? 1 : 0;
}
