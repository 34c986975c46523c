#pragma once

// The plug-in object that keeps a wave table for the editor's wave display:
// where it keeps its pointer to the table (the table may be exchanged; the
// display reads the pointer at every draw) and how many values it holds.
class WaveDisplayOwner_i {
public:
    virtual ~WaveDisplayOwner_i() = default;
    virtual const float* const* getWaveDisplayTable() = 0;
    virtual int getWaveDisplayLength() = 0;
};
