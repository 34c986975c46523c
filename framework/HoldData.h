#pragma once

#include <cstdint>

// One command for the audio thread or the idle side, passed and copied by
// value. Command 0 means "none": readers ignore it and the rings refuse it.
class HoldData_c {
public:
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
    // host program change replaces every older one still pending.
    bool isEqual(const HoldData_c& other) const;

    char command = 0;
    int32_t a = 0; // as a rule an instrument index
    int32_t b = 0;
    void* p = nullptr; // an object or a text, by command
    void* q = nullptr;
    unsigned char message[4] = { 0, 0, 0, 0 }; // a short MIDI message ('Q' and 'X')
    float value = 0.0f; // a parameter value ('W')
};
