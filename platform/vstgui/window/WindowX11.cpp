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
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
// Xlib's own header, for a connection's hook on its errors, makes min and
// max macros.
#undef min
#undef max

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace VSTGUI {

namespace {

// Xlib keeps one error handler for the whole process, which the host, its
// toolkits and other plug-ins put in place and take away from any thread at
// any time; the plug-in leaves it alone. Its window talks to the display
// over a connection of its own, where every request is the window's (or
// Xlib's on its behalf), and that connection hands each of its errors,
// whatever its code, to a procedure of ours before any handler (Xlib's hook
// that converts an error from the wire): it counts the error with the
// connection and keeps it from the process's handler. So no error of the
// plug-in's reaches the host's handler, every one of the host's reaches the
// handler the host has in place, and nothing of the plug-in's is in place,
// or left there once it is unloaded. The count lives on the connection's own
// list of extension data, which the connection frees with itself; one thread
// at a time uses a connection (the calls of an instance's editor take turns,
// and one opened to look at a window is its call's own), so the count needs
// no lock.

// The number of error codes the protocol has room for.
constexpr int ErrorCodes = 256;

// The errors of a connection of ours so far.
struct ErrorCount {
    int errors = 0;
};

// Frees a connection's count with the connection; also tells our entry on
// its list from any other's.
int freeErrorCount(XExtData* entry)
{
    std::free(entry->private_data);
    entry->private_data = nullptr;
    return 0;
}

ErrorCount* errorCountOf(Display* display)
{
    XEDataObject object;
    object.display = display;
    for (XExtData* entry = *XEHeadOfExtensionList(object); entry != nullptr; entry = entry->next)
        if (entry->free_private == freeErrorCount)
            return reinterpret_cast<ErrorCount*>(entry->private_data);
    return nullptr;
}

Bool keepError(Display* display, XErrorEvent*, xError*)
{
    if (ErrorCount* count = errorCountOf(display))
        ++count->errors;
    return False;
}

// A connection to the display whose errors are counted with it and reach
// no handler, before it has asked anything; nullptr when there is no
// display to reach.
Display* openConnection()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return nullptr;
    // A number of the connection's own, which no one else's look-up on its
    // list finds ours by. Xlib frees the entry with free().
    XExtCodes* codes = XAddExtension(display);
    auto* entry = static_cast<XExtData*>(std::calloc(1, sizeof(XExtData)));
    auto* count = static_cast<ErrorCount*>(std::calloc(1, sizeof(ErrorCount)));
    if (codes == nullptr || entry == nullptr || count == nullptr) {
        std::free(entry);
        std::free(count);
        XCloseDisplay(display);
        return nullptr;
    }
    entry->number = codes->extension;
    entry->free_private = freeErrorCount;
    entry->private_data = reinterpret_cast<XPointer>(count);
    XEDataObject object;
    object.display = display;
    XAddToExtensionList(XEHeadOfExtensionList(object), entry);
    for (int code = 0; code < ErrorCodes; ++code)
        XESetWireToError(display, code, keepError);
    return display;
}

// Counts the errors of a connection's requests made while it lives, for
// requests on a window the host may have taken away with its own; the
// requests are answered before it ends.
class ErrorTrap_c {
public:
    explicit ErrorTrap_c(Display* display)
        : display(display)
    {
        // Errors of what was asked before are not this trap's.
        XSync(display, False);
        before = counted();
    }
    ~ErrorTrap_c() { XSync(display, False); }
    ErrorTrap_c(const ErrorTrap_c&) = delete;
    ErrorTrap_c& operator=(const ErrorTrap_c&) = delete;

    // The errors of the display's requests since the trap began, all of
    // them answered.
    int errors()
    {
        XSync(display, False);
        return counted() - before;
    }

private:
    int counted() const
    {
        const ErrorCount* count = errorCountOf(display);
        return count != nullptr ? count->errors : 0;
    }

    Display* display;
    int before = 0;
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
    X11Window_c(CFrame* frame, Display* display, Window window, GC gc, int width, int height)
        : frame(frame)
        , display(display)
        , window(window)
        , gc(gc)
        , width(width)
        , height(height)
    {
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
    // One level of a pop-up: its entries in columns, its place on the
    // screen and its window.
    struct MenuLevel {
        COptionMenu* menu = nullptr;
        int count = 0;
        int rows = 1;
        int columns = 1;
        int columnWidth = 0;
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
        Window list = 0;
        int hover = -1; // the entry under the pointer, -1: none
        // An entry's rectangle in the level's window.
        CRect entryRect(int i) const;
        // The entry at a point of the level's window, -1: none.
        int entryAt(int px, int py) const;
    };
    MenuLevel layOutMenu(COptionMenu* menu, const CRect& opener, bool beside);
    void openMenuWindow(MenuLevel& level);
    void drawMenu(const MenuLevel& level);
    // What an event does to a level: nothing while the level stays open,
    // else what runMenu returns.
    std::optional<int> menuEvent(MenuLevel& level, XEvent& event, COptionMenu*& chosen, int& index);
    std::optional<int> menuPress(MenuLevel& level, const XButtonEvent& press, COptionMenu*& chosen, int& index);
    std::optional<int> runSubMenu(MenuLevel& level, int entry, COptionMenu*& chosen, int& index);
    static std::optional<int> menuKey(XKeyEvent& key);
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
            // Keys go to the window that was clicked (text fields). The
            // host may have hidden or taken its window since the click.
            {
                ErrorTrap_c trap(display);
                XSetInputFocus(display, window, RevertToParent, CurrentTime);
            }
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
        Window through = 0;
        placed = XTranslateCoordinates(
                     display, window, DefaultRootWindow(display), place.left, place.top, &x, &y, &through)
            && trap.errors() == 0;
    }
    if (!placed)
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

// A pop-up's row height and its border.
constexpr int MenuRow = 14;
constexpr int MenuBorder = 2;

CRect X11Window_c::MenuLevel::entryRect(int i) const
{
    const int left = MenuBorder + (i / rows) * columnWidth;
    const int top = MenuBorder + (i % rows) * MenuRow;
    return CRect(left, top, left + columnWidth, top + MenuRow);
}

int X11Window_c::MenuLevel::entryAt(int px, int py) const
{
    if (px < MenuBorder || py < MenuBorder)
        return -1;
    const int column = (px - MenuBorder) / columnWidth;
    const int row = (py - MenuBorder) / MenuRow;
    const int i = column * rows + row;
    return column < columns && row < rows && i < count ? i : -1;
}

X11Window_c::MenuLevel X11Window_c::layOutMenu(COptionMenu* menu, const CRect& opener, bool beside)
{
    MenuLevel level;
    level.menu = menu;
    const int screen = DefaultScreen(display);
    const int screenWidth = DisplayWidth(display, screen);
    const int screenHeight = DisplayHeight(display, screen);
    level.count = menu->getNbEntries();
    level.rows = menuColumnRows(
        level.count, menu->getNbItemsPerColumn(), (screenHeight - 2 * MenuBorder) / MenuRow);
    level.columns = (level.count + level.rows - 1) / level.rows;
    int longest = 0;
    {
        CDrawContext measure(1, 1);
        measure.setFont(kNormalFontSmall);
        for (int i = 0; i < level.count; ++i)
            longest = std::max(longest, measure.getStringWidth(menu->getEntry(i)));
    }
    // Room for the check mark before and the sub-menu arrow after.
    level.columnWidth = std::max(longest, 48) + 24;
    level.w = level.columns * level.columnWidth + 2 * MenuBorder;
    level.h = level.rows * MenuRow + 2 * MenuBorder;
    int x = beside ? opener.right - 4 : opener.left;
    int y = beside ? opener.top - MenuBorder : opener.bottom;
    if (beside && x + level.w > screenWidth)
        x = opener.left - level.w + 4;
    if (!beside && y + level.h > screenHeight && opener.top - level.h >= 0)
        y = opener.top - level.h;
    level.x = std::clamp(x, 0, std::max(0, screenWidth - level.w));
    level.y = std::clamp(y, 0, std::max(0, screenHeight - level.h));
    return level;
}

void X11Window_c::openMenuWindow(MenuLevel& level)
{
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    level.list = XCreateWindow(display, DefaultRootWindow(display), level.x, level.y, unsigned(level.w),
        unsigned(level.h), 0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
        &attributes);
    XSelectInput(display, level.list,
        ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask);
    XMapRaised(display, level.list);
}

void X11Window_c::drawMenu(const MenuLevel& level)
{
    const COptionMenu* menu = level.menu;
    CDrawContext context(level.w, level.h);
    context.setFillColor(CColor { 40, 44, 54, 255 });
    context.fillRect(CRect(0, 0, level.w, level.h));
    context.setFrameColor(kWhiteCColor);
    context.drawRect(CRect(0, 0, level.w, level.h));
    context.setFont(kNormalFontSmall);
    for (int i = 0; i < level.count; ++i) {
        const CRect row = level.entryRect(i);
        const bool usable = menu->isChoosable(i) || menu->getSubMenu(i) != nullptr;
        if (i == level.hover && usable) {
            context.setFillColor(CColor { 214, 142, 52, 255 });
            context.fillRect(row);
        }
        context.setFontColor(usable ? kWhiteCColor : CColor { 130, 130, 130, 255 });
        context.drawString(
            menu->getEntry(i), CRect(row.left + 12, row.top, row.right - 10, row.bottom), true, kLeftText);
        if (menu->isCheckEntry(i))
            context.drawString("*", CRect(row.left + 2, row.top, row.left + 10, row.bottom), true, kLeftText);
        if (menu->getSubMenu(i) != nullptr)
            context.drawString(">", CRect(row.right - 9, row.top, row.right, row.bottom), true, kLeftText);
    }
    putImage(level.list, context.getImage());
}

std::optional<int> X11Window_c::menuEvent(MenuLevel& level, XEvent& event, COptionMenu*& chosen, int& index)
{
    // A key typed before this level took the keys reached the window that
    // had them: another level's, or ours, which has them since the click
    // that opened the pop-up. It is this level's all the same.
    const bool key = event.type == KeyPress || event.type == KeyRelease;
    if (event.xany.window == window && !key) {
        if (!ownEventInMenu(event))
            return -1;
        return std::nullopt;
    }
    // The other levels' windows are drawn again when they go on.
    if (event.xany.window != level.list && !key)
        return std::nullopt;
    switch (event.type) {
    case Expose:
        drawMenu(level);
        return std::nullopt;
    case MotionNotify: {
        const int next = level.entryAt(event.xmotion.x, event.xmotion.y);
        if (next != level.hover) {
            level.hover = next;
            drawMenu(level);
        }
        return std::nullopt;
    }
    case ButtonPress:
        return menuPress(level, event.xbutton, chosen, index);
    case KeyPress:
        return menuKey(event.xkey);
    default:
        return std::nullopt;
    }
}

std::optional<int> X11Window_c::menuPress(
    MenuLevel& level, const XButtonEvent& press, COptionMenu*& chosen, int& index)
{
    const int i = level.entryAt(press.x, press.y);
    if (i < 0)
        return -1;
    if (level.menu->getSubMenu(i) != nullptr)
        return runSubMenu(level, i, chosen, index);
    if (level.menu->isChoosable(i)) {
        chosen = level.menu;
        index = i;
        return 1;
    }
    return std::nullopt;
}

std::optional<int> X11Window_c::runSubMenu(MenuLevel& level, int entry, COptionMenu*& chosen, int& index)
{
    CRect row = level.entryRect(entry);
    row.offset(level.x, level.y);
    const int result = runMenu(level.menu->getSubMenu(entry), row, true, chosen, index);
    if (result != 0)
        return result;
    // Back on this level, which takes the pointer and the keys again.
    if (!grab(level.list))
        return -1;
    drawMenu(level);
    return std::nullopt;
}

std::optional<int> X11Window_c::menuKey(XKeyEvent& key)
{
    KeySym sym = NoSymbol;
    char text[4] = {};
    XLookupString(&key, text, sizeof text - 1, &sym, nullptr);
    if (sym == XK_Escape)
        return -1;
    if (sym == XK_Left)
        return 0;
    return std::nullopt;
}

int X11Window_c::runMenu(
    COptionMenu* menu, const CRect& opener, bool beside, COptionMenu*& chosen, int& index)
{
    MenuLevel level = layOutMenu(menu, opener, beside);
    openMenuWindow(level);
    // Without the pointer and the keys the pop-up could neither be used nor
    // left: it is given up.
    std::optional<int> result;
    if (!grab(level.list))
        result = -1;
    while (!result) {
        XEvent event;
        XNextEvent(display, &event);
        result = menuEvent(level, event, chosen, index);
    }
    XDestroyWindow(display, level.list);
    XFlush(display);
    return *result;
}

// Whether the display knows the window: a wrong id gives an error, not a
// window. The trap is the display's, with no error counted yet.
bool windowExists(Display* display, Window window, ErrorTrap_c& trap)
{
    XWindowAttributes attributes {};
    return XGetWindowAttributes(display, window, &attributes) != 0 && trap.errors() == 0;
}

} // namespace

bool PlatformWindow_i::isParentWindow(void* parent)
{
    if (parent == nullptr)
        return false;
    // Without a display to ask, nothing could show the window.
    Display* display = openConnection();
    if (display == nullptr)
        return false;
    bool known = false;
    {
        ErrorTrap_c trap(display);
        known = windowExists(display, static_cast<Window>(reinterpret_cast<uintptr_t>(parent)), trap);
    }
    XCloseDisplay(display);
    return known;
}

std::unique_ptr<PlatformWindow_i> PlatformWindow_i::create(CFrame* frame, void* parent, int width, int height)
{
    if (frame == nullptr || parent == nullptr)
        return nullptr;
    Display* display = openConnection();
    if (display == nullptr)
        return nullptr;
    const int screen = DefaultScreen(display);
    if (DefaultDepth(display, screen) < 24 || DefaultVisual(display, screen)->c_class != TrueColor) {
        XCloseDisplay(display);
        return nullptr;
    }
    const Window host = static_cast<Window>(reinterpret_cast<uintptr_t>(parent));
    Window window = 0;
    GC gc = nullptr;
    bool made = false;
    {
        // The host may take its window away at any point of this, and ours
        // with it: whatever was made is taken back inside the trap.
        ErrorTrap_c trap(display);
        if (windowExists(display, host, trap)) {
            window = XCreateSimpleWindow(display, host, 0, 0, unsigned(std::max(width, 1)),
                unsigned(std::max(height, 1)), 0, BlackPixel(display, screen), BlackPixel(display, screen));
            XSelectInput(display, window,
                ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask
                    | KeyReleaseMask | LeaveWindowMask | StructureNotifyMask);
            XMapWindow(display, window);
            gc = XCreateGC(display, window, 0, nullptr);
            made = window != 0 && gc != nullptr && trap.errors() == 0;
        }
        if (!made) {
            if (gc != nullptr)
                XFreeGC(display, gc);
            if (window != 0)
                XDestroyWindow(display, window);
        }
    }
    if (!made) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<X11Window_c>(frame, display, window, gc, width, height);
}

} // namespace VSTGUI
