// The effect as a Linux VST 2 plug-in: the entry makes the effect object.
#include "effect/Vek.h"
#include "platform/vst2/PluginEntry.h"

#include <new>

namespace {

AudioEffect* createVek(audioMasterCallback audioMaster)
{
    return new (std::nothrow) Vek_c(audioMaster);
}

} // namespace

MIRANDEL_VST2_ENTRY(createVek)
