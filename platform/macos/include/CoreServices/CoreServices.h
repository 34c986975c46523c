#pragma once

// Stand-in for the part of the File Manager that the Mac bodies use: finding
// a standard folder and turning the reference into a POSIX path. Names and
// signatures are those of the Mac OS X API; the bodies are ours, over POSIX.
//
// What differs from a Mac, on purpose:
// - Only the Application Support folder of the local domain is known. It is
//   the folder named by the environment variable MIRANDEL_APP_SUPPORT_DIR
//   (an absolute path), or else "$XDG_DATA_HOME" (when absolute), or else
//   "$HOME/.local/share": a per-user folder, since this machine's programs
//   may not write to a system-wide one. Any other domain or type is fnfErr.
// - An FSRef holds the folder's POSIX path itself, so it is larger than a
//   Mac's; like a Mac's it names an item that existed when it was made.

#include <MacTypes.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef UInt32 OSType;
typedef SInt16 FSVolumeRefNum;

// Up to 1023 bytes of path and the closing zero byte.
struct FSRef {
    UInt8 hidden[1024];
};
typedef struct FSRef FSRef;
typedef FSRef* FSRefPtr;

enum { fnfErr = -43 };

// Domains (the volume argument of FSFindFolder).
enum { kSystemDomain = -32766, kLocalDomain = -32765, kNetworkDomain = -32764, kUserDomain = -32763 };

enum { kApplicationSupportFolderType = 0x61737570 /* 'asup' */ };

enum { kDontCreateFolder = 0, kCreateFolder = 1 };

// foundRef := the folder of the type in the domain; with createFolder the
// folder (and its missing parents) is created when it does not exist.
// fnfErr when there is no such folder, paramErr for a null foundRef.
OSErr FSFindFolder(FSVolumeRefNum vRefNum, OSType folderType, Boolean createFolder, FSRef* foundRef);

// path := the item's POSIX path as UTF-8 with a closing zero byte. paramErr
// for null arguments or when the path with its zero byte does not fit into
// maxPathSize bytes (path is then left alone).
OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);

#ifdef __cplusplus
}
#endif
