// The frame's window on Linux. It is an X11 window inside the host's window
// (whose id the host passes) and talks to the display over a connection of
// its own. It shows the frame's RGBA pixels and hands the mouse, the wheel
// and the keys to the frame.
#include "platform/vstgui/CDrawContext.h"
#include "platform/vstgui/CFrame.h"
#include "platform/vstgui/COptionMenu.h"
#include "platform/vstgui/PlatformWindow.h"
#include "platform/vstgui/WindowInput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace VSTGUI {

namespace {

// X errors of our requests (a parent id that names no window) must not end
// the host: they are counted while a check runs.
std::atomic<int> xErrors { 0 };

int countError(Display*, XErrorEvent*)
{
    xErrors.fetch_add(1);
    return 0;
}

// Counts instead of ending the process while it lives, for requests on a
// window the host may have taken away with its own; the requests are
// answered before it ends.
class ErrorTrap_c {
public:
    explicit ErrorTrap_c(Display* display)
        : display(display)
    {
        XSync(display, False);
        previous = XSetErrorHandler(countError);
    }
    ~ErrorTrap_c()
    {
        XSync(display, False);
        XSetErrorHandler(previous);
    }
    ErrorTrap_c(const ErrorTrap_c&) = delete;
    ErrorTrap_c& operator=(const ErrorTrap_c&) = delete;

private:
    Display* display;
    XErrorHandler previous = nullptr;
};

// The keys that type nothing, by the names hosts read.
VstVirtualKey namedKey(KeySym sym)
{
    switch (sym) {
    case XK_BackSpace:
        return kVstKeyBack;
    case XK_Tab:
        return kVstKeyTab;
    case XK_Escape:
        return kVstKeyEscape;
    case XK_End:
        return kVstKeyEnd;
    case XK_Home:
        return kVstKeyHome;
    case XK_Left:
        return kVstKeyLeft;
    case XK_Up:
        return kVstKeyUp;
    case XK_Right:
        return kVstKeyRight;
    case XK_Down:
        return kVstKeyDown;
    case XK_Page_Up:
        return kVstKeyPageUp;
    case XK_Page_Down:
        return kVstKeyPageDown;
    case XK_Return:
        return kVstKeyReturn;
    case XK_KP_Enter:
        return kVstKeyEnter;
    case XK_Delete:
        return kVstKeyDelete;
    default:
        return kVstKeyNone;
    }
}

long buttonsOf(unsigned int state)
{
    return buttonWord({ .left = (state & Button1Mask) != 0,
        .right = (state & Button3Mask) != 0,
        .shift = (state & ShiftMask) != 0,
        .control = (state & ControlMask) != 0,
        .alt = (state & Mod1Mask) != 0 });
}

class X11Window_c : public PlatformWindow_i {
public:
    X11Window_c(CFrame* frame, Display* display, Window window, int width, int height)
        : frame(frame)
        , display(display)
        , window(window)
        , width(width)
        , height(height)
    {
        gc = XCreateGC(display, window, 0, nullptr);
    }
    ~X11Window_c() override
    {
        XFreeGC(display, gc);
        if (!gone) {
            // The host's window may have taken ours with it unseen.
            ErrorTrap_c trap(display);
            XDestroyWindow(display, window);
        }
        XCloseDisplay(display);
    }

    void pump() override;
    void present(const RgbaImage& image) override;
    void resize(int w, int h) override
    {
        width = w;
        height = h;
        if (gone)
            return;
        ErrorTrap_c trap(display);
        XResizeWindow(display, window, unsigned(std::max(w, 1)), unsigned(std::max(h, 1)));
        XFlush(display);
        exposed = true;
    }
    bool needsPresent() const override { return exposed; }
    void* getHandle() const override { return reinterpret_cast<void*>(window); }
    bool popup(COptionMenu* menu, COptionMenu*& chosen, int& index) override;

private:
    void key(XKeyEvent& event, bool down);
    void putImage(Window target, const RgbaImage& image);
    // One level of a pop-up, under the opener (a rectangle of the screen)
    // or, beside, to its right (to its left where the screen ends), always
    // inside the screen. 1: chosen, 0: nothing chosen here (go on), -1:
    // given up.
    int runMenu(COptionMenu* menu, const CRect& opener, bool beside, COptionMenu*& chosen, int& index);
    // The pop-up level takes the pointer and the keys; false when another
    // client holds either.
    bool grab(Window list);
    // An event of our own window while a pop-up waits: false when the
    // window went (the host took it away), which gives the pop-up up.
    bool ownEventInMenu(const XEvent& event);

