// The Windows bodies of Disk_c's platform operations: file names go to the
// system as UTF-16, names that come back are normalised as paths.
#ifdef _WIN32

#include "foundation/Disk.h"
#include "foundation/FileList.h"
#include "windows/WinModule.h"

#include <cstdlib>
#include <io.h>
#include <memory>
#include <windows.h>

namespace {

// Longest folder or file name taken from the system, in UTF-16 units with
// the terminator; a longer one counts as failure rather than being cut.
constexpr DWORD kNameUnits = 320;

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};
using Wide = std::unique_ptr<wchar_t, FreeDeleter>;

Wide wide(const Qua::String_c& text)
{
    return Wide(text.createUTF16());
}

Tool::Disk::Path_c pathFrom(const wchar_t* name)
{
    Qua::String_c text;
    text.setFromUTF16(name);
    return Tool::Disk::Path_c(text);
}

// One listing under way: the pattern '<folder>\*.*' and the find handle.
struct Search {
    Wide pattern;
    intptr_t handle = -1;
    _wfinddata_t entry {};

    ~Search() { close(); }
    void close()
    {
        if (handle != -1)
            _findclose(handle);
        handle = -1;
    }
};

bool isFolder(const _wfinddata_t& entry)
{
    return (entry.attrib & _A_SUBDIR) != 0;
}

bool acceptFolder(const _wfinddata_t& entry)
{
    return isFolder(entry) && entry.name[0] != L'.' && entry.name[0] != L'\0';
}

// Files mode lists files only: a sub-folder whose name carries a listed
// extension (and '.' and '..' with an empty list) is no file to load.
bool acceptFile(const _wfinddata_t& entry, const Tool::Disk::Extension_c& extensions)
{
    return !isFolder(entry) && Disk_c::ExtensionMatches(extensions, pathFrom(entry.name));
}

// Moves on from the entry in hand (first: it is the first one) to the next
// accepted one; false, with the search closed, at the end of the folder.
template <typename Accept> bool findNext(Search& search, bool first, Accept accept)
{
    while (search.handle != -1) {
        if (!first && _wfindnext(search.handle, &search.entry) != 0)
            break;
        first = false;
        if (accept(search.entry))
            return true;
    }
    search.close();
    return false;
}

bool findFirst(Search& search, const Tool::Disk::Path_c& folder)
{
    // As text: built as a path, the asterisks would become '_'.
    Qua::String_c pattern(folder);
    if (pattern.back() != Tool::Disk::Path_c::PathSeparator)
        pattern.push_back(Tool::Disk::Path_c::PathSeparator);
    pattern.append("*.*");
    search.pattern = wide(pattern);
    if (search.pattern == nullptr)
        return false;
    search.handle = _wfindfirst(search.pattern.get(), &search.entry);
    return search.handle != -1;
}

bool findFirstFolder(Search& search, const Tool::Disk::Path_c& folder)
{
    return findFirst(search, folder) && findNext(search, true, acceptFolder);
}

bool findNextFolder(Search& search)
{
    return findNext(search, false, acceptFolder);
}

bool findFirstFile(
    Search& search, const Tool::Disk::Path_c& folder, const Tool::Disk::Extension_c& extensions)
{
    return findFirst(search, folder)
        && findNext(search, true, [&](const _wfinddata_t& entry) { return acceptFile(entry, extensions); });
}

bool findNextFile(Search& search, const Tool::Disk::Extension_c& extensions)
{
    return findNext(search, false, [&](const _wfinddata_t& entry) { return acceptFile(entry, extensions); });
}

// Reading opens only files on disk: a stored or chosen path may name a
// device ('CON', 'COM1', a pipe), and reading one could wait for ever.
bool isDiskFile(FILE* stream)
{
    const intptr_t handle = _get_osfhandle(_fileno(stream));
    return handle != -1 && GetFileType(reinterpret_cast<HANDLE>(handle)) == FILE_TYPE_DISK;
}

} // namespace

bool Disk_c::open(const Tool::Disk::Path_c& path, bool read, bool binary)
{
    if (path.empty() || file != nullptr)
        return false;
    const Wide name = wide(path);
    if (name == nullptr)
        return false;
    const wchar_t* mode = read ? (binary ? L"rb" : L"rt") : (binary ? L"wb" : L"wt");
    FILE* stream = nullptr;
    if (_wfopen_s(&stream, name.get(), mode) != 0 || stream == nullptr)
        return false;
    if (read && !isDiskFile(stream)) {
        fclose(stream);
        return false;
    }
    file = stream;
    return true;
}

void Disk_c::fillFileList(FileList_c& list, const Tool::Disk::Path_c& folder, bool folders,
    const Tool::Disk::Extension_c& extensions, int max)
{
    if (folder.empty() || max <= 0)
        return;
    Search search;
    bool found = folders ? findFirstFolder(search, folder) : findFirstFile(search, folder, extensions);
    while (found && max > 0) {
        const Tool::Disk::Path_c name = pathFrom(search.entry.name);
        if (!name.empty()) {
            list.addItem(name);
            --max;
        }
        found = folders ? findNextFolder(search) : findNextFile(search, extensions);
    }
    // At max the search is still open: Search closes it.
}

// The plug-in object says nothing about its file: the module handle that the
// library's load notification kept does.
Tool::Disk::Path_c Disk_c::getPlugDir(void*)
{
    wchar_t name[kNameUnits];
    const DWORD length = GetModuleFileNameW(WinModule::get(), name, kNameUnits);
    // A name that filled the buffer was cut short: its parent would be wrong.
    if (length == 0 || length >= kNameUnits)
        return Tool::Disk::Path_c::EmptyPath;
    return pathFrom(name).getParent();
}

Tool::Disk::Path_c Disk_c::getCurrentFolder()
{
    wchar_t name[kNameUnits];
    const DWORD length = GetCurrentDirectoryW(kNameUnits, name);
    if (length == 0 || length >= kNameUnits)
        return Tool::Disk::Path_c::EmptyPath;
    return pathFrom(name);
}

void Disk_c::setCurrentFolder(const Tool::Disk::Path_c& path)
{
    if (path.empty())
        return;
    const Wide name = wide(path);
    if (name != nullptr)
        SetCurrentDirectoryW(name.get());
}

int Disk_c::fileExists(const Tool::Disk::Path_c& path)
{
    const Wide name = wide(path);
    if (name == nullptr)
        return 0;
    if (GetFileAttributesW(name.get()) != INVALID_FILE_ATTRIBUTES)
        return 1;
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return 0;
    case ERROR_ACCESS_DENIED:
        return -1;
    default:
        return -2;
    }
}

#endif
