#pragma once

class CycleHost_i;
class EffectHost_i;
class InBuffer2_c;
class InstrumentHost_i;
class WaveROM3C2_c;

// What the effect instrument needs of the effect object that holds it: the
// instrument machinery's host, the modules' hosts and wave part, the chain's
// input and output buffers, and the audio entry counter that announces a
// host-thread call touching what the audio thread renders.
class VekHost_i {
public:
    virtual ~VekHost_i() = default;

    virtual InstrumentHost_i* getInstrumentHost() = 0;
    virtual EffectHost_i* getEffectHost() = 0;
    virtual CycleHost_i* getCycleHost() = 0;
    virtual WaveROM3C2_c* getWavePart() = 0;
    // "InBuf", fed from the plug-in object's current input arrays, and
    // "OutBuf", the host's output arrays.
    virtual InBuffer2_c* getChainInBuf() = 0;
    virtual InBuffer2_c* getChainOutBuf() = 0;
    virtual void raiseAudioEntry() = 0;
    virtual void lowerAudioEntry() = 0;
};
