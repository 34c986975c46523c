// The effect as a VST 2 plug-in: the entry makes the effect object. On
// Linux the editor's pictures are the PNG files in Vek-bitmaps/ next to the
// plug-in file; the Windows DLL carries them as resources.
#include "effect/Vek.h"
#include "platform/vst2/PluginEntry.h"
#include "platform/vstgui/CBitmap.h"

#include <new>
#include <string>

namespace {

AudioEffect* createVek(audioMasterCallback audioMaster)
{
    VSTGUI::CBitmap::findResourceFolderBeside(reinterpret_cast<const void*>(&createVek), "Vek-bitmaps");
    return new (std::nothrow) Vek_c(audioMaster);
}

} // namespace

MIRANDEL_VST2_ENTRY(createVek)