    CFrame* frame;
    Display* display;
    Window window;
    GC gc;
    int width;
    int height;
    bool exposed = true;
    // The window went with the host's: nothing more is asked of it.
    bool gone = false;
    Time lastPress = 0;
    CPoint lastPressPoint;
    std::vector<uint32_t> pixels;
    // Our window's events that came while a pop-up waited, handed on after.
    std::vector<XEvent> heldEvents;
};

// Two presses of the left button within this time and a few pixels make a
// double-click.
constexpr Time DoubleClickTime = 400;

void X11Window_c::pump()
{
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
        case Expose:
            exposed = true;
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == window)
                gone = true;
            break;
        case ButtonPress: {
            const XButtonEvent& b = event.xbutton;
            const CPoint where(b.x, b.y);
            if (b.button == Button4 || b.button == Button5) {
                frame->mouseWheel(where, b.button == Button4 ? 1.0f : -1.0f, buttonsOf(b.state));
                break;
            }
            long buttons = buttonsOf(b.state) & ~long(kLButton | kRButton);
            buttons |= b.button == Button3 ? kRButton : kLButton;
            if (b.button == Button1 && b.time - lastPress < DoubleClickTime
                && std::abs(where.x - lastPressPoint.x) < 4 && std::abs(where.y - lastPressPoint.y) < 4)
                buttons |= kDoubleClick;
            if (b.button == Button1) {
                lastPress = b.time;
                lastPressPoint = where;
            }
            // Keys go to the window that was clicked (text fields).
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
            frame->mouseDown(where, buttons);
            break;
        }
        case ButtonRelease: {
            const XButtonEvent& b = event.xbutton;
            if (b.button == Button4 || b.button == Button5)
                break;
            long buttons = buttonsOf(b.state) & ~long(kLButton | kRButton);
            buttons |= b.button == Button3 ? kRButton : kLButton;
            frame->mouseUp(CPoint(b.x, b.y), buttons);
            break;
        }
        case MotionNotify:
            frame->mouseMoved(CPoint(event.xmotion.x, event.xmotion.y), buttonsOf(event.xmotion.state));
            break;
        case LeaveNotify:
            // Moves outside tell the view under the mouse it was left.
            frame->mouseMoved(CPoint(-1, -1), buttonsOf(event.xcrossing.state));
            break;
        case KeyPress:
            key(event.xkey, true);
            break;
        case KeyRelease:
            key(event.xkey, false);
            break;
        default:
            break;
        }
    }
}

void X11Window_c::key(XKeyEvent& event, bool down)
{
    char text[8] = {};
    KeySym sym = NoSymbol;
    const int length = XLookupString(&event, text, sizeof text - 1, &sym, nullptr);
    VstKeyCode code {};
    if (translateKey(namedKey(sym), length == 1 ? static_cast<unsigned char>(text[0]) : 0,
            buttonsOf(event.state), code))
        deliverKey(frame, code, down);
}

void X11Window_c::present(const RgbaImage& image)
{
    exposed = false;
    if (gone)
        return;
    // The host's window may go between the last look at the events and
    // this picture.
    ErrorTrap_c trap(display);
    putImage(window, image);
}

void X11Window_c::putImage(Window target, const RgbaImage& image)
{
    if (image.width <= 0 || image.height <= 0)
        return;
    // The window's visual takes 32-bit pixels of red, green and blue.
    toWindowPixels(image, pixels);
    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    XImage* shown
        = XCreateImage(display, visual, unsigned(DefaultDepth(display, DefaultScreen(display))), ZPixmap, 0,
            reinterpret_cast<char*>(pixels.data()), unsigned(image.width), unsigned(image.height), 32, 0);
    if (shown == nullptr)
        return;
    XPutImage(display, target, gc, shown, 0, 0, 0, 0, unsigned(image.width), unsigned(image.height));
    // The pixels are ours, not the image's.
    shown->data = nullptr;
    XDestroyImage(shown);
    XFlush(display);
}

