#pragma once

// Whether the calling thread is inside a parameter write (its reactions
// included), and so holds an instrument's parameter lock.
bool insideParameterWrite();
