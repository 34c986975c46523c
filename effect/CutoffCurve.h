#pragma once

// The cutoff curve of the splitter and the output filter: a cubic close to
// 2^(x/4) of x = 10 v - 5, with v held within 0..1, so that its fourth
// power is close to 2^x. A value that is not a number counts as 0.
inline double cutoffCurve(float v)
{
    const double x = v > 1.0f ? 5.0 : v >= 0.0f ? 10.0 * v - 5.0 : -5.0;
    return 1.0 + 0.174502948013078 * x + 0.0157739370387826 * x * x + 0.00082312050791077 * x * x * x;
}

inline double pow4(double x)
{
    const double x2 = x * x;
    return x2 * x2;
}
