#pragma once

// The plug-in's entry, as hosts look it up. A plug-in writes
// MIRANDEL_VST2_ENTRY(create) once, where `create` makes its object:
// AudioEffect* create(audioMasterCallback).
// On Linux that defines `VSTPluginMain` and the same function under the name
// `main`. On Windows the library's entry lives in windows/plugin/ (with its
// load notification and the module-definition file that exports it as `main`
// only); the macro then gives it the product's object through
// vst2::createEffectInstance.

#include "platform/vst2/AudioEffect.h"

#ifndef _WIN32
#define MIRANDEL_VST2_EXPORT __attribute__((visibility("default")))
#endif

namespace vst2 {

// Defined by MIRANDEL_VST2_ENTRY in the product linked into the library.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster);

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

#define MIRANDEL_VST2_CREATE(create)                                                                         \
    AudioEffect* vst2::createEffectInstance(audioMasterCallback audioMaster)                                 \
    {                                                                                                        \
        return create(audioMaster);                                                                          \
    }

#ifdef _WIN32
#define MIRANDEL_VST2_ENTRY(create) MIRANDEL_VST2_CREATE(create)
#else
// C++ allows no function `main` of this type; the assembler name gives it.
#define MIRANDEL_VST2_ENTRY(create)                                                                          \
    MIRANDEL_VST2_CREATE(create)                                                                             \
    extern "C" MIRANDEL_VST2_EXPORT AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback audioMaster)      \
    {                                                                                                        \
        return vst2::openPlugin(audioMaster, vst2::createEffectInstance);                                    \
    }                                                                                                        \
    extern "C" MIRANDEL_VST2_EXPORT AEffect* mirandelVst2Main(audioMasterCallback audioMaster) __asm__(      \
        "main");                                                                                             \
    extern "C" AEffect* mirandelVst2Main(audioMasterCallback audioMaster)                                    \
    {                                                                                                        \
        return VSTPluginMain(audioMaster);                                                                   \
    }
#endif
