#include "tools/host/EditorWindow.h"

#include <cstdio>

int showEditor(HostedPlugin&, double)
{
    std::fprintf(stderr, "mirandel-host: this build shows no editor (no X11)\n");
    return 1;
}