bool X11Window_c::popup(COptionMenu* menu, COptionMenu*& chosen, int& index)
{
    if (menu == nullptr || menu->getNbEntries() == 0 || gone)
        return false;
    const CRect& place = menu->getViewSize();
    int x = 0;
    int y = 0;
    bool placed = false;
    {
        // The host's window (and ours with it) may be going.
        ErrorTrap_c trap(display);
        xErrors.store(0);
        Window through = 0;
        placed = XTranslateCoordinates(
            display, window, DefaultRootWindow(display), place.left, place.top, &x, &y, &through);
    }
    if (!placed || xErrors.load() != 0)
        return false;
    heldEvents.clear();
    const bool done
        = runMenu(menu, CRect(x, y, x + place.width(), y + place.height()), false, chosen, index) == 1;
    XUngrabPointer(display, CurrentTime);
    XUngrabKeyboard(display, CurrentTime);
    // What came for our window meanwhile comes next, in its order.
    for (auto event = heldEvents.rbegin(); event != heldEvents.rend(); ++event)
        XPutBackEvent(display, &*event);
    heldEvents.clear();
    XFlush(display);
    // The pop-up covered part of the window.
    exposed = true;
    return done;
}

bool X11Window_c::grab(Window list)
{
    const int pointer
        = XGrabPointer(display, list, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
            GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime);
    const int keys = XGrabKeyboard(display, list, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    return pointer == GrabSuccess && keys == GrabSuccess;
}

bool X11Window_c::ownEventInMenu(const XEvent& event)
{
    switch (event.type) {
    case DestroyNotify:
        gone = true;
        return false;
    case Expose:
        exposed = true;
        return true;
    default:
        heldEvents.push_back(event);
        return true;
    }
}

int X11Window_c::runMenu(
    COptionMenu* menu, const CRect& opener, bool beside, COptionMenu*& chosen, int& index)
{
    constexpr int Row = 14;
    constexpr int Border = 2;
    const int screen = DefaultScreen(display);
    const int screenWidth = DisplayWidth(display, screen);
    const int screenHeight = DisplayHeight(display, screen);
    const int count = menu->getNbEntries();
    const int rows = menuColumnRows(count, menu->getNbItemsPerColumn(), (screenHeight - 2 * Border) / Row);
    const int columns = (count + rows - 1) / rows;
    int longest = 0;
    {
        CDrawContext measure(1, 1);
        measure.setFont(kNormalFontSmall);
        for (int i = 0; i < count; ++i)
            longest = std::max(longest, measure.getStringWidth(menu->getEntry(i)));
    }
    // Room for the check mark before and the sub-menu arrow after.
    const int columnWidth = std::max(longest, 48) + 24;
    const int w = columns * columnWidth + 2 * Border;
    const int h = rows * Row + 2 * Border;
    int x = beside ? opener.right - 4 : opener.left;
    int y = beside ? opener.top - Border : opener.bottom;
    if (beside && x + w > screenWidth)
        x = opener.left - w + 4;
    if (!beside && y + h > screenHeight && opener.top - h >= 0)
        y = opener.top - h;
    x = std::clamp(x, 0, std::max(0, screenWidth - w));
    y = std::clamp(y, 0, std::max(0, screenHeight - h));
    const auto entryRect = [&](int i) {
        const int left = Border + (i / rows) * columnWidth;
        const int top = Border + (i % rows) * Row;
        return CRect(left, top, left + columnWidth, top + Row);
    };
    const auto entryAt = [&](int px, int py) {
        if (px < Border || py < Border)
            return -1;
        const int column = (px - Border) / columnWidth;
        const int row = (py - Border) / Row;
        const int i = column * rows + row;
        return column < columns && row < rows && i < count ? i : -1;
    };

    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, screen);
    const Window list = XCreateWindow(display, DefaultRootWindow(display), x, y, unsigned(w), unsigned(h), 0,
        CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XSelectInput(
        display, list, ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask);
    XMapRaised(display, list);
    int hover = -1;
    const auto draw = [&] {
        CDrawContext context(w, h);
        context.setFillColor(CColor { 40, 44, 54, 255 });
        context.fillRect(CRect(0, 0, w, h));
        context.setFrameColor(kWhiteCColor);
        context.drawRect(CRect(0, 0, w, h));
        context.setFont(kNormalFontSmall);
        for (int i = 0; i < count; ++i) {
            const CRect row = entryRect(i);
            const bool usable = menu->isChoosable(i) || menu->getSubMenu(i) != nullptr;
            if (i == hover && usable) {
                context.setFillColor(CColor { 214, 142, 52, 255 });
                context.fillRect(row);
            }
            context.setFontColor(usable ? kWhiteCColor : CColor { 130, 130, 130, 255 });
            context.drawString(menu->getEntry(i), CRect(row.left + 12, row.top, row.right - 10, row.bottom),
                true, kLeftText);
            if (menu->isCheckEntry(i))
                context.drawString(
                    "*", CRect(row.left + 2, row.top, row.left + 10, row.bottom), true, kLeftText);
            if (menu->getSubMenu(i) != nullptr)
                context.drawString(
                    ">", CRect(row.right - 9, row.top, row.right, row.bottom), true, kLeftText);
        }
        putImage(list, context.getImage());
    };
    // Without the pointer and the keys the pop-up could neither be used nor
    // left: it is given up.
    int result = grab(list) ? 0 : -1;
    bool running = result == 0;
    while (running) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.xany.window == window) {
            if (!ownEventInMenu(event)) {
                result = -1;
                running = false;
            }
            continue;
        }
        // The other levels' windows are drawn again when they go on; a key
        // that reached one before this level took the keys is this level's.
        if (event.xany.window != list && event.type != KeyPress)
            continue;
        switch (event.type) {
        case Expose:
            draw();
            break;
        case MotionNotify: {
            const int next = entryAt(event.xmotion.x, event.xmotion.y);
            if (next != hover) {
                hover = next;
                draw();
            }
            break;
        }
        case ButtonPress: {
            const int i = entryAt(event.xbutton.x, event.xbutton.y);
            if (i < 0) {
                result = -1;
                running = false;
            } else if (COptionMenu* sub = menu->getSubMenu(i)) {
                CRect row = entryRect(i);
                row.offset(x, y);
                result = runMenu(sub, row, true, chosen, index);
                running = result == 0;
                if (running && !grab(list)) {
                    result = -1;
                    running = false;
                }
                if (running)
                    draw();
            } else if (menu->isChoosable(i)) {
                chosen = menu;
                index = i;
                result = 1;
                running = false;
            }
            break;
        }
        case KeyPress: {
            KeySym sym = NoSymbol;
            char text[4] = {};
            XLookupString(&event.xkey, text, sizeof text - 1, &sym, nullptr);
            if (sym == XK_Escape) {
                result = -1;
                running = false;
            } else if (sym == XK_Left) {
                result = 0;
                running = false;
            }
            break;
        }
        default:
            break;
        }
    }
    XDestroyWindow(display, list);
    XFlush(display);
    return result;
}

} // namespace

