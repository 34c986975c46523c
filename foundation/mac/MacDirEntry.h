#pragma once

// How the Mac OS X listing of a folder tells sub-folders and regular files
// from the rest of its entries.
namespace MacDirEntry {

enum class Kind_t { Other, Folder, RegularFile };

// type is the entry type the listing reported (a dirent d_type). Some file
// systems report none (DT_UNKNOWN); such an entry is looked up with fstatat
// in the folder open as folderFd, without following a symbolic link, so that
// it counts exactly as a reported type would have made it count. An entry
// that cannot be looked up is Other.
Kind_t classify(int folderFd, const char* name, unsigned char type);

} // namespace MacDirEntry
