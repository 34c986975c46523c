#include "tools/host/PluginLibrary.h"

#include <dlfcn.h>

void* PluginLibrary::open(const std::string& path, std::string& error)
{
    // A path without a slash would make dlopen search the library path.
    const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
    // Kept mapped after dlclose, as many hosts keep plug-ins: what a plug-in
    // keeps for the life of the process (the Mac OS X stand-in's interned
    // strings, tables shared between instances) must not be orphaned when a
    // process loads it more than once.
    void* library = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "unknown reason";
    }
    return library;
}

void* PluginLibrary::find(void* library, const char* name)
{
    return dlsym(library, name);
}

void PluginLibrary::close(void* library)
{
    dlclose(library);
}

std::string PluginLibrary::folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}
