/*
 * Turns a note-value index into its length in quarter notes by looking it up in a fixed table,
 * giving one quarter for any index outside the table.
 */
#include "effect/FractToQuarterMultiple.h"

float FractToQuarterMultiple(int32_t i)
{
    // The triplets keep the decimals stored programs were timed with.
    static const float fractions[FractHighest - FractLowest + 1] = {
        96.0f, 64.0f, 42.6666f, // -12..-10
        48.0f, 32.0f, 21.3333f, // -9..-7
        24.0f, 16.0f, 10.6666f, // -6..-4
        12.0f, 8.0f, 5.3333f, // -3..-1
        6.0f, 4.0f, 2.6666f, // 0..2: 1/1*, 1/1, 1/1T
        3.0f, 2.0f, 1.3333f, // 3..5: 1/2*, 1/2, 1/2T
        1.5f, 1.0f, 0.6666f, // 6..8: 1/4*, 1/4, 1/4T
        0.75f, 0.5f, 0.3333f, // 9..11: 1/8
        0.375f, 0.25f, 0.16666f, // 12..14: 1/16
        0.1875f, 0.125f, 0.083333f, // 15..17: 1/32
        0.0625f, // 18: 1/64
        1.25f, 1.75f, 2.25f, 2.5f, 2.75f, 3.25f, 3.5f, 3.75f, // 19..26: 5/16 .. 15/16
    };
    // An index outside -12..26 reads no slot and plays as one quarter.
    if (i < FractLowest || i > FractHighest)
        return 1.0f;
    // The index is shifted by -FractLowest so that -12 lands on slot 0: i = 7 gives slot 19, which
    // holds 1.0, a plain quarter.
    return fractions[i - FractLowest];
}
