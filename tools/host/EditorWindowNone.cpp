/*
 * create always fails here with a reason, so showEditor prints it and returns 1.
 */
#include "tools/host/EditorWindow.h"

std::unique_ptr<EditorWindow_i> EditorWindow_i::create(const std::string&, int, int, std::string& error)
{
    error = "this build shows no editor (no X11)";
    return nullptr;
}
