#pragma once

class HostedPlugin;

// Shows the plug-in's editor in a window of its own and runs it (idle
// calls every 25 ms) until the window is closed or, with seconds above 0,
// that long. Returns 0, or 1 with the reason on stderr when there is no
// display, no editor, or the editor does not open.
int showEditor(HostedPlugin& host, double seconds);
