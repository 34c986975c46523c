// The product's bundle: the bridge hosts the effect object. Where the
// bundle is a Linux shared object, the editor's pictures are the PNG files
// in Vek-bitmaps/ next to it, as for the VST 2 plug-in.
#include "effect/Vek.h"
#include "platform/vstgui/CBitmap.h"
#include "rtas/QVRTASSynth.h"
#include "rtas/RTASEffectFactory.h"

#include <new>

// The effect object as the bridge hosts it.
using QVRTASSynth = QVRTASSynth_t<Vek_c>;

AudioEffect* NewRTASEffect(audioMasterCallback audioMaster)
{
    VSTGUI::CBitmap::findResourceFolderBeside(reinterpret_cast<const void*>(&NewRTASEffect), "Vek-bitmaps");
    return new (std::nothrow) QVRTASSynth(audioMaster);
}
