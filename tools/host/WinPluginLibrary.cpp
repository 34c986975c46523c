/*
 * Loads plug-in libraries on Windows. open converts the narrow path to UTF-16 through the ANSI
 * code page and loads it, giving back the module handle as an opaque pointer, or null with a
 * readable error. find and close take that same pointer. folderOf gives a path's directory part.
 */
#include "tools/host/PluginLibrary.h"

#include <windows.h>

#include <cstdio>
#include <vector>

void* PluginLibrary::open(const std::string& path, std::string& error)
{
    // The command line's names are in the system's code page.
    const int units = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    // At least one unit is allocated, so data() has storage even when the size query fails.
    std::vector<wchar_t> name(static_cast<std::size_t>(units > 0 ? units : 1));
    // Passing -1 as the length makes both calls count and write the terminating null.
    if (units <= 0 || MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, name.data(), units) <= 0) {
        error = "the name cannot be converted";
        return nullptr;
    }
    HMODULE library = LoadLibraryW(name.data());
    if (library == nullptr) {
        const DWORD code = GetLastError();
        char text[256] = {};
        // Passing one less than the buffer size, with the buffer zeroed, keeps the text
        // terminated.
        if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                sizeof(text) - 1, nullptr)
            == 0) {
            std::snprintf(text, sizeof(text), "error %lu", static_cast<unsigned long>(code));
        }
        error = text;
        // System messages end in a line break, which is trimmed so the text fits inside a longer
        // message.
        while (!error.empty() && (error.back() == '\n' || error.back() == '\r' || error.back() == ' ')) {
            error.pop_back();
        }
    }
    return library;
}

void* PluginLibrary::find(void* library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void PluginLibrary::close(void* library)
{
    FreeLibrary(static_cast<HMODULE>(library));
}

std::string PluginLibrary::folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    // With no separator the file is in the current folder, so "." is given; "C:\\x.dll" gives
    // "C:".
    return slash == std::string::npos ? "." : path.substr(0, slash);
}
