#pragma once

// The sub-block length in frames: the instrument renders in stretches of at
// most this many frames, and modulation runs once per 8 of them.
constexpr int MaxBlockSize = 64;
