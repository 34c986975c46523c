// Disk_c's platform operations in the Windows builds, until their Windows
// bodies (wide file names, the folder of the plug-in file) are written:
// nothing opens, folders list nothing and there is no data folder, so every
// caller takes its failure path.
#ifdef _WIN32

#include "foundation/Disk.h"

bool Disk_c::open(const Tool::Disk::Path_c&, bool, bool)
{
    return false;
}

void Disk_c::fillFileList(FileList_c&, const Tool::Disk::Path_c&, bool, const Tool::Disk::Extension_c&, int) {}

Tool::Disk::Path_c Disk_c::getPlugDir(void*)
{
    return Tool::Disk::Path_c::EmptyPath;
}

#endif
