#pragma once

// How many times operator new ran on the calling thread: the effect tests'
// program replaces the global allocation functions with counting ones, so a
// test can show that a stretch of audio-thread work allocates nothing.
long allocationCount();
