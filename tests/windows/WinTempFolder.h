#pragma once

// A temporary folder of the prefix with a non-ASCII name, made for one test
// and removed with all below it, and the text conversions the Windows tests
// use around it.
#include "foundation/String.h"

#include <string>
#include <windows.h>

inline std::wstring wide(const std::string& text)
{
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), units);
    out.resize(static_cast<size_t>(units) - 1);
    return out;
}

inline std::string utf8(const std::wstring& text)
{
    Qua::String_c out;
    out.setFromUTF16(text.c_str());
    return out;
}

// Removes a folder and all below it.
inline void removeTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring item = folder + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(item);
            else
                DeleteFileW(item.c_str());
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

class WinTempFolder {
public:
    // An empty string when the folder could not be made.
    explicit WinTempFolder(const std::string& tag)
    {
        wchar_t temp[MAX_PATH];
        if (GetTempPathW(MAX_PATH, temp) == 0)
            return;
        static int serial = 0;
        const std::string name = utf8(temp) + "mirandel-" + tag + "-\xE9\x9F\xB3-"
            + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
        if (CreateDirectoryW(wide(name).c_str(), nullptr))
            path = name;
    }
    ~WinTempFolder()
    {
        if (!path.empty())
            removeTree(wide(path));
    }
    WinTempFolder(const WinTempFolder&) = delete;
    WinTempFolder& operator=(const WinTempFolder&) = delete;

    const std::string& get() const { return path; }

private:
    std::string path;
};
