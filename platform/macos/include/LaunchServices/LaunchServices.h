#pragma once

// Stand-in for the Launch Services item information that the Mac bodies use.
// Names and signatures are those of the Mac OS X API; the bodies are ours.
//
// What differs from a Mac, on purpose: this machine's file systems keep no
// file types or creators, so both are always kLSUnknownType. The extension is
// what follows the last '.' of the name, when that is neither the first nor
// the last character.

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

struct FSRef;

typedef OptionBits LSRequestedInfo;
enum {
    kLSRequestExtension = 0x00000001,
    kLSRequestTypeCreator = 0x00000002,
    kLSRequestBasicFlagsOnly = 0x00000004,
    kLSRequestAllInfo = 0xFFFFFFFF
};

typedef OptionBits LSItemInfoFlags;
enum {
    kLSItemInfoIsPlainFile = 0x00000001,
    kLSItemInfoIsPackage = 0x00000002,
    kLSItemInfoIsApplication = 0x00000004,
    kLSItemInfoIsContainer = 0x00000008,
    kLSItemInfoIsAliasFile = 0x00000010,
    kLSItemInfoIsSymlink = 0x00000020,
    kLSItemInfoIsInvisible = 0x00000040
};

enum { kLSUnknownType = 0, kLSUnknownCreator = 0 };

typedef struct LSItemInfoRecord {
    LSItemInfoFlags flags;
    OSType filetype;
    OSType creator;
    CFStringRef extension; // the caller releases it; NULL when there is none
} LSItemInfoRecord;

// outItemInfo := what was asked about the item; fnfErr when it no longer
// exists, paramErr for null arguments.
OSStatus LSCopyItemInfoForRef(
    const struct FSRef* inItemRef, LSRequestedInfo inWhichInfo, LSItemInfoRecord* outItemInfo);

#ifdef __cplusplus
}
#endif
