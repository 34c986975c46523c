/*
 * Fills, sorts and reads the list of one folder. create sets the filter and the limit,
 * refreshFromDir stores the folder and has Disk_c refill the entries before sorting them, and
 * refresh builds on it to find an item among its siblings. Both getters write into the one shared
 * result member, so the reference they return changes on the next getter call.
 */
#include "foundation/FileList.h"
#include "foundation/Disk.h"

#include <algorithm>

// Example: "b" against "A" compares 'b' with 'a', so "A" comes first; "ab" against "abc" ties over
// two bytes and the shorter "ab" comes first.
bool FLSortLessthan(const Tool::Disk::Path_c& a, const Tool::Disk::Path_c& b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        // Signed on purpose: names with bytes above 0x7F sort before ASCII.
        const auto x = static_cast<signed char>(Qua::toLowerAscii(a[i]));
        const auto y = static_cast<signed char>(Qua::toLowerAscii(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

void FileList_c::create(const Tool::Disk::Extension_c& extensions, int max)
{
    filter.setExtensions(extensions);
    this->max = max;
}

void FileList_c::prepareList(bool folders)
{
    entries.clear();
    Disk_c disk;
    disk.fillFileList(*this, folder, folders, filter, max);
}

void FileList_c::refreshFromDir(const Tool::Disk::Path_c& folder, bool folders)
{
    if (folder.empty())
        return;
    this->folder = folder;
    prepareList(folders);
    std::sort(entries.begin(), entries.end(), FLSortLessthan);
}

int FileList_c::refresh(const Tool::Disk::Path_c& path, bool folders)
{
    if (path.empty())
        return -4;
    entries.clear();
    // For the path "Lib/Bank/x.fxp", files give the name "x.fxp" and a listing of "Lib/Bank";
    // folders give the name "Bank" and a listing of "Lib".
    const Tool::Disk::Path_c parent = path.getParent();
    const Tool::Disk::Path_c name = folders ? parent.getLeaf() : path.getLeaf();
    refreshFromDir(folders ? parent.getParent() : parent, folders);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].compare(name, false) == 0)
            return static_cast<int>(i);
    }
    return -3;
}

const Tool::Disk::Path_c& FileList_c::getFilename(unsigned i, bool fullPath)
{
    result = Tool::Disk::Path_c::EmptyPath;
    if (i >= entries.size())
        result = Tool::Disk::Path_c("empty");
    else if (fullPath && !folder.empty())
        result = folder / entries[i];
    else
        result = entries[i];
    return result;
}

const Qua::String_c& FileList_c::getFilenameDisplay(unsigned i)
{
    if (i >= entries.size())
        return Qua::String_c::EmptyString;
    // Only a dot after the last separator counts, so "a.b.fxp" shows as "a.b".
    result = entries[i].getExtStripped();
    return result;
}
