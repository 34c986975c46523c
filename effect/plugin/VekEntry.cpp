// The effect as a Linux VST 2 plug-in: the entry makes the effect object.
// The editor's pictures are the PNG files in Vek-bitmaps/ next to the
// plug-in file.
#include "effect/Vek.h"
#include "platform/vst2/PluginEntry.h"
#include "platform/vstgui/CBitmap.h"

#include <dlfcn.h>

#include <new>
#include <string>

namespace {

void findPictures()
{
    if (!VSTGUI::CBitmap::getResourceFolder().empty())
        return;
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(&findPictures), &info) == 0 || info.dli_fname == nullptr)
        return;
    const std::string file = info.dli_fname;
    const size_t slash = file.rfind('/');
    VSTGUI::CBitmap::setResourceFolder(
        (slash == std::string::npos ? std::string(".") : file.substr(0, slash)) + "/Vek-bitmaps");
}

AudioEffect* createVek(audioMasterCallback audioMaster)
{
    findPictures();
    return new (std::nothrow) Vek_c(audioMaster);
}

} // namespace

MIRANDEL_VST2_ENTRY(createVek)
