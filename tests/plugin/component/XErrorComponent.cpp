// Another component of the host's process, in a library of its own that the
// host loads and unloads: it puts an X error handler of its own in place
// over the one it finds, and puts that one back before it goes. Its handler
// tells the host of each error that reaches it.
#include <X11/Xlib.h>

#define COMPONENT_API extern "C" __attribute__((visibility("default")))

namespace {

void (*tell)(Display*) = nullptr;
XErrorHandler found = nullptr;

int heard(Display* display, XErrorEvent*)
{
    if (tell != nullptr)
        tell(display);
    return 0;
}

} // namespace

COMPONENT_API XErrorHandler componentsHandler()
{
    return heard;
}

// Puts the component's handler in place; the one it found.
COMPONENT_API XErrorHandler componentTakesErrors(void (*told)(Display*))
{
    tell = told;
    found = XSetErrorHandler(heard);
    return found;
}

// Puts back the handler the component found; true when its own was still
// in place.
COMPONENT_API bool componentGivesErrorsBack()
{
    return XSetErrorHandler(found) == heard;
}
