// The File Manager's folder lookup of the stand-in: the Application Support
// folder of the local domain, found as the header tells.

#include <CoreServices/CoreServices.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// True only for a non-null text whose first character is a slash, so null, empty and relative
// texts all give false.
bool isAbsolute(const char* text)
{
    return text != nullptr && text[0] == '/';
}

// Tries three sources in order and returns empty when none applies. A non-empty
// MIRANDEL_APP_SUPPORT_DIR wins outright, even when it is relative, in which case the result is
// empty. Otherwise an absolute XDG_DATA_HOME is used, then an absolute HOME with "/.local/share"
// added.
std::string applicationSupportFolder()
{
    const char* chosen = std::getenv("MIRANDEL_APP_SUPPORT_DIR");
    if (chosen != nullptr && chosen[0] != '\0')
        return isAbsolute(chosen) ? std::string(chosen) : std::string();
    const char* data = std::getenv("XDG_DATA_HOME");
    if (isAbsolute(data))
        return data;
    const char* home = std::getenv("HOME");
    if (isAbsolute(home))
        return std::string(home) + "/.local/share";
    return {};
}

bool isFolder(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates the folder and its missing parents, as the Finder's folders would
// be there on a Mac.
bool makeFolders(const std::string& path)
{
    if (isFolder(path))
        return true;
    const std::string::size_type slash = path.find_last_of('/');
    // Parents are made first by recursing on the text before the last slash. The slash > 0 test
    // stops at the root, so "/a" does not recurse on an empty text.
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash)))
        return false;
    // EEXIST still counts as success when a folder appeared between the isFolder check and mkdir,
    // but only if it is a folder.
    return mkdir(path.c_str(), 0755) == 0 || (errno == EEXIST && isFolder(path));
}

} // namespace

extern "C" {

// Only the Application Support folder of the local domain is found; every other pair gives fnfErr.
OSErr FSFindFolder(FSVolumeRefNum vRefNum, OSType folderType, Boolean createFolder, FSRef* foundRef)
{
    if (foundRef == nullptr)
        return paramErr;
    if (vRefNum != kLocalDomain || folderType != kApplicationSupportFolderType)
        return fnfErr;
    std::string folder = applicationSupportFolder();
    // Trailing slashes are trimmed, but a lone "/" is kept.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // The path and its terminating NUL must fit in hidden, so a hidden of N bytes holds at most
    // N-1 characters.
    if (folder.empty() || folder.size() >= sizeof(foundRef->hidden))
        return fnfErr;
    if (createFolder ? !makeFolders(folder) : !isFolder(folder))
        return fnfErr;
    // The NUL is copied too; FSRefMakePath finds the path's end by it.
    std::memcpy(foundRef->hidden, folder.c_str(), folder.size() + 1);
    return noErr;
}

OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize)
{
    if (ref == nullptr || path == nullptr)
        return paramErr;
    const char* text = reinterpret_cast<const char*>(ref->hidden);
    // strnlen is bounded by hidden, so an unterminated ref measures the full size and is rejected
    // on the next line. The length >= maxPathSize test keeps room for the NUL in the caller's
    // buffer.
    const size_t length = strnlen(text, sizeof(ref->hidden));
    if (length == 0 || length >= sizeof(ref->hidden) || length >= maxPathSize)
        return paramErr;
    std::memcpy(path, text, length + 1);
    return noErr;
}

} // extern "C"
