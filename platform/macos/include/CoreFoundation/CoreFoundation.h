#pragma once

// Stand-in for the part of Core Foundation that the Mac bodies use: reference
// counted objects, strings, numbers, preferences and run-loop timers. Names and
// signatures are those of the Mac OS X API; the bodies are ours, over POSIX.
//
// What differs from a Mac, on purpose:
// - Preferences: only the current user with any host is kept (other
//   combinations store nothing and read nothing). Each domain is one text file
//   "<domain>.prefs" in the folder named by the environment variable
//   MIRANDEL_PREFS_DIR, or else "$XDG_CONFIG_HOME/mirandel/Preferences"
//   ("$HOME/.config/mirandel/Preferences"). Any application means the domain
//   ".GlobalPreferences". Values are strings and numbers.
// - Run loops: there is one, the main run loop. Its timers fire on one thread:
//   the thread that took the loop with MacStandIn::takeMainRunLoop and pumps
//   it, or else a thread of the layer's own. Modes are not told apart.
// - Releasing a null reference aborts with a message (a Mac would crash).

#include <MacTypes.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- Base ----------------------------------------------------------------

typedef long CFIndex;
typedef unsigned long CFOptionFlags;
typedef unsigned long CFTypeID;
typedef const void* CFTypeRef;
typedef const struct MacCFAllocator* CFAllocatorRef;
typedef const struct MacCFString* CFStringRef;
typedef const struct MacCFNumber* CFNumberRef;
typedef struct MacCFRunLoop* CFRunLoopRef;
typedef struct MacCFRunLoopTimer* CFRunLoopTimerRef;
typedef const struct MacCFArray* CFArrayRef; // no array operations here
typedef CFTypeRef CFPropertyListRef;

typedef struct {
    CFIndex location;
    CFIndex length;
} CFRange;

static inline CFRange CFRangeMake(CFIndex loc, CFIndex len)
{
    CFRange range = { loc, len };
    return range;
}

// The allocator argument is accepted and ignored.
extern const CFAllocatorRef kCFAllocatorDefault;

// Adds one reference; returns the object.
CFTypeRef CFRetain(CFTypeRef object);
// Drops one reference; the object is freed with the last one.
void CFRelease(CFTypeRef object);
CFTypeID CFGetTypeID(CFTypeRef object);
CFIndex CFGetRetainCount(CFTypeRef object);

// ---- Strings -------------------------------------------------------------

typedef UInt32 CFStringEncoding;
enum { kCFStringEncodingISOLatin1 = 0x0201, kCFStringEncodingUTF8 = 0x08000100 };

CFTypeID CFStringGetTypeID(void);
// NULL when the bytes are not valid in the encoding (UTF-8); every byte is a
// valid ISO Latin-1 character.
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding);
// Copies the text with its terminator; false (buffer undefined) when it does
// not fit in bufferSize bytes or cannot be written in the encoding.
Boolean CFStringGetCString(
    CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);
// Length in UTF-16 units.
CFIndex CFStringGetLength(CFStringRef theString);
// Copies the UTF-16 units of the range into buffer (range.length units); the
// range must lie within the string.
void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer);

// A string that lives for the whole process; CFRetain/CFRelease ignore it.
CFStringRef __CFStringMakeConstantString(const char* cStr);
#define CFSTR(cStr) __CFStringMakeConstantString("" cStr "")

// ---- Numbers -------------------------------------------------------------

typedef CFIndex CFNumberType;
enum {
    kCFNumberSInt32Type = 3,
    kCFNumberSInt64Type = 4,
    kCFNumberFloat64Type = 6,
    kCFNumberIntType = 9,
    kCFNumberDoubleType = 13
};

CFTypeID CFNumberGetTypeID(void);
CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType theType, const void* valuePtr);
// Converts to the asked type; false when the value was not exact in it.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr);

// ---- Preferences ---------------------------------------------------------

extern const CFStringRef kCFPreferencesAnyApplication;
extern const CFStringRef kCFPreferencesCurrentApplication;
extern const CFStringRef kCFPreferencesAnyHost;
extern const CFStringRef kCFPreferencesCurrentHost;
extern const CFStringRef kCFPreferencesAnyUser;
extern const CFStringRef kCFPreferencesCurrentUser;

// Sets (value not NULL) or removes (value NULL) a key in memory; the change
// reaches the file with CFPreferencesSynchronize.
void CFPreferencesSetValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID,
    CFStringRef userName, CFStringRef hostName);
// The caller owns the result; NULL when there is none.
CFPropertyListRef CFPreferencesCopyValue(
    CFStringRef key, CFStringRef applicationID, CFStringRef userName, CFStringRef hostName);
// Reads the domain's file, lays this process's changes over it and writes it
// back atomically (temporary file, then rename). True when written.
Boolean CFPreferencesSynchronize(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName);

// ---- Time and run loops --------------------------------------------------

typedef double CFTimeInterval;
typedef CFTimeInterval CFAbsoluteTime;

// Seconds since 1 January 2001, 00:00 GMT.
CFAbsoluteTime CFAbsoluteTimeGetCurrent(void);

typedef void (*CFRunLoopTimerCallBack)(CFRunLoopTimerRef timer, void* info);
typedef struct {
    CFIndex version;
    void* info;
    const void* (*retain)(const void* info);
    void (*release)(const void* info);
    CFStringRef (*copyDescription)(const void* info);
} CFRunLoopTimerContext;

extern const CFStringRef kCFRunLoopDefaultMode;
extern const CFStringRef kCFRunLoopCommonModes;

CFRunLoopRef CFRunLoopGetMain(void);

// A timer first due at fireDate, then every interval seconds (once when the
// interval is 0 or less). The context is copied; its retain is called on
// info now and its release when the timer is freed.
CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef allocator, CFAbsoluteTime fireDate,
    CFTimeInterval interval, CFOptionFlags flags, CFIndex order, CFRunLoopTimerCallBack callout,
    CFRunLoopTimerContext* context);
// The loop keeps a reference while the timer is scheduled.
void CFRunLoopAddTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFStringRef mode);
// Takes the timer off its loop for good. On the loop's own thread no callout
// of it runs after this returns; from another thread, a callout the loop has
// already begun (or is about to begin) is not waited for, as on a Mac.
void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer);
Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer);
CFAbsoluteTime CFRunLoopTimerGetNextFireDate(CFRunLoopTimerRef timer);

#ifdef __cplusplus
}
#endif
