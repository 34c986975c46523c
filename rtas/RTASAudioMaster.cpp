/*
 * Answers the effect's host calls for the bridge. Each call finds its process through the effect
 * record. Display values, edit gestures and display updates reach the process's controls only
 * while it allows notification. Time, MIDI output, idle and window size requests also go to the
 * process, and can-do texts are looked up in a fixed table.
 */
#include "rtas/RTASAudioMaster.h"

#include "rtas/CSynthProcess.h"
#include "rtas/RTASOpcodes.h"

#include <cstring>

namespace {

struct CanDo {
    const char* text;
    VstIntPtr answer;
};

// Searched in order with exact comparison; any text missing from the table answers 0.
const CanDo asCanDoTbl[] = {
    { "sendVstEvents", 1 },
    { "sendVstMidiEvent", 1 },
    { "sendVstTimeInfo", 1 },
    { "receiveVstEvents", 0 },
    { "receiveVstMidiEvent", 1 },
    { "receiveVstTimeInfo", 0 },
    { "reportConnectionChanges", 0 },
    { "acceptIOChanges", 0 },
    { "sizeWindow", 1 },
    { "asyncProcessing", 0 },
    { "offline", 0 },
    { "supplyIdle", 0 },
    { "supportShell", 0 },
    { "canDoSendVstMidiEventFlagIsRealtime", 1 },
};

CSynthProcess* processOf(AEffect* effect)
{
    // The process pointer is kept in the record's resvd1; a null effect gives null.
    return effect == nullptr ? nullptr : reinterpret_cast<CSynthProcess*>(effect->resvd1);
}

// A host parameter index as the control of its entry: true while the
// process may be told and the entry has a control.
bool notifiable(CSynthProcess* process, VstInt32 index)
{
    // For example, with 40 automatable parameters, indices 0 to 39 pass and 40 or -1 do not.
    return process != nullptr && process->allowNotification() && index >= 0
        && index < process->getNumAutomatableParameters();
}

} // namespace

VstIntPtr rtasHostCanDo(const char* text)
{
    if (text == nullptr) {
        return 0;
    }
    for (const CanDo& row : asCanDoTbl) {
        if (std::strcmp(row.text, text) == 0) {
            return row.answer;
        }
    }
    return 0;
}

VstIntPtr VSTCALLBACK RTASAudioMasterCallback(
    AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    CSynthProcess* process = processOf(effect);
    if (opcode == audioMasterParameterTranslated) {
        if (notifiable(process, index)) {
            // Host parameter indices are shifted by kFirstParameterControl to become control
            // numbers.
            process->setParameterValue(index + CSynthProcess::kFirstParameterControl, opt);
        }
        return 0;
    }
    switch (opcode) {
    case audioMasterVersion:
        return 1;
    case audioMasterPinConnected:
        if (process == nullptr) {
            return 0;
        }
        // Follows the VST 2 convention: 0 means connected, here any channel below the process's
        // count.
        return index >= 0 && index < process->getChannelCount() ? 0 : -1;
    case audioMasterGetTime:
        return process == nullptr
            ? 0
            : reinterpret_cast<VstIntPtr>(process->getTimeInfo(static_cast<long>(value)));
    case audioMasterProcessEvents:
        return process != nullptr && process->sendVstEventsToHost(static_cast<VstEvents*>(ptr)) ? 1 : 0;
    case audioMasterNeedIdle:
        if (process == nullptr) {
            return 0;
        }
        process->setNeedIdle();
        return 1;
    case audioMasterSizeWindow:
        if (process == nullptr) {
            return 0;
        }
        // Both sizes are narrowed to short for the kit.
        process->ResizeWindow(static_cast<short>(index), static_cast<short>(value));
        return 1;
    case audioMasterGetProductString:
        if (ptr == nullptr) {
            return 0;
        }
        // The caller's buffer must hold the fixed string and its terminator, nine bytes.
        std::strcpy(static_cast<char*>(ptr), "ProTools");
        return 1;
    case audioMasterCanDo:
        return rtasHostCanDo(static_cast<const char*>(ptr));
    case audioMasterUpdateDisplay:
        if (process != nullptr && process->allowNotification()) {
            process->updateParameterValues();
        }
        return 0;
    case audioMasterBeginEdit:
        // Begin and end edit touch and release the same control as the display value updates.
        if (notifiable(process, index)) {
            process->TouchControl(index + CSynthProcess::kFirstParameterControl);
        }
        return 0;
    case audioMasterEndEdit:
        if (notifiable(process, index)) {
            process->ReleaseControl(index + CSynthProcess::kFirstParameterControl);
        }
        return 0;
    default:
        // Any other opcode answers 0.
        return 0;
    }
}
