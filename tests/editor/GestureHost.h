#pragma once

// A host callback for an effect object under test that writes down the
// automation gestures it hears: "begin N" and "end N" for entry N.
#include "platform/vst2/AEffect.h"
#include "tests/support/HostAnswers.h"

#include <string>
#include <vector>

namespace gesture_host {

inline std::vector<std::string> gestures;

inline VstIntPtr VSTCALLBACK hostCallback(
    AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr, float)
{
    if (opcode == audioMasterBeginEdit)
        gestures.push_back("begin " + std::to_string(index));
    if (opcode == audioMasterEndEdit)
        gestures.push_back("end " + std::to_string(index));
    return answerHostQuery(opcode, ptr);
}

} // namespace gesture_host
