#pragma once

// Stand-in for the few Carbon window calls a plug-in view makes: a window
// with one drawing port whose bounds follow the window's size, and the
// event record a click arrives in. There is no screen: a host side makes
// windows to hand their ports to plug-in views and reads their sizes back.
//
// Threads: the user-interface thread, as on a Mac.

#include <HIToolbox/Navigation.h>
#include <MacTypes.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OpaqueGrafPtr* GrafPtr;
typedef GrafPtr CGrafPtr;
typedef UInt32 WindowClass;
typedef UInt32 WindowAttributes;

enum { kDocumentWindowClass = 6 };
enum { kWindowNoAttributes = 0 };
enum { nullEvent = 0, mouseDown = 1, mouseUp = 2 };

typedef struct EventRecord {
    UInt16 what;
    UInt32 message;
    UInt32 when;
    Point where;
    UInt16 modifiers;
} EventRecord;

// A window whose content is bounds' size; paramErr for a null output or an
// empty size, memFullErr when it cannot be made.
OSStatus CreateNewWindow(
    WindowClass windowClass, WindowAttributes attributes, const Rect* bounds, WindowRef* out);
void DisposeWindow(WindowRef window);
CGrafPtr GetWindowPort(WindowRef window);
// Null for a null port.
WindowRef GetWindowFromPort(CGrafPtr port);
// Negative sizes are taken as 0.
void SizeWindow(WindowRef window, short width, short height, Boolean update);
// The port's rectangle in its own coordinates: top-left at 0, 0.
Rect* GetPortBounds(CGrafPtr port, Rect* bounds);

#ifdef __cplusplus
}
#endif
