#pragma once

// The settings store of a fuzz run: one temporary folder for the process,
// made at the first input and removed at exit, so no input reaches the real
// home.

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::string& fuzzPreferencesFolder()
{
    // Never destroyed: the removal at exit runs after function statics are.
    static const std::string& path = *new std::string([] {
        std::string pattern = (std::filesystem::temp_directory_path() / "mirandel-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        setenv("MIRANDEL_PREFS_DIR", pattern.c_str(), 1);
        std::atexit([] { std::filesystem::remove_all(fuzzPreferencesFolder()); });
        return pattern;
    }());
    return path;
}
