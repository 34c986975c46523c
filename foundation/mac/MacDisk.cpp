// The Mac OS X bodies of Disk_c's platform operations, over POSIX and the
// File Manager. (Windows has its own bodies.)
#ifndef _WIN32

#include "foundation/Disk.h"
#include "foundation/FileList.h"
#include "foundation/mac/MacDirEntry.h"

#include <CoreServices/CoreServices.h>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace MacDirEntry {

Kind_t classify(int folderFd, const char* name, unsigned char type)
{
    if (type == DT_UNKNOWN) {
        struct stat info {};
        if (fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return Kind_t::Other;
        if (S_ISDIR(info.st_mode))
            return Kind_t::Folder;
        return S_ISREG(info.st_mode) ? Kind_t::RegularFile : Kind_t::Other;
    }
    if (type == DT_DIR)
        return Kind_t::Folder;
    return type == DT_REG ? Kind_t::RegularFile : Kind_t::Other;
}

} // namespace MacDirEntry

namespace {

// Reading opens only regular files. The files read come from folders the
// user fills and from paths stored in banks; opening a FIFO there would wait
// for a writer and a device could block or never end, hanging the host. The
// item is opened without waiting and tested on the open descriptor, so it
// cannot be swapped between the test and the open.
FILE* openRegularFileForReading(const char* path, const char* mode)
{
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    FILE* stream = fdopen(fd, mode);
    if (stream == nullptr)
        ::close(fd);
    return stream;
}

} // namespace

bool Disk_c::open(const Tool::Disk::Path_c& path, bool read, bool binary)
{
    if (path.empty() || file != nullptr)
        return false;
    const char* mode = read ? (binary ? "rb" : "rt") : (binary ? "wb" : "wt");
    file = read ? openRegularFileForReading(path.c_str(), mode) : fopen(path.c_str(), mode);
    return file != nullptr;
}

void Disk_c::fillFileList(FileList_c& list, const Tool::Disk::Path_c& folder, bool folders,
                          const Tool::Disk::Extension_c& extensions, int max)
{
    if (folder.empty() || max <= 0)
        return;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (max > 0) {
        const dirent* entry = readdir(dir);
        if (entry == nullptr)
            break;
        const Tool::Disk::Path_c name(entry->d_name);
        if (name.empty())
            continue;
        const MacDirEntry::Kind_t kind = MacDirEntry::classify(dirfd(dir), entry->d_name, entry->d_type);
        const bool accepted = folders
                                  ? kind == MacDirEntry::Kind_t::Folder && name[0] != '.'
                                  : kind == MacDirEntry::Kind_t::RegularFile && ExtensionMatches(extensions, name);
        if (accepted) {
            list.addItem(name);
            --max;
        }
    }
    closedir(dir);
}

Tool::Disk::Path_c Disk_c::getPlugDir(void*)
{
    FSRef support;
    if (FSFindFolder(kLocalDomain, kApplicationSupportFolderType, kCreateFolder, &support) != noErr)
        return Tool::Disk::Path_c::EmptyPath;
    // A buffer of the caller's own: two plug-in instances may ask at once.
    char path[MaxPlugDirBytes];
    static const char component[] = "/Quarvel";
    if (FSRefMakePath(&support, reinterpret_cast<UInt8*>(path), sizeof(path)) != noErr ||
        strlen(path) + sizeof(component) > sizeof(path))
        return Tool::Disk::Path_c::EmptyPath;
    strcat(path, component);

    struct stat info {};
    if (stat(path, &info) != 0) {
        if (mkdir(path, 0775) != 0) {
            fputs("Warning: could not create Quarvel folder in Application Support!\n", stderr);
            return Tool::Disk::Path_c::EmptyPath;
        }
    } else if (!S_ISDIR(info.st_mode)) {
        // Something else holds the name: no folder to keep data in.
        return Tool::Disk::Path_c::EmptyPath;
    }
    return Tool::Disk::Path_c(path);
}

#endif
