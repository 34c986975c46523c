#pragma once

#include "platform/vst2/AEffect.h"

// The bridge's own calls between its process and the effect, beside the
// VST 2 ones: 'Q', 'V', a letter for the direction and a number.
constexpr VstInt32 qvPrivateOpcode(char direction, int number)
{
    return static_cast<VstInt32>((static_cast<std::uint32_t>('Q') << 24)
        | (static_cast<std::uint32_t>('V') << 16)
        | (static_cast<std::uint32_t>(static_cast<unsigned char>(direction)) << 8)
        | static_cast<std::uint32_t>(number));
}

// Process to effect, through the dispatcher.
enum QVEffectOpcodes : VstInt32 {
    // index: parameter; opt: display value.
    effSetParameterTranslated = qvPrivateOpcode('e', 1),
    // index: parameter; ptr: float* for the display value.
    effGetParameterTranslated = qvPrivateOpcode('e', 2),
    // index: parameter; ptr: Parameter_c** for the parameter object or null.
    effGetParameterObject = qvPrivateOpcode('e', 3),
    // index: x, value: y in the editor; answers the host parameter index of
    // the control there, or -1.
    effGetControlAtPoint = qvPrivateOpcode('e', 4),
    // value: input count, taken into 0..2.
    effSetNumInputs = qvPrivateOpcode('e', 5),
};

// Effect to host, through the host callback: index: parameter; opt: its
// display value.
constexpr VstInt32 audioMasterParameterTranslated = qvPrivateOpcode('m', 1);
