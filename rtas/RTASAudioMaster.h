#pragma once

#include "platform/vst2/AEffect.h"

// The host callback the bridge's process hands to the effect in place of a
// VST 2 host's. It finds the process in the effect record's first reserved
// field; until the process is stored there (and again once the process has
// started to go), the calls that need it answer 0.
VstIntPtr VSTCALLBACK RTASAudioMasterCallback(
    AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

// The callback's answer to a can-do text: 1 or 0; 0 for an unknown text or null.
VstIntPtr rtasHostCanDo(const char* text);
