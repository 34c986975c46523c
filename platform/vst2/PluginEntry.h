#pragma once

// The plug-in's entry, as hosts look it up: `VSTPluginMain`, and on Linux the
// same function under the name `main` (on Windows a .def file adds that
// name). A plug-in writes MIRANDEL_VST2_ENTRY(create) once, where `create`
// makes its object: AudioEffect* create(audioMasterCallback).

#include "platform/vst2/AudioEffect.h"

#ifdef _WIN32
#define MIRANDEL_VST2_EXPORT __declspec(dllexport)
#else
#define MIRANDEL_VST2_EXPORT __attribute__((visibility("default")))
#endif

namespace vst2 {

// Asks the host its version first: a callback that answers 0 is no host.
inline AEffect* openPlugin(audioMasterCallback audioMaster, AudioEffect* (*create)(audioMasterCallback))
{
    if (audioMaster == nullptr || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) {
        return nullptr;
    }
    AudioEffect* effect = create(audioMaster);
    return effect == nullptr ? nullptr : effect->getAeffect();
}

} // namespace vst2

#ifdef _WIN32
#define MIRANDEL_VST2_MAIN_ALIAS
#else
// C++ allows no function `main` of this type; the assembler name gives it.
#define MIRANDEL_VST2_MAIN_ALIAS                                                                             \
    extern "C" MIRANDEL_VST2_EXPORT AEffect* mirandelVst2Main(audioMasterCallback audioMaster) __asm__(      \
        "main");                                                                                             \
    extern "C" AEffect* mirandelVst2Main(audioMasterCallback audioMaster)                                    \
    {                                                                                                        \
        return VSTPluginMain(audioMaster);                                                                   \
    }
#endif

#define MIRANDEL_VST2_ENTRY(create)                                                                          \
    extern "C" MIRANDEL_VST2_EXPORT AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback audioMaster)      \
    {                                                                                                        \
        return vst2::openPlugin(audioMaster, create);                                                        \
    }                                                                                                        \
    MIRANDEL_VST2_MAIN_ALIAS
