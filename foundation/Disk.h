#pragma once

#include "foundation/Extension.h"
#include "foundation/Path.h"

#include <cstdio>

class FileList_c;

// Opens and reads one file at a time, lists the sub-folders or the matching
// files of a folder into a FileList_c, and finds the program's data folder.
// open, fillFileList and getPlugDir have one body per platform; the rest is
// the same everywhere. Failures give empty results; nothing is shown.
class Disk_c {
public:
    Disk_c() = default;
    ~Disk_c();
    Disk_c(const Disk_c&) = delete;
    Disk_c& operator=(const Disk_c&) = delete;

    // The longest data folder path, in bytes with the closing zero byte.
    static constexpr int MaxPlugDirBytes = 320;

    // Opens with the C library mode "rb", "rt", "wb" or "wt". False for an
    // empty path, when this Disk_c already has a file open (that file stays
    // open), or when the file cannot be opened; for reading only regular
    // files are opened.
    bool open(const Tool::Disk::Path_c& path, bool read, bool binary);
    // Reads one line of at most size - 1 bytes into buffer and strips one
    // '\n', then one '\r', then one '\n' from its end. Returns the remaining
    // length; -1 without a file; -2 at the end of the file, on a read error,
    // and for a null buffer or a size below 2 (no line would ever be read).
    int readLine(char* buffer, int size);
    void close();
    // The open stream, or null: callers read and write a file's bytes with
    // the C library's block functions between open and close.
    FILE* getFile() const { return file; }

    // True for a non-empty path when the list is empty or the path's
    // extension equals one entry, without case ("FXP" matches "a.fxp").
    static bool ExtensionMatches(const Tool::Disk::Extension_c& extensions, const Tool::Disk::Path_c& path);

    // Appends up to max bare names from the folder with list.addItem, in the
    // order the system reads them: the sub-folders whose name does not begin
    // with '.' (folders true), or the regular files whose name matches the
    // extensions. Nothing for an empty folder path or one that cannot be read.
    void fillFileList(FileList_c& list, const Tool::Disk::Path_c& folder, bool folders,
                      const Tool::Disk::Extension_c& extensions, int max);

    // False for an empty folder (out untouched). Otherwise out := the full
    // path of the first of the folder's matching files in list order (at most
    // max are looked at), or empty; true when there was one.
    bool getFirstFile(const Tool::Disk::Path_c& folder, Tool::Disk::Path_c& out,
                      const Tool::Disk::Extension_c& extensions, int max);

    // The data folder as an absolute path, created when missing; the empty
    // path when it cannot be found or made. The argument identifies the
    // plug-in where the platform needs it (the module handle on Windows).
    static Tool::Disk::Path_c getPlugDir(void* plugin);

#ifdef _WIN32
    // What the Windows file chooser needs besides. The process's current
    // folder, or the empty path.
    static Tool::Disk::Path_c getCurrentFolder();
    // Makes a non-empty path the current folder; an empty one changes nothing.
    static void setCurrentFolder(const Tool::Disk::Path_c& path);
    // 1 when the item exists; 0 when it or its folder is missing (or the path
    // cannot be converted); -1 when access is denied; -2 on any other error.
    static int fileExists(const Tool::Disk::Path_c& path);
#endif

private:
    FILE* file = nullptr;
};
