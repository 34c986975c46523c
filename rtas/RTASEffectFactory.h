#pragma once

#include "platform/vst2/AudioEffect.h"

// The effect object the bridge hosts: each bundle defines this once (the
// product's bundle makes the effect, a test bundle its test effect). Null
// when it cannot be made.
AudioEffect* NewRTASEffect(audioMasterCallback audioMaster);
