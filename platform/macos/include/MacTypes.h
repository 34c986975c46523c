#pragma once

// Stand-in for the basic Mac OS X scalar types, so that the Mac bodies of the
// foundation compile on this machine. Only what those bodies use is here.

#include <stdint.h>

typedef uint8_t UInt8;
typedef int8_t SInt8;
typedef uint16_t UInt16;
typedef int16_t SInt16;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef uint64_t UInt64;
typedef int64_t SInt64;

typedef unsigned char Boolean;
typedef SInt32 OSStatus;
typedef SInt16 OSErr;
typedef UInt32 OptionBits;
typedef UInt32 OSType; // four characters, the first in the high byte
typedef long Size;
typedef char* Ptr;
typedef Ptr* Handle;
typedef SInt16 ScriptCode;

// A UTF-16 unit, and a count of them.
typedef UInt16 UniChar;
typedef unsigned long UniCharCount;

typedef struct Point {
    short v;
    short h;
} Point;

typedef struct Rect {
    short top;
    short left;
    short bottom;
    short right;
} Rect;

enum { noErr = 0, paramErr = -50, memFullErr = -108, userCanceledErr = -128 };
