// File-system references of the stand-in: making them from POSIX paths and
// Unicode names, creating empty files, and the Launch Services facts of an
// item. An FSRef holds the item's path.

#include "platform/macos/CFObject.h"

#include <CoreServices/CoreServices.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads the path back from the ref's hidden bytes, where setRef stores it as NUL-terminated text;
// strnlen keeps the read inside the array even if no NUL is there.
std::string pathOf(const FSRef* ref)
{
    const char* text = reinterpret_cast<const char*>(ref->hidden);
    return std::string(text, strnlen(text, sizeof(ref->hidden)));
}

// An empty path is refused, and so is any path whose terminating NUL would not fit, so hidden
// bytes of size N hold paths of at most N-1 bytes, and pathOf gets them back whole.
bool setRef(FSRef* ref, const std::string& path)
{
    if (path.empty() || path.size() >= sizeof(ref->hidden))
        return false;
    std::memcpy(ref->hidden, path.c_str(), path.size() + 1);
    return true;
}

// UTF-16 to UTF-8; false for an unpaired surrogate.
bool toUtf8(const UniChar* name, UniCharCount length, std::string& out)
{
    out.clear();
    for (UniCharCount i = 0; i < length; ++i) {
        uint32_t c = name[i];
        // A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return false;
        }
        // One to four bytes, by the code point's range: 0xE9 is below 0x800 and gives C3 A9.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

// The path of name inside the folder parentRef, or an error.
OSErr childPath(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name, std::string& out)
{
    // A null name is allowed only with length zero, and that empty name is then refused below as
    // bdNamErr.
    if (parentRef == nullptr || (name == nullptr && nameLength > 0))
        return paramErr;
    std::string leaf;
    // A leaf that is empty, "." or "..", or that holds '/' or NUL, could name something other than
    // a child of the folder, so it is refused.
    if (!toUtf8(name, nameLength, leaf) || leaf.empty() || leaf == "." || leaf == ".."
        || leaf.find('/') != std::string::npos || leaf.find('\0') != std::string::npos)
        return bdNamErr;
    const std::string parent = pathOf(parentRef);
    struct stat info { };
    if (parent.empty() || stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return fnfErr;
    // Avoids a doubled slash when the parent is "/" itself.
    out = parent.back() == '/' ? parent + leaf : parent + "/" + leaf;
    return noErr;
}

// Turns an errno from open into the Mac error a caller of the create call expects; any errno not
// listed becomes ioErr.
OSErr errorOf(int error)
{
    switch (error) {
    case EEXIST:
        return dupFNErr;
    case ENOENT:
    case ENOTDIR:
        return fnfErr;
    case EACCES:
    case EPERM:
    case EROFS:
        return permErr;
    case ENAMETOOLONG:
        return bdNamErr;
    default:
        return ioErr;
    }
}

} // namespace

extern "C" {

OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory)
{
    if (path == nullptr || ref == nullptr)
        return paramErr;
    const std::string text(reinterpret_cast<const char*>(path));
    struct stat info { };
    // stat follows links, so a link whose target is missing gives fnfErr.
    if (text.empty() || stat(text.c_str(), &info) != 0)
        return fnfErr;
    // A path too long for the ref is paramErr here, but bdNamErr in the Unicode calls below.
    if (!setRef(ref, text))
        return paramErr;
    if (isDirectory != nullptr)
        *isDirectory = S_ISDIR(info.st_mode);
    return noErr;
}

OSErr FSMakeFSRefUnicode(
    const FSRef* parentRef, UniCharCount nameLength, const UniChar* name, TextEncoding, FSRef* newRef)
{
    if (newRef == nullptr)
        return paramErr;
    std::string path;
    const OSErr err = childPath(parentRef, nameLength, name, path);
    if (err != noErr)
        return err;
    struct stat info { };
    if (stat(path.c_str(), &info) != 0)
        return fnfErr;
    if (!setRef(newRef, path))
        return bdNamErr;
    return noErr;
}

OSErr FSCreateFileUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
    FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo, FSRef* newRef, FSSpecPtr newSpec)
{
    // Only bare creation is handled: any catalog info to set, or an FSSpec to fill, gives
    // paramErr.
    if (whichInfo != kFSCatInfoNone || catalogInfo != nullptr || newSpec != nullptr)
        return paramErr;
    std::string path;
    OSErr err = childPath(parentRef, nameLength, name, path);
    if (err != noErr)
        return err;
    FSRef made {};
    // The length is checked before the file is created, so a path too long for a ref leaves no
    // empty file behind.
    if (!setRef(&made, path))
        return bdNamErr;
    // O_EXCL makes an existing name fail with EEXIST, that is dupFNErr, instead of truncating it;
    // the file is closed at once and stays empty.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errorOf(errno);
    ::close(fd);
    if (newRef != nullptr)
        *newRef = made;
    return noErr;
}

OSStatus LSCopyItemInfoForRef(
    const FSRef* inItemRef, LSRequestedInfo inWhichInfo, LSItemInfoRecord* outItemInfo)
{
    if (inItemRef == nullptr || outItemInfo == nullptr)
        return paramErr;
    const std::string path = pathOf(inItemRef);
    struct stat info { };
    struct stat link { };
    // stat describes the item a link points to and lstat the link itself; both must succeed, so a
    // dangling link is fnfErr.
    if (path.empty() || stat(path.c_str(), &info) != 0 || lstat(path.c_str(), &link) != 0)
        return fnfErr;
    *outItemInfo = LSItemInfoRecord {};
    if (S_ISDIR(info.st_mode))
        outItemInfo->flags |= kLSItemInfoIsContainer;
    else if (S_ISREG(info.st_mode))
        outItemInfo->flags |= kLSItemInfoIsPlainFile;
    if (S_ISLNK(link.st_mode))
        outItemInfo->flags |= kLSItemInfoIsSymlink;
    const std::string leaf = path.substr(path.find_last_of('/') + 1);
    if (!leaf.empty() && leaf[0] == '.')
        outItemInfo->flags |= kLSItemInfoIsInvisible;
    if (inWhichInfo & kLSRequestTypeCreator) {
        outItemInfo->filetype = kLSUnknownType;
        outItemInfo->creator = kLSUnknownCreator;
    }
    if (inWhichInfo & kLSRequestExtension) {
        const std::string::size_type dot = leaf.rfind('.');
        // The dot must be neither the leaf's first nor its last byte: "a.tar.gz" gives "gz", while
        // ".profile" and "notes." give none.
        if (dot != std::string::npos && dot > 0 && dot + 1 < leaf.size()) {
            const std::string extension = leaf.substr(dot + 1);
            if (MacStandIn::isValidUtf8(extension))
                outItemInfo->extension = MacStandIn::makeString(extension);
        }
    }
    return noErr;
}

} // extern "C"
