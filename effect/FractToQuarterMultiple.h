#pragma once

#include <cstdint>

// Lowest and highest note-value index.
constexpr int32_t FractLowest = -12;
constexpr int32_t FractHighest = 26;

// Quarter notes per note value i: from -12 to 18 in threes (dotted, plain,
// triplet) from 96 quarters down to a sixty-fourth, from 19 on odd
// multiples of a sixteenth. 1.0 outside -12..26. A note value lasts
// value * 60 / tempo seconds.
float FractToQuarterMultiple(int32_t i);
