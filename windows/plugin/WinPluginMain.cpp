// The Windows plug-in library's entry and load notification. The product's
// own sources, linked into the same library, say which object it creates
// (MIRANDEL_VST2_ENTRY defines vst2::createEffectInstance).
#include "platform/vst2/PluginEntry.h"
#include "windows/WinModule.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD, LPVOID)
{
    // Every notification carries the same handle; keeping it each time costs nothing.
    WinModule::keep(module);
    return TRUE;
}

// Not exported under this name: the module-definition file exports it as
// `main` only, the one entry a host looks for.
extern "C" AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback audioMaster)
{
    return vst2::openPlugin(audioMaster, vst2::createEffectInstance);
}
