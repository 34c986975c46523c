#pragma once

#include "platform/rtas/CProcessGroup.h"

// The bundle's process group: the plug-in's names and maker, and its one
// effect type, whose processes are CSynthProcessRTAS7.
class CSynthProcessGroup : public CEffectGroupMIDI {
public:
    static constexpr OSType kManufacturerID = ficFourCC("Quar");
    static constexpr OSType kTypeID = ficFourCC("mira");

    CSynthProcessGroup();
    void CreateEffectTypes() override;
};

// The creator attached to the effect type; null when it cannot be made.
CEffectProcess* NewSynthProcessV7();
