#pragma once

#include "framework/CmdBuffer.h"

// What a meter driver needs of the plug-in object: its sample rate and the
// user-interface command ring. The effect object implements it over Synth's
// getSynthSampleRate and holdCmdtoGUI.
class VUHost_i {
public:
    virtual ~VUHost_i() { }

    virtual float getVUSampleRate() = 0;
    // Queues a command for the idle side carrying a meter value; false when
    // the ring dropped it. The value travels in the command itself: the
    // audio thread goes on writing its own copy while the idle side reads.
    virtual bool holdVUCmdtoGUI(int command, int a, int b, void* p, float value, tHD_RemoveDouble mode) = 0;
};
