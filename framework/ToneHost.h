#pragma once

class ToneSource_i;

// What a voice needs of the plug-in object. The plug-in object implements
// this; every call comes from the audio thread and must neither wait nor
// allocate.
class ToneHost_i {
public:
    virtual ~ToneHost_i() { }

    // Instrument idx as a voice sees it; null when there is none.
    virtual ToneSource_i* getToneInstrument(int idx) = 0;
    // The value of a column of the system settings (SysGlo_c) in set.
    virtual int getSysGloVal(int set, int column) = 0;
    // The value of a column of the per-instrument settings (SynGloIns_c) in set.
    virtual int getSynGloInsVal(int set, int column) = 0;
    // The factor every voice's pitch-bend range is scaled by.
    virtual float getPitchBendFactor() = 0;
};
