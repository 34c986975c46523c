#pragma once

// The host's window the headless editor tests open an editor into: a handle
// the platform layer keeps and never draws into.
inline int windowToken = 0;
inline void* const window = &windowToken;
