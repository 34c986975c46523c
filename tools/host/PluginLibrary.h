#pragma once

#include <string>

// The plug-in's library as the platform's hosts load it: dlopen on Linux,
// LoadLibrary on Windows. One body per platform, chosen by the build.
namespace PluginLibrary {

// The loaded library, or null with the reason in `error`.
void* open(const std::string& path, std::string& error);
// The exported function of that name, or null.
void* find(void* library, const char* name);
void close(void* library);
// The folder of a plug-in file's path, "." for a bare name.
std::string folderOf(const std::string& path);

} // namespace PluginLibrary
