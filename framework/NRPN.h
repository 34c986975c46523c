#pragma once

#include <cstdint>

// Turns the controller sequence CC 99 / CC 98 (parameter number MSB, LSB)
// followed by CC 6 (data MSB) and CC 38 (data LSB) into one numbered value
// per MIDI channel. A data message more than ExpiryMs after its number is
// dropped; once a value has gone out, the number stays until a new one comes.
class NRPN_c {
public:
    static constexpr int Channels = 16;
    static constexpr int ExpiryMs = 1000;
    static constexpr int MaxValue = 16383;

    NRPN_c();

    // Feeds one controller of a channel. True when it completed an NRPN:
    // cc then holds the NRPN's number and value its value (0..127 after
    // CC 6, 0..16383 after CC 38).
    bool decode(int channel, int* cc, int* value);
    // The same at a given reading of the millisecond clock.
    bool decode(int channel, int* cc, int* value, int now);

private:
    int32_t numberMsb[Channels];
    int32_t numberLsb[Channels];
    int32_t numberTime[Channels];
    int32_t dataMsb[Channels];
};
