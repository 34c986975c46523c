// The smallest working bodies of the plug-in object's operations whose real
// bodies come with later work, one block per topic. Each topic's work takes
// its block out of here and gives the operations their bodies in a file of
// its own.
#include "framework/Synth.h"

