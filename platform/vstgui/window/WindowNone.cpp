#include "platform/vstgui/PlatformWindow.h"

namespace VSTGUI {

// No windowing system in this build: frames draw only into their pixels.
std::unique_ptr<PlatformWindow_i> PlatformWindow_i::create(CFrame*, void*, int, int)
{
    return nullptr;
}

bool PlatformWindow_i::isParentWindow(void* parent)
{
    return parent != nullptr;
}

} // namespace VSTGUI
