#pragma once

// A host callback for an effect object under test that writes down the
// automation gestures it hears, "begin N" and "end N" for entry N, and apart
// every write of the editor's kinds in the order it comes: the gestures and
// the values ("automate N").
#include "platform/vst2/AEffect.h"
#include "tests/support/HostAnswers.h"

#include <string>
#include <vector>

namespace gesture_host {

inline std::vector<std::string> gestures;
inline std::vector<std::string> writes;

inline VstIntPtr VSTCALLBACK hostCallback(
    AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr, float)
{
    const char* heard = opcode == audioMasterBeginEdit ? "begin "
        : opcode == audioMasterEndEdit                 ? "end "
        : opcode == audioMasterAutomate                ? "automate "
                                                       : nullptr;
    if (heard != nullptr) {
        writes.push_back(heard + std::to_string(index));
        if (opcode != audioMasterAutomate)
            gestures.push_back(writes.back());
    }
    return answerHostQuery(opcode, ptr);
}

} // namespace gesture_host
