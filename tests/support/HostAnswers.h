#pragma once

#include "platform/vst2/VstRecords.h"

#include <cstring>

// What a test host answers to the queries every test host shares: its VST
// version, its transport (none while time is null or its flags are 0), and
// its product and vendor texts. Any other query gets 0.
inline VstIntPtr answerHostQuery(VstInt32 opcode, void* ptr, const VstTimeInfo* time = nullptr,
    const char* product = "mirandel test host", const char* vendor = "mirandel")
{
    switch (opcode) {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetTime:
        return time != nullptr && time->flags != 0 ? reinterpret_cast<VstIntPtr>(time) : 0;
    case audioMasterGetProductString:
        std::strcpy(static_cast<char*>(ptr), product);
        return 1;
    case audioMasterGetVendorString:
        std::strcpy(static_cast<char*>(ptr), vendor);
        return 1;
    default:
        return 0;
    }
}
