// The Windows body of FileDialog_c::run: the common open and save dialogs
// and the shell's folder browser. All texts cross to the system as UTF-16.
#ifdef _WIN32

#include "windows/WinFileDialog.h"
#include "foundation/Disk.h"
#include "foundation/FileDialog.h"
#include "foundation/OsLib.h"
#include "foundation/PersonWait.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

using Tool::Disk::Path_c;

namespace {

// The file-name buffer of the dialogs, in UTF-16 units with the terminator.
constexpr int kNameUnits = MAX_PATH;
// The longest type text in the filter, in bytes without its terminator.
constexpr size_t kMaxTypeTextBytes = 259;
// Explorer style, the path must exist, no read-only box, and the
// differing-extension flag.
constexpr DWORD kFileDialogFlags
    = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXTENSIONDIFFERENT;
// File-system folders only, in the new dialog style.
constexpr UINT kBrowseFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;

std::atomic<WinFileDialog::ShowFile_t> sShowFile { nullptr };
std::atomic<WinFileDialog::BrowseFolder_t> sBrowseFolder { nullptr };

bool systemShowFile(OPENFILENAMEW* record, bool save)
{
    return (save ? GetSaveFileNameW(record) : GetOpenFileNameW(record)) != FALSE;
}

bool systemBrowseFolder(BROWSEINFOW* info, wchar_t* path)
{
    LPITEMIDLIST chosen = SHBrowseForFolderW(info);
    if (chosen == nullptr)
        return false;
    const bool found = SHGetPathFromIDListW(chosen, path) != FALSE;
    CoTaskMemFree(chosen);
    return found;
}

// The open or save dialog: true when a name was chosen into name.
bool showFile(OPENFILENAMEW* record, bool save)
{
    WinFileDialog::ShowFile_t show = sShowFile.load(std::memory_order_acquire);
    return (show != nullptr ? show : systemShowFile)(record, save);
}

} // namespace

void WinFileDialog::setShowFileHook(ShowFile_t show)
{
    sShowFile.store(show, std::memory_order_release);
}

void WinFileDialog::setBrowseFolderHook(BrowseFolder_t browse)
{
    sBrowseFolder.store(browse, std::memory_order_release);
}

std::string WinFileDialog::buildFilter(const char* typeText, const Tool::Disk::Extension_c& extensions)
{
    std::string type = typeText != nullptr ? typeText : "";
    if (type.size() > kMaxTypeTextBytes) {
        // Cut on a character boundary, so the conversion keeps the rest.
        size_t cut = kMaxTypeTextBytes;
        while (cut > 0 && (static_cast<unsigned char>(type[cut]) & 0xC0) == 0x80)
            --cut;
        type.resize(cut);
    }
    std::string filter = type;
    filter.push_back('\0');
    for (unsigned i = 0; i < extensions.count(); ++i) {
        if (i > 0)
            filter.push_back(';');
        filter += extensions[i];
    }
    filter.append(2, '\0');
    return filter;
}

std::string WinFileDialog::defaultExtension(const Qua::String_c& pattern)
{
    const std::string& text = pattern;
    const size_t dot = text.rfind('.');
    const std::string extension = dot == std::string::npos ? text : text.substr(dot + 1);
    if (extension.empty() || extension.find_first_of("*?") != std::string::npos)
        return {};
    return extension;
}

Path_c FileDialog_c::run()
{
    if (!prepareRun())
        return Path_c::EmptyPath;
    // Open for as long as the person browses: what this thread holds is let
    // go meanwhile.
    PersonWait_c person;
    if (!folder.empty())
        Disk_c::setCurrentFolder(folder);

    const std::string filterText = WinFileDialog::buildFilter(typeText, extensions);
    wchar_t* filter = createUTF16FromUTF8(filterText.data(), static_cast<int>(filterText.size()));
    wchar_t* initialFolder = folder.empty() ? nullptr : folder.createUTF16();
    wchar_t* wideTitle = title != nullptr ? createUTF16FromUTF8(title) : nullptr;
    const std::string extension = WinFileDialog::defaultExtension(extensions[0]);
    wchar_t* defaultExtension = extension.empty() ? nullptr : createUTF16FromUTF8(extension.c_str());
    void* ownerWindow = owner->getDialogOwnerWindow();

    wchar_t name[kNameUnits + 1] = {};
    if ((mode == OpenFile || mode == SaveFile) && filter != nullptr) {
        OPENFILENAMEW record;
        std::memset(&record, 0, sizeof(record));
        record.lStructSize = sizeof(record);
        record.hwndOwner = static_cast<HWND>(ownerWindow);
        record.lpstrFilter = filter;
        record.nFilterIndex = 1;
        record.lpstrFile = name;
        record.nMaxFile = kNameUnits;
        record.lpstrInitialDir = initialFolder;
        record.lpstrTitle = wideTitle;
        record.Flags = kFileDialogFlags;
        record.lpstrDefExt = defaultExtension;
        const bool save = mode == SaveFile;
        if (!showFile(&record, save))
            name[0] = L'\0';
        name[kNameUnits] = L'\0'; // whatever the dialog wrote
        if (save && name[0] != L'\0') {
            Qua::String_c chosen;
            chosen.setFromUTF16(name);
            if (Disk_c::fileExists(Path_c(chosen)) == 1
                && !OsLib_c::askUser(title, "Overwrite existing file ?"))
                name[0] = L'\0';
        }
    } else if (mode == ChooseFolder) {
        // The browser's new style needs the component system on this thread.
        const HRESULT initialised = OleInitialize(nullptr);
        BROWSEINFOW info;
        std::memset(&info, 0, sizeof(info));
        info.hwndOwner = static_cast<HWND>(ownerWindow);
        info.pidlRoot = nullptr;
        info.lpszTitle = wideTitle;
        info.ulFlags = kBrowseFlags;
        WinFileDialog::BrowseFolder_t browse = sBrowseFolder.load(std::memory_order_acquire);
        if (!(browse != nullptr ? browse : systemBrowseFolder)(&info, name))
            name[0] = L'\0';
        name[kNameUnits] = L'\0';
        if (SUCCEEDED(initialised))
            OleUninitialize();
    }

    std::free(filter);
    std::free(initialFolder);
    std::free(wideTitle);
    std::free(defaultExtension);

    Qua::String_c chosenText;
    chosenText.setFromUTF16(name);
    const Path_c chosen = chosenText.empty() ? Path_c::EmptyPath : Path_c(chosenText);
    // The open and save dialogs leave the current folder at the chosen file's.
    rememberChoice(chosen, Disk_c::getCurrentFolder());
    return chosen;
}

#endif
