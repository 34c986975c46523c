#pragma once

#include <cstdint>

// One command for the audio thread or the idle side, passed and copied by
// value. Command 0 means "none": readers ignore it and the rings refuse it.
class HoldData_c {
public:
    // A meter's reading for the idle side (a set, b parameter, p part, value).
    static constexpr char MeterCommand = 28;

    HoldData_c() = default;
    HoldData_c(char command, int32_t a, int32_t b, void* p = nullptr, void* q = nullptr)
        : command(command)
        , a(a)
        , b(b)
        , p(p)
        , q(q)
    {
    }

    // Equal when every field matches; any two 'I' commands are equal, so a
    // host program change replaces every older one still pending; two meter
    // commands are equal when they are for the same meter, whatever value.
    bool isEqual(const HoldData_c& other) const;

    char command = 0;
    int32_t a = 0; // as a rule an instrument index
    int32_t b = 0;
    void* p = nullptr; // an object or a text, by command
    void* q = nullptr;
    unsigned char message[4] = { 0, 0, 0, 0 }; // a short MIDI message ('Q' and 'X')
    float value = 0.0f; // a parameter value ('W')
};
