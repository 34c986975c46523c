#pragma once

#include "framework/HoldData.h"

class Part_c;
class VUHost_i;

// Turns the peak level a module measures into a meter value of a few steps,
// holds it for 0.2 s, lets it decay, and sends it at most every 0.2 s to
// one parameter of the module through the user-interface ring, from where
// the editor shows it.
//
// Audio thread only. The command carries the meter value itself; a newer
// command for the same meter replaces one still pending.
class VUDriver_c {
public:
    static constexpr int MaxSteps = 8;
    static constexpr int MeterCommand = HoldData_c::MeterCommand;
    static constexpr double SendPeriod = 0.2; // seconds, also the hold time
    static constexpr double Decay = 0.9; // per sub-block once the hold ran out

    // A null plugin makes every operation do nothing.
    VUDriver_c(VUHost_i* plugin, Part_c* part, int paraIdx, int steps);

    // Once per sub-block of n frames that the module rendered, with its peak
    // magnitude.
    void updateVU(float level, int n);
    // Once per sub-block of n frames that the module did not render.
    void idleVU(int n);
    // Nothing measured yet, as a new meter starts: what the module played
    // before a switch-on is neither held nor sent after it.
    void clear();
    // The quantised meter value of a peak: (steps - i) / steps for the first
    // threshold i the peak reaches, else 0.
    double getMaxAudioTransmit(float peak) const;

    float getPeak() const { return peak; }
    double getMeterValue() const { return meterValue; }
    int getHoldCountdown() const { return holdCountdown; }
    int getSendCountdown() const { return sendCountdown; }
    int getSteps() const { return steps; }
    int getParaIdx() const { return paraIdx; }

private:
    VUHost_i* plugin;
    Part_c* part;
    int paraIdx;
    float peak = 0.0f;
    double meterValue = 0.0;
    int holdCountdown = 0;
    int sendCountdown = 0;
    int steps;
    double stepSize;
};
