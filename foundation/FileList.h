#pragma once

#include "foundation/Extension.h"
#include "foundation/Path.h"

#include <vector>

// The ordering of every file list: byte by byte over the shorter name, ASCII
// letters compared in lower case and each byte as a signed 8-bit value (so
// bytes 0x80-0xFF come before all ASCII); on a common prefix the shorter name
// comes first. Names that differ only in letter case are equivalent.
bool FLSortLessthan(const Tool::Disk::Path_c& a, const Tool::Disk::Path_c& b);

// The sorted bare names of the sub-folders or of the matching files of one
// folder, as the preset lists, bank lists and file menus show them. One list
// is used by one thread at a time: the two name getters share one result.
class FileList_c {
public:
    FileList_c() = default;

    // filter := a copy of extensions (empty: every file), max := the most
    // entries a listing may hold. Until create, listings hold nothing.
    void create(const Tool::Disk::Extension_c& extensions, int max);
    // Refills the entries from the folder, unsorted, in the system's order.
    void prepareList(bool folders);
    // For a non-empty folder: folder := it, then the sorted listing of it.
    void refreshFromDir(const Tool::Disk::Path_c& folder, bool folders);
    // Lists the siblings of the named item (files: the path names one; folders:
    // the path names a file inside the folder of interest) and returns the
    // index of the item's name, compared without case; -3 when it is not
    // listed, -4 for an empty path.
    int refresh(const Tool::Disk::Path_c& path, bool folders);

    // Entry i (with fullPath and a known folder: folder / entry); the path
    // "empty" past the end. Valid until the next getter call on this list.
    const Tool::Disk::Path_c& getFilename(unsigned i, bool fullPath);
    // Entry i without its extension; the empty text past the end.
    const Qua::String_c& getFilenameDisplay(unsigned i);

    void addItem(const Tool::Disk::Path_c& name) { entries.push_back(name); }

    unsigned count() const { return static_cast<unsigned>(entries.size()); }
    int getMax() const { return max; }
    const Tool::Disk::Path_c& getFolder() const { return folder; }
    const Tool::Disk::Extension_c& getFilter() const { return filter; }

private:
    int max = -1;
    std::vector<Tool::Disk::Path_c> entries;
    Tool::Disk::Path_c result;
    Tool::Disk::Path_c folder;
    Tool::Disk::Extension_c filter;
};
