#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

// The factory bank's program files (.fxp) in a folder, in name order.
inline std::vector<std::string> factoryProgramFiles(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".fxp")
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A program file's name as a test name: letters and digits, the rest '_'.
inline std::string programTestName(const std::string& file)
{
    std::string name = std::filesystem::path(file).stem().string();
    for (char& ch : name)
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}
