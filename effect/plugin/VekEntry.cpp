// The effect as a VST 2 plug-in: the entry makes the effect object. On
// Linux the editor's pictures are the PNG files in Vek-bitmaps/ next to the
// plug-in file; the Windows DLL carries them as resources.
#include "effect/Vek.h"
#include "platform/vst2/PluginEntry.h"
#include "platform/vstgui/CBitmap.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <new>
#include <string>

namespace {

void findPictures()
{
#ifndef _WIN32
    if (!VSTGUI::CBitmap::getResourceFolder().empty())
        return;
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(&findPictures), &info) == 0 || info.dli_fname == nullptr)
        return;
    const std::string file = info.dli_fname;
    const size_t slash = file.rfind('/');
    VSTGUI::CBitmap::setResourceFolder(
        (slash == std::string::npos ? std::string(".") : file.substr(0, slash)) + "/Vek-bitmaps");
#endif
}

AudioEffect* createVek(audioMasterCallback audioMaster)
{
    findPictures();
    return new (std::nothrow) Vek_c(audioMaster);
}

} // namespace

MIRANDEL_VST2_ENTRY(createVek)
