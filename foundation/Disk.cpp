// The platform-independent operations of Disk_c.

#include "foundation/Disk.h"
#include "foundation/FileList.h"

#include <cstring>

Disk_c::~Disk_c()
{
    close();
}

// Resetting to null lets close run again, as the destructor does, without closing the file twice.
void Disk_c::close()
{
    if (file != nullptr)
        fclose(file);
    file = nullptr;
}

int Disk_c::readLine(char* buffer, int size)
{
    if (file == nullptr)
        return -1;
    if (buffer == nullptr || size < 2)
        return -2;
    // fgets gives null both at the end of the file and on a read error, and both map to -2.
    if (fgets(buffer, size, file) == nullptr)
        return -2;
    size_t length = strlen(buffer);
    // Strips in this order, so "abc\r\n" loses '\n' and then '\r', leaving "abc" with length 3.
    for (const char ending : {'\n', '\r', '\n'}) {
        if (length > 0 && buffer[length - 1] == ending)
            buffer[--length] = '\0';
    }
    return static_cast<int>(length);
}

bool Disk_c::ExtensionMatches(const Tool::Disk::Extension_c& extensions, const Tool::Disk::Path_c& path)
{
    if (path.empty())
        return false;
    if (extensions.count() == 0)
        return true;
    const Qua::String_c extension = path.getExt();
    for (unsigned i = 0; i < extensions.count(); ++i) {
        if (extension.compare(extensions[i], false) == 0)
            return true;
    }
    return false;
}

bool Disk_c::getFirstFile(const Tool::Disk::Path_c& folder, Tool::Disk::Path_c& out,
                          const Tool::Disk::Extension_c& extensions, int max)
{
    if (folder.empty())
        return false;
    // out is emptied before listing, so it stays empty when no file matches.
    out = Tool::Disk::Path_c::EmptyPath;
    FileList_c list;
    list.create(extensions, max);
    list.refreshFromDir(folder, false);
    if (list.count() == 0)
        return false;
    // Passing true asks for the full path rather than the bare name.
    out = list.getFilename(0, true);
    return true;
}
