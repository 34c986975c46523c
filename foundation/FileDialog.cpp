// The parts of the chooser that are the same in every build: its settings,
// the start folder and remembering the folder. (run has a body per platform.)

#include "foundation/FileDialog.h"
#include "foundation/OsLib.h"

#include <cstdlib>
#include <cstring>

using Tool::Disk::Path_c;

FileDialog_c::FileDialog_c(FileDialogOwner_i* dialogOwner)
    : owner(dialogOwner)
{
}

FileDialog_c::~FileDialog_c()
{
    // Also a folder that came from a start path: the next chooser under this
    // key without one opens where this one did.
    if (!folder.empty())
        OsLib_c::rememberStringCore(key, folder.c_str());
    if (key != DefaultKey)
        std::free(const_cast<char*>(key));
    delete startPath;
}

void FileDialog_c::setRegKey(const char* newKey)
{
    if (newKey == nullptr)
        return;
    if (key != DefaultKey)
        std::free(const_cast<char*>(key));
    const size_t size = std::strlen(newKey) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr)
        std::memcpy(copy, newKey, size);
    key = copy != nullptr ? copy : DefaultKey;
}

void FileDialog_c::setPath(Path_c path)
{
    delete startPath;
    startPath = new Path_c(std::move(path));
}

void FileDialog_c::setExt(const char* text)
{
    extensions.setExtensions(text);
}

void FileDialog_c::setExt(const Tool::Disk::Extension_c& list)
{
    extensions.setExtensions(list);
}

bool FileDialog_c::prepareRun()
{
    if (owner == nullptr || extensions.count() == 0)
        return false;
    if (startPath == nullptr)
        OsLib_c::recallPathCore(key, &folder); // the empty path when nothing is stored
    else
        folder = resolveStartFolder(owner->getLibPath(), *startPath);
    return true;
}

void FileDialog_c::rememberChoice(const Path_c& chosen, const Path_c& chosenFolder)
{
    if (chosen.empty() || startPath != nullptr || chosenFolder.empty())
        return;
    folder = chosenFolder;
    // Only a convenience: a refused write is no error.
    OsLib_c::rememberStringCore(key, folder.c_str());
}
