#pragma once

// Divisions that never divide by zero: a zero divisor (either sign) yields a
// large positive stand-in, whatever the sign of the dividend. A very small
// divisor still divides.
inline float so_fdiv(float a, float b)
{
    return b == 0.0f ? 1e9f : a / b;
}

inline double so_ddiv(double a, double b)
{
    return b == 0.0 ? 999999999.9 : a / b;
}