std::unique_ptr<PlatformWindow_i> PlatformWindow_i::create(CFrame* frame, void* parent, int width, int height)
{
    if (frame == nullptr || parent == nullptr)
        return nullptr;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return nullptr;
    const int screen = DefaultScreen(display);
    if (DefaultDepth(display, screen) < 24 || DefaultVisual(display, screen)->c_class != TrueColor) {
        XCloseDisplay(display);
        return nullptr;
    }
    const Window host = static_cast<Window>(reinterpret_cast<uintptr_t>(parent));
    // The host's window must exist: a wrong id gives an error, not a window.
    bool known = false;
    Window window = 0;
    {
        ErrorTrap_c trap(display);
        xErrors.store(0);
        XWindowAttributes attributes {};
        known = XGetWindowAttributes(display, host, &attributes) != 0;
        if (known && xErrors.load() == 0) {
            window = XCreateSimpleWindow(display, host, 0, 0, unsigned(std::max(width, 1)),
                unsigned(std::max(height, 1)), 0, BlackPixel(display, screen), BlackPixel(display, screen));
            XSelectInput(display, window,
                ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask
                    | KeyReleaseMask | LeaveWindowMask | StructureNotifyMask);
            XMapWindow(display, window);
        }
    }
    const bool failed = !known || xErrors.load() != 0 || window == 0;
    if (failed) {
        if (window != 0)
            XDestroyWindow(display, window);
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<X11Window_c>(frame, display, window, width, height);
}

} // namespace VSTGUI
