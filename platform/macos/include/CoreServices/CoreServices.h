#pragma once

// Stand-in for the part of the File Manager that the Mac bodies use: finding
// a standard folder, references to items and POSIX paths, and making a new
// empty file. Names and signatures are those of the Mac OS X API; the bodies
// are ours, over POSIX. The Apple Event descriptors and Launch Services item
// information come with it, as on a Mac.
//
// What differs from a Mac, on purpose:
// - Only the Application Support folder of the local domain is known. It is
//   the folder named by the environment variable MIRANDEL_APP_SUPPORT_DIR
//   (an absolute path), or else "$XDG_DATA_HOME" (when absolute), or else
//   "$HOME/.local/share": a per-user folder, since this machine's programs
//   may not write to a system-wide one. Any other domain or type is fnfErr.
// - An FSRef holds the item's POSIX path itself, so it is larger than a
//   Mac's; like a Mac's it names an item that existed when it was made.
// - Unicode names are UTF-16 and become UTF-8 on the disk; a name with '/'
//   or a zero unit, an empty one, "." and ".." are bdNamErr.

#include <AE/AE.h>
#include <LaunchServices/LaunchServices.h>
#include <MacTypes.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef SInt16 FSVolumeRefNum;

// Up to 1023 bytes of path and the closing zero byte.
struct FSRef {
    UInt8 hidden[1024];
};
typedef struct FSRef FSRef;
typedef FSRef* FSRefPtr;

typedef UInt32 TextEncoding;
enum { kTextEncodingUnknown = 0xFFFF };

typedef UInt32 FSCatalogInfoBitmap;
enum { kFSCatInfoNone = 0x00000000 };
typedef struct FSCatalogInfo FSCatalogInfo; // never filled here: pass NULL
typedef struct FSSpec FSSpec;
typedef FSSpec* FSSpecPtr;

enum { ioErr = -36, bdNamErr = -37, fnfErr = -43, dupFNErr = -48, permErr = -54 };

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

// ref := the existing item at the POSIX path (UTF-8); isDirectory (may be
// NULL) tells whether it is a folder. fnfErr when there is no such item.
OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory);

// newRef := the existing item named name in the folder parentRef; fnfErr
// when there is none.
OSErr FSMakeFSRefUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
    TextEncoding textEncodingHint, FSRef* newRef);

// Creates the empty file name in the folder parentRef; newRef (may be NULL)
// := the new file. dupFNErr when an item of that name exists, fnfErr when the
// folder does not. whichInfo must be kFSCatInfoNone, newSpec NULL.
OSErr FSCreateFileUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
    FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo, FSRef* newRef, FSSpecPtr newSpec);

#ifdef __cplusplus
}
#endif
