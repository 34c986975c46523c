#pragma once

// A zero-filled malloc block for n floats and a margin behind them: its size
// in bytes is 4n rounded down to a multiple of 16, plus 80, with the 16 bit
// set (an odd multiple of 16, at least 4n + 64). Null when it cannot be had
// (n negative or too large, or no memory). The caller frees it with free.
float* allocSampleMem(int n);

// The size in bytes allocSampleMem asks for; 0 when it would refuse.
long long sampleMemBytes(int n);
